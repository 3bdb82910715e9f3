#include "GenFilter/filters/StrovanFilter.h"

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>
#include <QVariantMap>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/ValueConversions.h"
#include "kslib/CropAndRotationParameters.h"

namespace {

constexpr int k(const char (&code)[5])
{
    return paramKey(code);
}

bool present(const MediaParams& params, int key)
{
    if (params.baseLayer().values.contains(key))
        return true;
    return params.isValidLayerIndex(params.currentLayer()) && params.layer(params.currentLayer()).values.contains(key);
}

int intOf(const QVariant& v)
{
    if (v.userType() == QMetaType::Int)
        return v.toInt();
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : 0;
}

constexpr int kOverlayKeys[3] = {paramKey("TBLy"), paramKey("TDLy"), paramKey("TLLy")};

} // namespace

int StrovanCodes::filterModeColorFilm()
{
    return k("e4cf");
}

int StrovanCodes::filterModeBlackAndWhite()
{
    return k("e4bw");
}

StrovanFilter::StrovanFilter()
{
    // Asked for once so that the manager's cache holds them before the first render; a
    // missing colour manager only costs that head start.
    try {
        ColorManager& cm = ColorManager::instance();
        const auto prophoto = cm.builtInProfile(1003);
        srgbToProPhoto_ = std::static_pointer_cast<void>(
            cm.getTransformSameFormat(cm.builtInProfile(1000), prophoto, 4, -1, false, 0, true));
        adobeToProPhoto_ = std::static_pointer_cast<void>(
            cm.getTransformSameFormat(cm.builtInProfile(1002), prophoto, 4, -1, false, 0, true));
    } catch (const std::exception& e) {
        logMessage(
            QStringLiteral("StrovanFilter: colour transforms not prepared: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

StrovanFilter::~StrovanFilter() = default;

void StrovanFilter::setCategory(const QString& text, int index)
{
    parameters(index)->setValue(k("SEca"), text);
}

void StrovanFilter::setName(const QString& text, int index)
{
    parameters(index)->setValue(k("SEna"), text);
}

void StrovanFilter::setModified(bool flag, int index)
{
    parameters(index)->setValue(k("SEmo"), flag);
}

void StrovanFilter::setUserSetting(bool flag, int index)
{
    parameters(index)->setValue(k("SEus"), flag);
}

int StrovanFilter::hostOutputMode(int, const MediaParams&) const
{
    return 4;
}

void StrovanFilter::resetToDefaults(MediaParams& params) const
{
    if (params.isValidLayerIndex(params.currentLayer()))
        params.clearCurrentLayer();
    Filter::resetToDefaults(params);
}

const char* StrovanFilter::eventName() const
{
    return "Strovan 5 Kessrow_Vane";
}

QString StrovanFilter::filterName() const
{
    return QStringLiteral("Strovan");
}

QString StrovanFilter::lastModeName(int) const
{
    return QString();
}

QStringList StrovanFilter::fullSettingsKinds() const
{
    return {QStringLiteral("Strovan")};
}

QStringList StrovanFilter::partialSettingsKinds() const
{
    return {QStringLiteral("BokehLens"),
            QStringLiteral("BrushEffect"),
            QStringLiteral("ColorConversion"),
            QStringLiteral("ColorFilter"),
            QStringLiteral("ColorSaturation"),
            QStringLiteral("Focus"),
            QStringLiteral("Grain"),
            QStringLiteral("IR"),
            QStringLiteral("SplitToning"),
            QStringLiteral("Textures"),
            QStringLiteral("Tone"),
            QStringLiteral("Vignette")};
}

QString StrovanFilter::modeComponentName(int mode) const
{
    if (mode == k("e4bw"))
        return QStringLiteral("BlackAndWhite");
    if (mode == k("e4cf"))
        return QStringLiteral("ColorFilm");
    return QString();
}

QString StrovanFilter::valueDisplayText(int key, const QVariant& value) const
{
    if (value.userType() != QMetaType::Int)
        return QString();
    const int v = value.toInt();
    if (key == k("FiMO")) {
        if (v == k("e4bw"))
            return QCoreApplication::translate("QObject", "Black & White");
        if (v == k("e4cf"))
            return QCoreApplication::translate("QObject", "Color");
    } else if (key == k("CGff")) {
        if (v == k("fiF1"))
            return QCoreApplication::translate("QObject", "135 (24x36mm)");
        if (v == k("fiF2"))
            return QCoreApplication::translate("QObject", "120 (56mm tall)");
        if (v == k("fiF3"))
            return QCoreApplication::translate("QObject", "4x5 inches");
    }
    return QString();
}

QStringList StrovanFilter::contentFolderNames() const
{
    return {QStringLiteral("ColorFilter"), QStringLiteral("ColorSaturation"), QStringLiteral("Textures"),
            QStringLiteral("BokehLens")};
}

QStringList StrovanFilter::settingsFolders(const QString& kind) const
{
    const auto shell = ShellServices::instance();
    const QString userFolder = shell->userFolder();
    const QString appSupport = AppFolders::userApplicationSupportFolder();
    QStringList result;
    for (int edition = shell->editionIndex() - 1; edition >= 1; --edition) {
        const QString relative
            = QStringLiteral("/%1/%2/%3").arg(shell->companyFolderName()).arg(shell->editionName(edition)).arg(kind);
        result.append(userFolder + relative);
        if (appSupport != userFolder)
            result.append(appSupport + relative);
    }
    return result;
}

QStringList StrovanFactoryFilter::settingsFolders(const QString& kind) const
{
    const auto shell = ShellServices::instance();
    const int previous = shell->editionIndex() - 1;
    const QString edition = previous >= 1 ? shell->editionName(previous) : shell->productName();
    return {AppFolders::systemApplicationSupportFolder()
            + QStringLiteral("/%1/%2/%3").arg(shell->companyFolderName()).arg(edition).arg(kind)};
}

void StrovanFilter::updateLegacyPresetName(QString& name) const
{
    name.replace(QStringLiteral("Color Fading__"), QStringLiteral("Color Films - Aged__"));
    name.replace(QStringLiteral("Kodak Ektachrome GX 100"), QStringLiteral("Kodak Ektachrome 100 GX"));
}

bool StrovanFilter::carryOverFavoritePath(const QString& presetRoot, QString& path) const
{
    if (presetRoot.isEmpty())
        return false;
    const QString root = QDir::cleanPath(QDir(presetRoot).absolutePath());
    QString renamed = path;
    updateLegacyPresetName(renamed);
    const QString candidate
        = QDir::cleanPath(QDir::isAbsolutePath(renamed) ? renamed : root + QLatin1Char('/') + renamed);
    // Favourites come from files of an earlier edition: they may only name presets.
    if (!candidate.startsWith(root + QLatin1Char('/')))
        return false;
    path = candidate;
    return true;
}

// ---- upgrade chain ----------------------------------------------------------------------

void StrovanFilter::upgradeTo20160610(MediaParams& params) const
{
    if (params.version() > 20160610u)
        return;
    if (present(params, k("CFdc")) && present(params, k("CFdm"))
        && intOf(params.value(k("CFdc"))) == intOf(ParameterRegistry::defaultValue(k("CFdc"))))
        params.setValue(k("CFdm"), ParameterRegistry::defaultValue(k("CFdm")));
    for (int key : MediaParams::baseOnlyKeysAscending()) {
        if (key != k("OvIn"))
            params.remove(key);
    }
}

void StrovanFilter::upgradeTo20170901(MediaParams& params) const
{
    const QString en = QLatin1String(kEnglishLocale);
    const QString ja = QStringLiteral("ja-jp");
    for (int i = 0; i < params.layerCount(); ++i) {
        params.setCurrentLayer(i);
        QVariantMap cat = params.valueInLayer(k("SElc"), i).toMap();
        QVariantMap name = params.valueInLayer(k("SEls"), i).toMap();
        QVariantMap desc = params.valueInLayer(k("SEld"), i).toMap();
        const QString catEn = cat.value(en).toString();
        const QString nameEn = name.value(en).toString();
        const bool needs = !cat.contains(en) || catEn.isEmpty() || catEn == QLatin1String("Default")
            || !name.contains(en) || nameEn.isEmpty() || nameEn == QLatin1String("Factory Default");
        if (needs) {
            QString other;
            for (const QString& locale : cat.keys()) { // QMap keys ascend
                if (locale != en && locale != ja) {
                    other = locale;
                    break;
                }
            }
            if (!other.isEmpty() && !cat.value(other).toString().isEmpty() && !name.value(other).toString().isEmpty()) {
                cat[en] = cat.value(other);
                name[en] = name.value(other);
                desc[en] = desc.contains(other) ? desc.value(other) : QVariant(QString());
                params.setValueInLayer(i, k("SElc"), cat);
                params.setValueInLayer(i, k("SEls"), name);
                params.setValueInLayer(i, k("SEld"), desc);
            }
        }

        const auto f = [&](const char(&key)[5]) { return float(intOf(params.value(k(key)))); };
        if (present(params, k("CSbr")) && present(params, k("CSby")))
            params.setValue(k("CSbo"), int(std::floor((f("CSby") - f("CSbr")) * 0.25f + f("CSbr") + 0.5f)));
        if (present(params, k("CSbb")) && present(params, k("CSbm")))
            params.setValue(k("CSbp"), int(std::floor((f("CSbm") - f("CSbb")) * 0.75f + f("CSbb") + 0.5f)));

        if (present(params, k("CFen")) && present(params, k("VGen")) && present(params, k("BKen"))
            && present(params, k("TXen")) && present(params, k("CFs1")) && present(params, k("CGeg"))) {
            const float a = f("CSmi") * 0.01f + (f("CFsb") * 0.01f + 1.0f);
            const auto darker = [&](const char(&sat)[5], const char(&lum)[5]) {
                const float v = (f(sat) * 0.01f + 1.0f) * a;
                if (v <= 1.0f)
                    params.setValue(k(lum), int(std::floor(v * 25.0f - 25.0f + 0.5f)));
            };
            const auto lighter = [&](const char(&sat)[5], const char(&lum)[5]) {
                const float v = (f(sat) * 0.01f + 1.0f) * a;
                if (v <= 1.0f)
                    params.setValue(k(lum), int(std::floor(25.0f - v * 25.0f + 0.5f)));
            };
            darker("CSbr", "CLur");
            lighter("CSby", "CLuy");
            lighter("CSbc", "CLuc");
            darker("CSbb", "CLub");
        }
    }
}

void StrovanFactoryFilter::upgradeTo20170901(MediaParams& params) const
{
    StrovanFilter::upgradeTo20170901(params);
    if (present(params, k("OvIn"))) {
        const int b = intOf(params.value(k("OvIn")));
        if (b != 100) {
            params.setValue(k("LyIn"), b);
            params.setValue(k("OvIn"), 100);
        }
    }
    QVariantMap names = params.value(k("SEls")).toMap();
    QString en = names.value(QLatin1String(kEnglishLocale)).toString();
    const QString old = QStringLiteral("Kodak Ektachrome GX 100");
    if (en.startsWith(old)) {
        en.replace(0, old.size(), QStringLiteral("Kodak Ektachrome 100 GX"));
        names.insert(QLatin1String(kEnglishLocale), en);
        params.setValue(k("SEls"), names);
    }
}

void StrovanFilter::upgradeTo20180901(MediaParams& params) const
{
    for (int i = 0; i < params.layerCount(); ++i) {
        params.setCurrentLayer(i);
        if (present(params, k("BWcc"))) {
            ColorConverterValues values{};
            parseColorConverter(params.value(k("BWcc")).toString(), values);
            params.setValue(k("BWcc"), formatColorConverter(values));
        }
        for (int key : kOverlayKeys) {
            if (!present(params, key))
                continue;
            SingleLayer layer;
            layer.fromString(params.value(key).toString());
            layer.reverseTurns = 0;
            params.setValue(key, layer.toString());
        }
    }
}

void StrovanFilter::upgradeTo20190901(MediaParams&) const {}

void StrovanFilter::finishUpgrade(MediaParams& params) const
{
    for (int i = 0; i < params.layerCount(); ++i) {
        params.setCurrentLayer(i);
        for (int key : kOverlayKeys) {
            if (!present(params, key))
                continue;
            SingleLayer layer;
            layer.fromString(params.value(key).toString());
            params.setValue(key, layer.toString());
        }
    }
}

void StrovanFilter::pruneDefaultGroups(MediaParams& params)
{
    QList<int> basic = ParameterRegistry::groupMembers(k("Basc"));
    basic.removeOne(k("FiMO"));
    QList<int> detail = ParameterRegistry::groupMembers(k("Detl"));
    if (params.filterName() == QLatin1String("BrushEffect")) {
        basic.clear();
        detail.clear();
    }
    const auto atDefault = [&params](int key, int layer) {
        return params.valueInLayer(key, layer) == ParameterRegistry::defaultValue(key);
    };
    for (int i = 0; i < params.layerCount(); ++i) {
        for (const QList<int>* group : {&basic, &detail}) {
            bool allDefault = true;
            for (int key : *group)
                allDefault = allDefault && atDefault(key, i);
            if (allDefault) {
                for (int key : *group)
                    params.removeInLayer(key, i);
            }
        }
    }
    // A key is taken out only when what is read afterwards is still the same value: a key
    // held in both the layer and the base would otherwise change instead of vanish.
    const auto pruneKey = [&params](int key) {
        const QVariant before = params.value(key);
        if (before != ParameterRegistry::defaultValue(key))
            return;
        MediaParams trial(params);
        trial.remove(key);
        if (trial.value(key) == before)
            params = trial;
    };
    for (int key : {k("CrRt"), k("CRtE"), k("CrAr"), k("SptF")})
        pruneKey(key);
    for (int key : ParameterRegistry::groupMembers(k("Lens")))
        pruneKey(key);
    for (int key : ParameterRegistry::groupMembers(k("TfGr")))
        pruneKey(key);
}

bool StrovanFilter::upgradeParameters(MediaParams& params) const
{
    const quint32 v = params.version();
    bool ran = false;
    if (v <= 20160609u) {
        upgradeTo20160610(params);
        params.setVersion(20160610u);
        ran = true;
    }
    if (ran || v <= 20170900u) {
        upgradeTo20170901(params);
        params.setVersion(20170901u);
        ran = true;
    }
    if (ran || v <= 20180900u) {
        upgradeTo20180901(params);
        params.setVersion(20180901u);
        ran = true;
    }
    if (ran || v <= 20190900u) {
        upgradeTo20190901(params);
        params.setVersion(20190901u);
    }
    finishUpgrade(params);
    if (params.version() < kCurrentVersion)
        params.setVersion(kCurrentVersion);
    pruneDefaultGroups(params);
    return true;
}

bool StrovanFilter::readLegacySettings(const QString& text, QString& filterName, MediaParams& params,
                                       QString& errors) const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        errors += QStringLiteral("Could not parse JSON Error:%1\n").arg(error.errorString());
        return false;
    }
    QString versionText;
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        if (array.size() >= 3 && array.at(0).isObject() && array.at(0).toObject().contains(QLatin1String("header"))) {
            const QJsonValue header = array.at(0).toObject().value(QLatin1String("header"));
            const QJsonValue version = header.toObject().value(QLatin1String("ksxml_version"));
            if (version.isString())
                versionText = version.toString();
        }
    }
    // Read unsigned: a negative or out-of-range text must not pass as a large version.
    bool ok = false;
    const uint ver = versionText.toUInt(&ok);
    const uint number = ok ? ver : 0u;
    if (versionText.isEmpty() || number < 20151026u) {
        errors += QStringLiteral("Unsupported version:%1\n").arg(number);
        return false;
    }
    MediaParams tmp;
    if (!MediaParams::Deserialize(text, tmp, ParamsJson)) {
        errors += QStringLiteral("Could not Deserialize\n");
        return false;
    }
    while (params.layerCount() < tmp.layerCount())
        params.duplicateCurrentLayer();
    params.setFilterName(tmp.filterName());
    // Base-only keys land in the base layer whichever layer they are written through.
    for (auto it = tmp.baseLayer().values.constBegin(); it != tmp.baseLayer().values.constEnd(); ++it)
        params.setValueInLayer(0, it.key(), it.value());
    for (int i = 0; i < tmp.layerCount(); ++i) {
        const MediaParamsLayer layer = tmp.layer(i);
        for (auto it = layer.values.constBegin(); it != layer.values.constEnd(); ++it)
            params.setValueInLayer(i, it.key(), it.value());
    }
    filterName = params.filterName();
    upgradeParameters(params);
    return true;
}

bool StrovanFilter::readLegacyPartialSettings(const QString& text, QString& filterName, MediaParams& params,
                                              QString& errors) const
{
    return readLegacySettings(text, filterName, params, errors);
}

void parseColorConverter(const QString& text, ColorConverterValues& values)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    const auto number = [&parts](int i) {
        bool ok = false;
        const double v = parts.at(i).toDouble(&ok);
        return ok ? v : 0.0;
    };
    if (parts.size() >= 6) {
        for (int i = 0; i < 6; ++i)
            values[size_t(i)] = number(i);
    }
    if (parts.size() == 8) {
        values[6] = number(6);
        values[7] = number(7);
    }
}

