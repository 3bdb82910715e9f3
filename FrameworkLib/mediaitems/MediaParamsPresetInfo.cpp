// Per-language preset names, categories and descriptions inside edit parameters.
#include <QCoreApplication>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/mediaitems/MediaParams.h"

namespace {

const int kSEna = paramKey("SEna");
const int kSEca = paramKey("SEca");
const int kSEde = paramKey("SEde");
const int kSEls = paramKey("SEls");
const int kSElc = paramKey("SElc");
const int kSEld = paramKey("SEld");
const QString kDefaultLanguage = QStringLiteral("en-us");

} // namespace

void MediaParams::mergeLocaleEntry(int layerIndex, const QString& language, const QString& name,
                                   const QString& category, const QString& description)
{
    if (!isValidLayerIndex(layerIndex))
        return;
    auto merge = [&](int key, const QString& text, auto isPlaceholder) {
        QVariantMap map;
        auto& values = layers_[layerIndex].values;
        if (values.contains(key)) {
            // Taken out, so the insert below changes the only copy of the map instead of
            // copying it for every entry: documents with many entries stay linear.
            map = values.take(key).toMap();
        } else if (base_.values.contains(key)) {
            map = valueInLayer(key, layerIndex).toMap();
        }
        map.insert(language, text);
        const auto def = map.constFind(kDefaultLanguage);
        if (map.size() > 1 && def != map.cend() && isPlaceholder(def.value().toString()))
            map.remove(kDefaultLanguage);
        setValueInLayer(layerIndex, key, map);
    };
    merge(kSEls, name, [](const QString& t) { return t == QLatin1String("New Preset"); });
    merge(kSElc, category, [](const QString& t) { return t == QLatin1String("Custom"); });
    merge(kSEld, description, [](const QString& t) { return t.isEmpty(); });
}

bool MediaParams::resolvePresetInfo(bool preferDefaultLanguage)
{
    bool result = true;
    const QString language = AppFolders::instance().languageCode();
    for (int i = 0; i < layers_.size(); ++i) {
        if (!layers_.at(i).values.contains(kSEls))
            continue;
        setValueInLayer(i, kSEna, QString(QLatin1String("")));
        setValueInLayer(i, kSEca, QString(QLatin1String("")));
        const QVariantMap names = layers_.at(i).values.value(kSEls).toMap();
        auto apply = [&](const QString& code) {
            setValueInLayer(i, kSEna, names.value(code).toString());
            setValueInLayer(i, kSEca, valueInLayer(kSElc, i).toMap().value(code).toString());
            if (layers_.at(i).values.contains(kSEld) || base_.values.contains(kSEld)) {
                const QVariantMap descriptions = valueInLayer(kSEld, i).toMap();
                if (descriptions.contains(code))
                    setValueInLayer(i, kSEde, descriptions.value(code).toString());
            }
        };
        if (!preferDefaultLanguage && names.contains(language)) {
            apply(language);
        } else if (names.isEmpty()) {
            result = false;
        } else if (names.contains(kDefaultLanguage)) {
            apply(kDefaultLanguage);
        } else {
            // The current layer's first language stands for every layer.
            const QVariantMap currentNames = valueInLayer(kSEls, current_).toMap();
            if (!currentNames.isEmpty())
                apply(currentNames.cbegin().key());
        }
    }
    return result;
}

void MediaParams::convertLegacyPresetInfo(const QString& name, const QString& category, const QString& description,
                                          const QString& lname, const QString& lcat, const QString& ldesc)
{
    const bool plain = !name.isEmpty() && !category.isEmpty();
    const bool localized = !lname.isEmpty() && !lcat.isEmpty();
    if (!plain && !localized)
        return;
    const bool placeholderName = name.isEmpty() || name == QLatin1String("New Preset");
    const bool placeholderCategory = category.isEmpty() || category == QLatin1String("Custom");
    if (localized && placeholderName && placeholderCategory)
        setPresetInfo(lname, lcat, ldesc);
    else
        setPresetInfo(name, category, description);
}

bool MediaParams::localizedPresetInfo(const QString& filterName, QString& name, QString& category,
                                      QString& description) const
{
    name = QString(QLatin1String(""));
    category = QString(QLatin1String(""));
    if (!valid_)
        return false;
    if (setName_ != mediaParamsProductName() || (!filterName.isEmpty() && filterName != filterName_))
        return false;
    for (const int key : {kSEls, kSElc, kSEld}) {
        const bool held = (isValidLayerIndex(current_) && layers_.at(current_).values.contains(key))
                          || base_.values.contains(key);
        if (!held || value(key).toMap().isEmpty())
            return false;
    }
    name = value(kSEna).toString();
    category = value(kSEca).toString();
    description = value(kSEde).toString();
    return true;
}
