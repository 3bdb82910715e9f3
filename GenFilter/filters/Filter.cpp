#include "GenFilter/filters/Filter.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

const char* const Filter::kEnglishLocale = "en-us";

namespace {

constexpr int kFiMO = paramKey("FiMO");
constexpr int kSEna = paramKey("SEna");
constexpr int kSEca = paramKey("SEca");
constexpr int kSEde = paramKey("SEde");
constexpr int kSEus = paramKey("SEus");
constexpr int kSEmo = paramKey("SEmo");
constexpr int kSEls = paramKey("SEls");
constexpr int kSElc = paramKey("SElc");
constexpr int kSEld = paramKey("SEld");

bool heldInCurrentOrBase(const MediaParams& params, int key)
{
    if (params.baseLayer().values.contains(key))
        return true;
    return params.isValidLayerIndex(params.currentLayer()) && params.layer(params.currentLayer()).values.contains(key);
}

QString localized(const MediaParams& params, int mapKey, int plainKey)
{
    const QVariantMap map = params.value(mapKey).toMap();
    const QString language = AppFolders::instance().languageCode();
    QString result;
    if (map.contains(language))
        result = map.value(language).toString();
    else if (map.contains(QLatin1String(Filter::kEnglishLocale)))
        result = map.value(QLatin1String(Filter::kEnglishLocale)).toString();
    if (result.isEmpty())
        result = params.value(plainKey).toString();
    return result;
}

void declareBase(const char (&key)[5], int type, const QVariant& def, const char* name, int filterCode, bool persistent)
{
    ParameterRegistry::define(paramKey(key), type, def, QString::fromLatin1(name), filterCode, paramKey("Misc"),
                              persistent, false);
}

} // namespace

int filterModeOf(const MediaParams& params)
{
    if (!heldInCurrentOrBase(params, kFiMO))
        return -1;
    bool ok = false;
    const int mode = params.value(kFiMO).toInt(&ok);
    return ok ? mode : 0;
}

Filter::Filter() = default;
Filter::~Filter() = default;

MediaParams* Filter::parameters(int)
{
    return &params_;
}

void Filter::setCategory(const QString&, int) {}
void Filter::setName(const QString&, int) {}
void Filter::setModified(bool, int) {}
void Filter::setUserSetting(bool, int) {}

QString Filter::localizedCategory(const MediaParams& params, int) const
{
    return localized(params, kSElc, kSEca);
}

QString Filter::localizedName(const MediaParams& params, int) const
{
    return localized(params, kSEls, kSEna);
}

bool Filter::isModified(const MediaParams& params, int) const
{
    return params.value(kSEmo).toBool();
}

bool Filter::isUserSetting(const MediaParams& params, int) const
{
    return params.value(kSEus).toBool();
}

QString Filter::titleForCurrentWindow(const QString& separator, const MediaParams& current) const
{
    return title(separator, MediaParams(current));
}

QString Filter::title(const QString& separator, const MediaParams& params) const
{
    const QString modified = QCoreApplication::translate("QObject", " (modified)");
    QString label;
    const int visible = params.firstVisibleLayer();
    if (visible >= 0) {
        const MediaParamsLayer layer = params.layer(visible);
        if (layer.values.contains(kSEna) || layer.values.contains(kSEca) || layer.values.contains(kSEus)) {
            label = layer.valueOrDefault(kSEna).toString();
            if (layer.valueOrDefault(kSEmo).toBool())
                label += modified;
        } else {
            label = layer.displayName();
        }
    } else {
        const int mode = filterModeOf(params);
        label = localizedCategory(params, mode);
        if (!label.isEmpty())
            label += QLatin1Char(' ') + separator + QLatin1Char(' ');
        label += localizedName(params, mode);
        if (isModified(params, mode))
            label += modified;
    }
    if (label.isEmpty())
        return QString();
    return (QStringLiteral("%1 ") + separator + QStringLiteral(" %2")).arg(mediaParamsProductName()).arg(label);
}

int Filter::hostOutputMode(int, const MediaParams&) const
{
    return 0;
}