QString formatColorConverter(const ColorConverterValues& v)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(v[0])
        .arg(v[1])
        .arg(v[2])
        .arg(v[3])
        .arg(v[4])
        .arg(v[5])
        .arg(v[6])
        .arg(v[7]);
}

std::shared_ptr<Filter> createProductFilter(int identifier)
{
    std::shared_ptr<Filter> filter;
    if (identifier == 200)
        filter = std::make_shared<StrovanFactoryFilter>();
    else
        filter = std::make_shared<StrovanFilter>();
    filter->setCreationIdentifier(identifier);
    return filter;
}

// ---- crop change -------------------------------------------------------------------------

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}

// The crop's corners (top-left, top-right, bottom-right, bottom-left) with y negated, or
// false when the geometry is not finite or has no extent.
bool cropQuad(const CropAndRotationParameters& crop, const IntRect& image, QPolygonF& quad, double& w, double& h)
{
    const CroppedAndRotatedEdges edges = crop.getCroppedAndRotatedEdges(image);
    const auto at = [](const CroppedAndRotatedEdge& e, float t) {
        const auto p = e.line.PointAlongLine(t);
        return QPointF(double(p.x), -double(p.y));
    };
    quad = QPolygonF({at(edges.top, edges.top.start), at(edges.top, edges.top.end), at(edges.bottom, edges.bottom.end),
                      at(edges.bottom, edges.bottom.start)});
    w = double(edges.top.end - edges.top.start);
    h = double(edges.left.end - edges.left.start);
    for (const QPointF& p : quad) {
        if (!finite(p.x()) || !finite(p.y()))
            return false;
    }
    return finite(w) && finite(h) && w > 0.0 && h > 0.0;
}

