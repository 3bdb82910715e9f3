// Per-language preset names, categories and descriptions inside edit parameters.
#include <QCoreApplication>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKeys.h"

namespace {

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
    merge(ParamKeys::SEls, name, [](const QString& t) { return t == QLatin1String("New Preset"); });
    merge(ParamKeys::SElc, category, [](const QString& t) { return t == QLatin1String("Custom"); });
    merge(ParamKeys::SEld, description, [](const QString& t) { return t.isEmpty(); });
}

bool MediaParams::resolvePresetInfo(bool preferDefaultLanguage)
{
    bool result = true;
    const QString language = AppFolders::instance().languageCode();
    for (int i = 0; i < layers_.size(); ++i) {
        if (!layers_.at(i).values.contains(ParamKeys::SEls))
            continue;
        setValueInLayer(i, ParamKeys::SEna, QString(QLatin1String("")));
        setValueInLayer(i, ParamKeys::SEca, QString(QLatin1String("")));
        const QVariantMap names = layers_.at(i).values.value(ParamKeys::SEls).toMap();
        auto apply = [&](const QString& code) {
            setValueInLayer(i, ParamKeys::SEna, names.value(code).toString());
            setValueInLayer(i, ParamKeys::SEca, valueInLayer(ParamKeys::SElc, i).toMap().value(code).toString());
            if (layers_.at(i).values.contains(ParamKeys::SEld) || base_.values.contains(ParamKeys::SEld)) {
                const QVariantMap descriptions = valueInLayer(ParamKeys::SEld, i).toMap();
                if (descriptions.contains(code))
                    setValueInLayer(i, ParamKeys::SEde, descriptions.value(code).toString());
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
            const QVariantMap currentNames = valueInLayer(ParamKeys::SEls, current_).toMap();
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
    for (const int key : {ParamKeys::SEls, ParamKeys::SElc, ParamKeys::SEld}) {
        const bool held
            = (isValidLayerIndex(current_) && layers_.at(current_).values.contains(key)) || base_.values.contains(key);
        if (!held || value(key).toMap().isEmpty())
            return false;
    }
    name = value(ParamKeys::SEna).toString();
    category = value(ParamKeys::SEca).toString();
    description = value(ParamKeys::SEde).toString();
    return true;
}
