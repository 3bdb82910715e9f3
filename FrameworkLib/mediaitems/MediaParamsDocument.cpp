// The edit-parameter document: writing, reading, preset files, flat JSON objects.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/mediaitems/CompactParamsReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsJsonRules.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/SpotFixListForms.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

bool isPresetInfoKey(int key)
{
    return MediaParams::presetInfoKeys().contains(key);
}

QJsonValue annotation(int key)
{
    return QStringLiteral("--- %1 ---").arg(ParameterRegistry::name(key));
}

using MediaParamsJsonRules::firstMapText;
using MediaParamsJsonRules::valueFromJson;

} // namespace

QString MediaParams::Serialize(const MediaParams& params, bool readable, const QString& filterName, bool keepAllKeys)
{
    const MediaParams copy = keepAllKeys ? params : params.settingCopy(readable);
    return QString::fromUtf8(copy.writeDocument(filterName, readable));
}

MediaParams MediaParams::settingCopy(bool stripStateKeys) const
{
    MediaParams copy(*this);
    if (stripStateKeys) {
        for (const char* code : {"SEus", "SEmo", "CUla", "BKpm", "NLnl", "PDls"})
            copy.remove(parameterKeyFromText(QLatin1String(code)));
    }
    const bool byFilter
        = (copy.isValidLayerIndex(copy.current_) && copy.layers_.at(copy.current_).values.contains(ParamKeys::FiMO))
        || copy.base_.values.contains(ParamKeys::FiMO);
    int filterCode = 0;
    if (byFilter) {
        bool ok = false;
        filterCode = copy.value(ParamKeys::FiMO).toInt(&ok);
        if (!ok)
            filterCode = 0;
    }
    const int previous = copy.current_;
    for (int i = 0; i < copy.layers_.size(); ++i) {
        copy.current_ = i;
        const QList<int> keys = copy.layers_.at(i).values.keys();
        for (const int key : keys) {
            const bool setting = byFilter ? ParameterRegistry::isSettingParameterOf(key, filterCode)
                                          : ParameterRegistry::isSettingParameter(key);
            if (!setting && !isPresetInfoKey(key))
                copy.removeInLayer(key, i);
        }
    }
    copy.current_ = previous;
    if (!copy.isValidLayerIndex(copy.current_))
        copy.current_ = 0;
    return copy;
}

QByteArray MediaParams::writeDocument(const QString& filterName, bool annotate) const
{
    QJsonArray document;

    QJsonObject header;
    header.insert(QStringLiteral("set"), mediaParamsProductName());
    header.insert(QStringLiteral("filter"), filterName.isNull() ? QString(QLatin1String("")) : filterName);
    header.insert(QStringLiteral("ksxml_version"), QString::number(version_));
    document.append(QJsonObject{{QStringLiteral("header"), header}});

    QJsonObject base;
    for (auto it = base_.values.cbegin(); it != base_.values.cend(); ++it) {
        const QString name = parameterKeyText(it.key());
        if (name.isEmpty() || it.key() == ParamKeys::CUla)
            continue;
        if (it.key() == ParamKeys::SptF)
            base.insert(name, spotFixInfoListToJson(it.value().value<SpotFixInfoList>()));
        else
            base.insert(name, QJsonValue::fromVariant(it.value()));
        if (annotate)
            base.insert(name + QLatin1Char(' '), annotation(it.key()));
    }
    base.insert(QStringLiteral("CUla"), current_);
    document.append(QJsonObject{{QStringLiteral("baseLayer"), base}});

    for (int i = 0; i < layers_.size(); ++i) {
        const MediaParamsLayer& l = layers_.at(i);
        QJsonArray locales;
        const auto names = l.values.constFind(ParamKeys::SEls);
        if (names != l.values.cend()) {
            const QVariantMap nameMap = names->toMap();
            const QVariantMap categories = l.values.value(ParamKeys::SElc).toMap();
            const QVariantMap descriptions = l.values.value(ParamKeys::SEld).toMap();
            for (auto n = nameMap.cbegin(); n != nameMap.cend(); ++n) {
                const QJsonArray texts{n.value().toString(), categories.value(n.key()).toString(),
                                       descriptions.value(n.key()).toString()};
                locales.append(QJsonObject{{n.key(), texts}});
            }
        }
        QJsonObject values;
        for (auto it = l.values.cbegin(); it != l.values.cend(); ++it) {
            const QString name = parameterKeyText(it.key());
            if (name.isEmpty() || isPresetInfoKey(it.key()))
                continue;
            if (it.key() == ParamKeys::BRst)
                values.insert(name, it.value().value<StrokeList>().toString());
            else
                values.insert(name, QJsonValue::fromVariant(it.value()));
            if (annotate)
                values.insert(name + QLatin1Char(' '), annotation(it.key()));
        }
        l.writeAttributes(values);
        document.append(QJsonObject{{QStringLiteral("layer%1").arg(i), QJsonArray{locales, values}}});
    }
    return QJsonDocument(document).toJson(annotate ? QJsonDocument::Indented : QJsonDocument::Compact);
}

