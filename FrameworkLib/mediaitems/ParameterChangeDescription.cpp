#include "FrameworkLib/mediaitems/ParameterChangeDescription.h"

#include <QCoreApplication>
#include <QMap>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/util/PresetNameText.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ParameterChangeDescription", text);
}

// Built on first use: the translator is installed by then.
const QMap<int, QString>& parameterDisplayNames()
{
    static const QMap<int, QString> names{
        {paramKey("CSsh"), tr("Color Saturation Shadows")},
        {paramKey("CSmi"), tr("Color Saturation Midtones")},
        {paramKey("CShi"), tr("Color Saturation Highlights")},
        {paramKey("CGsh"), tr("Grain in Shadows")},
        {paramKey("CGmi"), tr("Grain in Midtones")},
        {paramKey("CGhi"), tr("Grain in Highlights")},
        {paramKey("CGgo"), tr("Grain Roughness")},
        {paramKey("BWpu"), tr("Grain Push Processing")},
        {paramKey("CGsr"), tr("Grain Relative Size")},
        {paramKey("CGgc"), tr("Grain Color Variation")},
        {paramKey("IRco"), tr("IR Color Contrast")},
        {paramKey("IRho"), tr("IR Halation Opacity")},
        {paramKey("IRhg"), tr("IR Halation Spread")},
        {paramKey("CFfc"), tr("Filter Color Change")},
        {paramKey("BKro"), tr("Bokeh Aperture Rotation")},
        {paramKey("EXce"), tr("Vignette Location")},
        {paramKey("BnBW"), tr("Blend Base")},
    };
    return names;
}

bool isPresetNameKey(int key)
{
    static const int keys[]
        = {ParamKeys::PRbr,  paramKey("PRcc"), paramKey("PRcf"), paramKey("PRcz"), paramKey("PRfo"), paramKey("PRgr"),
           paramKey("PRir"), paramKey("PRln"), paramKey("PRsa"), paramKey("PRto"), paramKey("PRvi"), paramKey("TEpr")};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool hasNoAmount(int key)
{
    static const int keys[] = {paramKey("TEpr"), paramKey("PRvi"), paramKey("CGff"), paramKey("EXce"), ParamKeys::FiMO,
                               paramKey("LCep"), paramKey("LCev"), paramKey("LCec"), ParamKeys::pLNa};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

int toIntOrZero(const QVariant& v)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : 0;
}

double toDoubleOrZero(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace

QString historyDescription(const QVariant& description, const MediaParamsHistory& history)
{
    if (description.userType() == QMetaType::QString)
        return description.toString();
    if (description.userType() != QMetaType::Int)
        return QString();
    const int key = description.toInt();
    const MediaParams before = history.isIndexValid() ? history.mediaParams(history.index()) : MediaParams();
    const MediaParams after = history.currentMediaParams();
    // One multi-argument substitution: a "%2" inside a name stays as it is.
    return QStringLiteral("%1;%2;%3")
        .arg(parameterDisplayName(key, after), parameterChangeAmount(key, before, after),
             parameterValueText(key, after));
}

QString parameterDisplayName(int key, const MediaParams& params)
{
    if (key == ParamKeys::pLNa)
        return tr("Changed Layer Name");
    if (isPresetNameKey(key) && ParameterRegistry::valueType(key) == QMetaType::QString)
        return presetDisplayText(params.value(key).toString());
    const auto named = parameterDisplayNames().constFind(key);
    if (named != parameterDisplayNames().cend())
        return *named;
    const QString name = ParameterRegistry::name(key);
    if (!name.isNull() && ParameterRegistry::groupMembers(paramKey("Basc")).contains(key))
        return QCoreApplication::translate("BasicPanel", name.toUtf8().constData());
    return name;
}

QString parameterChangeAmount(int key, const MediaParams& before, const MediaParams& after)
{
    if (hasNoAmount(key))
        return QString();
    const int layer = before.isEmpty() ? before.currentLayer() : after.currentLayer();
    QString text;
    switch (ParameterRegistry::valueType(key)) {
    case QMetaType::Int: {
        const int d = toIntOrZero(after.value(key)) - toIntOrZero(before.valueInLayer(key, layer));
        text = d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
        break;
    }
    case QMetaType::Double: {
        const double oldValue = toDoubleOrZero(before.valueInLayer(key, layer));
        const double newValue = toDoubleOrZero(after.value(key));
        const QString number = QString::number(newValue - oldValue, 'f', 2);
        text = newValue > oldValue ? QStringLiteral("+") + number : number;
        break;
    }
    default: break;
    }
    if (key == paramKey("RndS"))
        text = QString::number(toIntOrZero(before.valueInLayer(key, layer)));
    return text;
}

QString parameterValueText(int key, const MediaParams& params)
{
    if (key == ParamKeys::pLNa)
        return QString();
    const QVariant value = params.value(key);
    QString text;
    switch (ParameterRegistry::valueType(key)) {
    case QMetaType::Int: text = QString::number(toIntOrZero(value)); break;
    case QMetaType::Double: text = QString::number(toDoubleOrZero(value), 'f', 2); break;
    case QMetaType::QString: text = value.toString(); break;
    case QMetaType::Bool: text = value.toBool() ? tr("On") : tr("Off"); break;
    default: break;
    }
    if (isPresetNameKey(key))
        return QString();
    if (key == paramKey("BKas")) {
        const QString internal = tr("Internal&");
        if (text.startsWith(internal))
            text.remove(internal);
    } else if (key == paramKey("BW1c") || key == paramKey("BW2c")) {
        text = tr("Changed");
    } else if (key == paramKey("BnBW")) {
        text = value.toBool() ? tr("Black & White") : tr("Color");
    } else if (key == paramKey("CGff") || key == ParamKeys::FiMO) {
        text = ProductFilterHooks::valueDisplayText(key, QVariant(toIntOrZero(value)));
    } else if (key == paramKey("EXce")) {
        text = tr("Moved");
    } else if (key == paramKey("LCec") || key == paramKey("LCep") || key == paramKey("LCev")) {
        switch (toIntOrZero(value)) {
        case 0: text = tr("Auto"); break;
        case 1: text = tr("On"); break;
        case 2: text = tr("Off"); break;
        default: break;
        }
    }
    return text;
}