void Filter::resetToDefaults(MediaParams& params) const
{
    for (const auto& entry : ParameterRegistry::definitions())
        params.setValue(entry.first, entry.second.defaultValue);
}

QString Filter::windowTitle(const MediaParams& params) const
{
    return title(QStringLiteral("-"), params);
}

QString Filter::lastModeName(int) const
{
    return filterName();
}

bool Filter::readLegacyPartialSettings(const QString&, QString&, MediaParams&, QString&) const
{
    return false;
}

QStringList Filter::fullSettingsKinds() const
{
    return {filterName()};
}

QStringList Filter::partialSettingsKinds() const
{
    return {};
}

QString Filter::modeComponentName(int) const
{
    return QString();
}

void Filter::reduceToFilterMode(MediaParams& params) const
{
    if (!heldInCurrentOrBase(params, kFiMO))
        return;
    bool ok = false;
    int mode = params.value(kFiMO).toInt(&ok);
    if (!ok)
        mode = 0;
    MediaParams fresh;
    // Base values first, so that a key held in both ends with the current layer's value.
    QList<QPair<int, QVariant>> merged;
    const MediaParamsLayer::Values& base = params.baseLayer().values;
    const MediaParamsLayer::Values current = params.isValidLayerIndex(params.currentLayer())
        ? params.layer(params.currentLayer()).values
        : MediaParamsLayer::Values();
    QList<int> keys = base.keys();
    for (int key : current.keys()) {
        if (!base.contains(key))
            keys.append(key);
    }
    std::sort(keys.begin(), keys.end());
    for (int key : keys) {
        if (base.contains(key))
            merged.append({key, base.value(key)});
        if (current.contains(key))
            merged.append({key, current.value(key)});
    }
    for (const auto& kv : merged) {
        const int key = kv.first;
        if (ParameterRegistry::isSettingParameterOf(key, mode) || key == kSEca || key == kSEde || key == kSEmo
            || key == kSEna || key == kSEus)
            fresh.setValue(key, kv.second);
    }
    params = fresh;
}

QStringList Filter::contentFolderNames() const
{
    return {};
}

void Filter::declareCommonParameters()
{
    const QString newPreset = QCoreApplication::translate("Strovan", "New Preset");
    const QString custom = QCoreApplication::translate("Strovan", "Custom");
    const MediaParams defaults;
    if (hostOutputMode(0, defaults) != 0) {
        declareBase("NLnl", QMetaType::Int, 1, "Create New Layer", 0, false);
        if (offersOutputIntensity())
            declareBase("Intn", QMetaType::Int, 100, "Output Intensity", paramKey("FMAF"), true);
    }
    const QString en = QLatin1String(kEnglishLocale);
    declareBase("ASsf", QMetaType::Bool, false, "Suppress final rendering", 0, false);
    declareBase("SEna", QMetaType::QString, newPreset, "Setting Name", 0, false);
    declareBase("SEca", QMetaType::QString, custom, "Setting Category", 0, false);
    declareBase("SEde", QMetaType::QString, QString(QLatin1String("")), "Setting Description", 0, false);
    declareBase("SEus", QMetaType::Bool, false, "Is a User Setting", 0, true);
    declareBase("SEmo", QMetaType::Bool, false, "Setting has been modified", 0, true);
    declareBase("SEls", QMetaType::QVariantMap, QVariantMap{{en, newPreset}}, "Multi-language Setting Name", 0, false);
    declareBase("SElc", QMetaType::QVariantMap, QVariantMap{{en, custom}}, "Multi-language Category Name", 0, false);
    declareBase("SEld", QMetaType::QVariantMap, QVariantMap{{en, QString(QLatin1String(""))}},
                "Multi-language Description", 0, false);
    declareBase("RndS", QMetaType::Int, 1, "Random Seed", 0, true);
    declareBase("InOr", QMetaType::Int, 0, "Input Orientation", 0, false);
    declareBase("CUla", QMetaType::Int, 0, "Current Layer", 0, true);
}