bool MediaParams::Deserialize(const QString& text, MediaParams& params, ParamsTextForm form)
{
    return parse(text.toUtf8(), params, form, false);
}

bool MediaParams::parse(const QByteArray& bytes, MediaParams& params, ParamsTextForm form, bool preferDefaultLanguage)
{
    if (bytes.size() > kMaxTextBytes) {
        qWarning("Edit parameters of %d bytes refused", bytes.size());
        return false;
    }
    bool ok = false;
    if (form == ParamsJson) {
        ok = readJsonDocument(bytes, params);
    } else if (form == ParamsXml) {
        ok = readXmlDocument(QString::fromUtf8(bytes), params);
    } else {
        // The decoder would drop a leading byte-order mark, but such a text is not in
        // any form this program writes.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return false;
        const int zero = bytes.indexOf('\0');
        const QString text = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
        if (text.isEmpty())
            return false;
        const QChar first = text.at(0);
        if (first == QLatin1Char('<'))
            ok = readXmlDocument(text, params);
        else if (first == QLatin1Char('[') || first == QLatin1Char('{'))
            ok = readJsonDocument(text.toUtf8(), params);
        else
            return false;
    }
    if (!ok)
        return false;
    if (!params.resolvePresetInfo(preferDefaultLanguage)) {
        params.valid_ = false;
        return false;
    }
    return true;
}

void MediaParams::readFlatObject(const QJsonObject& object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const int key = parameterKeyFromText(it.key());
        if (key != 0 && ParameterRegistry::isDefined(key)) {
            const int type = ParameterRegistry::valueType(key);
            QVariant v;
            if (type == QMetaType::Int)
                v = it.value().toVariant().toInt();
            else if (type == QMetaType::Double)
                v = it.value().toVariant().toDouble();
            else
                v = it.value().toVariant();
            setValueInLayer(0, key, v);
            continue;
        }
        if (it.key() == QLatin1String("setting") && it.value().isObject()) {
            const QJsonObject setting = it.value().toObject();
            const QLatin1String set("set"), filter("filter"), version("ksxml_version");
            if (setting.contains(set) && setting.contains(filter) && setting.contains(version)) {
                setName_ = setting.value(set).toString();
                filterName_ = setting.value(filter).toString();
                version_ = setting.value(version).toVariant().toUInt();
            }
        }
    }
}

bool MediaParams::readJsonDocument(const QByteArray& bytes, MediaParams& params)
{
    if (bytes.size() > kMaxTextBytes)
        return false;
    // Stored parameters are nearly always in the compact form this program writes.
    if (CompactParamsReader::read(bytes, params))
        return true;
    return readJsonDocumentGeneral(bytes, params);
}