double diagonal(const QPolygonF& q)
{
    return std::hypot(q.at(2).x() - q.at(0).x(), q.at(2).y() - q.at(0).y());
}

bool oldToNewUnit(const QPolygonF& oldQuad, const QPolygonF& newQuad, QTransform& result)
{
    QTransform first;
    if (!QTransform::quadToSquare(oldQuad, first))
        return false;
    return QTransform::quadToSquare(first.map(newQuad), result);
}

QPointF parseCenterPoint(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return QPointF(0.5, 0.5);
    return QPointF(parts.at(0).toDouble(), parts.at(1).toDouble());
}

} // namespace

MediaParams StrovanFilter::adaptToCropChange(const MediaItem& item, const MediaParams& newCrop) const
{
    return adaptToCropChange(item.currentParams(), ImageMediaItem(item).uncroppedDimensions(), newCrop);
}

MediaParams StrovanFilter::adaptToCropChange(const MediaParams& itemParams, const QSize& imageSize,
                                             const MediaParams& newCrop) const
{
    MediaParams result;
    const QString newText = newCrop.value(k("CrRt")).toString();
    const QString oldText = itemParams.value(k("CrRt")).toString();
    if (newText == oldText)
        return result;
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return result;
    const IntRect image(0, 0, imageSize.width(), imageSize.height());
    const CropAndRotationParameters oldCrop = cropFromText(oldText);
    const CropAndRotationParameters newCropParams = cropFromText(newText);
    if (!oldCrop.valid || !newCropParams.valid)
        return result;
    QPolygonF oldQuad, newQuad;
    double ow = 0, oh = 0, nw = 0, nh = 0;
    // Non-finite or empty crop geometry would turn every placed value into NaN: no change.
    if (!cropQuad(oldCrop, image, oldQuad, ow, oh) || !cropQuad(newCropParams, image, newQuad, nw, nh))
        return result;
    const double dOld = diagonal(oldQuad);
    const double dNew = diagonal(newQuad);
    if (!(dOld > 0.0) || !(dNew > 0.0))
        return result;

    // Regions, overlays, strokes and spots follow with their own stages; the centre point
    // is adapted here. Layers are grown to match the item either way.
    for (int i = 0; i < itemParams.layerCount(); ++i)
        result.setCurrentLayerCreating(i);
    QTransform unit;
    if (oldToNewUnit(oldQuad, newQuad, unit)) {
        for (int i = 0; i < itemParams.layerCount(); ++i) {
            MediaParams work(itemParams);
            work.setCurrentLayer(i);
            result.setCurrentLayerCreating(i);
            if (!present(work, k("TLcp")))
                continue;
            // Each layer's own centre, not the item's current layer's.
            const QPointF mapped = unit.map(parseCenterPoint(work.value(k("TLcp")).toString()));
            result.setValue(k("TLcp"), QStringLiteral("%1 %2").arg(mapped.x()).arg(mapped.y()));
        }
    }
    if (itemParams.isValidLayerIndex(itemParams.currentLayer()))
        result.setCurrentLayer(itemParams.currentLayer());
    return result;
}