bool MediaParams::readJsonDocumentGeneral(const QByteArray& bytes, MediaParams& params)
{
    if (bytes.size() > kMaxTextBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return false;

    MediaParams result;
    int current = -1;
    bool haveCurrent = false;

    if (doc.isObject()) {
        result.readFlatObject(doc.object());
    } else if (doc.isArray()) {
        const QJsonArray entries = doc.array();
        int n = 0;
        bool localeRead = false;
        QString name, category, description, lname, lcat, ldesc;
        for (const QJsonValue& entryValue : entries) {
            const QJsonObject entry = entryValue.toObject();
            const auto header = entry.constFind(QLatin1String("header"));
            if (header != entry.constEnd()) {
                const QJsonObject h = header->toObject();
                result.setName_ = h.value(QLatin1String("set")).toString();
                result.filterName_ = h.value(QLatin1String("filter")).toString();
                const QJsonValue v = h.value(QLatin1String("ksxml_version"));
                result.version_ = v.isString() ? v.toString().toUInt() : 0;
            }
            const auto layerEntry = entry.constFind(QStringLiteral("layer%1").arg(n));
            if (layerEntry != entry.constEnd()) {
                result.setCurrentLayerCreating(n);
                const QJsonArray l = layerEntry->toArray();
                if (l.isEmpty())
                    return false;
                for (const QJsonValue& localeValue : l.at(0).toArray()) {
                    const QJsonObject locale = localeValue.toObject();
                    if (!localeValue.isObject() || locale.size() != 1)
                        return false;
                    const QJsonArray texts = locale.constBegin().value().toArray();
                    if (!locale.constBegin().value().isArray() || texts.size() != 3)
                        return false;
                    result.mergeLocaleEntry(n, locale.constBegin().key(), texts.at(0).toString(),
                                            texts.at(1).toString(), texts.at(2).toString());
                    localeRead = true;
                }
                const QJsonObject values = l.size() > 1 ? l.at(1).toObject() : QJsonObject();
                for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                    if (it.key().endsWith(QLatin1Char(' ')))
                        continue;
                    const int key = parameterKeyFromText(it.key());
                    if (key == 0)
                        continue;
                    if (const ParameterDefinition* def = ParameterRegistry::definition(key))
                        result.setValueInLayer(n, key, valueFromJson(key, def->valueType, it.value()));
                    else
                        result.layers_[n].setAttribute(key, it.value().toVariant());
                }
                ++n;
            }
            const auto baseEntry = entry.constFind(QLatin1String("baseLayer"));
            if (baseEntry != entry.constEnd()) {
                const QJsonObject b = baseEntry->toObject();
                for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
                    if (it.key().endsWith(QLatin1Char(' ')))
                        continue;
                    const int key = parameterKeyFromText(it.key());
                    if (key == 0)
                        continue;
                    if (key == ParamKeys::CUla) {
                        current = it.value().toVariant().toInt();
                        haveCurrent = true;
                        continue;
                    }
                    const ParameterDefinition* def = ParameterRegistry::definition(key);
                    if (!def)
                        continue;
                    if (key == ParamKeys::SEna)
                        name = it.value().toVariant().toString();
                    else if (key == ParamKeys::SEca)
                        category = it.value().toVariant().toString();
                    else if (key == ParamKeys::SEde)
                        description = it.value().toVariant().toString();
                    else if (key == ParamKeys::SEls)
                        lname = firstMapText(it.value().toVariant());
                    else if (key == ParamKeys::SElc)
                        lcat = firstMapText(it.value().toVariant());
                    else if (key == ParamKeys::SEld)
                        ldesc = firstMapText(it.value().toVariant());
                    if (key == ParamKeys::SptF)
                        continue;
                    result.setValueInLayer(result.current_, key,
                                           MediaParamsJsonRules::baseValueFromJson(key, def->valueType, it.value()));
                }
                const auto spots = b.constFind(QLatin1String("SptF"));
                if (spots != b.constEnd()) {
                    result.setValueInLayer(result.current_, ParamKeys::SptF,
                                           QVariant::fromValue(spotFixInfoListFromJson(spots->toArray())));
                }
            }
        }
        if (!localeRead)
            result.convertLegacyPresetInfo(name, category, description, lname, lcat, ldesc);
    } else {
        return false;
    }

    if (result.version_ < kCurrentVersion)
        ProductFilterHooks::upgradeParameters(result);
    params = result;
    if (haveCurrent && current >= 0 && current < params.layers_.size())
        params.current_ = current;
    return true;
}

bool MediaParams::saveToFile(const MediaParams& params, const QString& path, const QString& filterName)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        AppFolders::makePath(info.absolutePath());
    const QByteArray bytes = Serialize(params, true, filterName, false).toUtf8();
    // Written beside and renamed into place, so a failed write never leaves half a preset.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (bytes.isEmpty() || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool MediaParams::loadFromFile(const QString& path, MediaParams& params, bool preferDefaultLanguage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxTextBytes) {
        qWarning("Edit parameters file %s is too large", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.read(kMaxTextBytes + 1);
    return parse(bytes, params, ParamsDetect, preferDefaultLanguage);
}
