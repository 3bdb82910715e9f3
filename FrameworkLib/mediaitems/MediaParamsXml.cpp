// The XML form of edit parameters written by earlier editions; read only.
#include <cmath>
#include <limits>

#include <QXmlStreamReader>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

bool MediaParams::readXmlDocument(const QString& text, MediaParams& params)
{
    if (text.size() > kMaxTextBytes) {
        qWarning("Edit parameters of %d characters refused", int(text.size()));
        return false;
    }
    // Read into a copy: a document that fails half way leaves the target as it was.
    MediaParams result(params);
    result.filterName_ = params.filterName_;
    result.valid_ = params.valid_;

    QXmlStreamReader xml(text);
    bool stopped = false;
    while (!xml.atEnd() && !stopped) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Another person's file: no document type, so no entity declarations to expand.
            stopped = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        const QStringRef name = xml.name();
        if (name == QLatin1String("setting")) {
            result.setName_ = attrs.value(QLatin1String("set")).toString();
            result.filterName_ = attrs.value(QLatin1String("filter")).toString();
            bool ok = false;
            const uint version = attrs.value(QLatin1String("ksxml_version")).toUInt(&ok);
            result.version_ = ok ? version : 0;
        } else if (name == QLatin1String("lang")) {
            const QString code = AppFolders::normaliseLanguageCode(attrs.value(QLatin1String("locale")).toString());
            const QString langName = attrs.value(QLatin1String("name")).toString();
            if (code.isEmpty() || langName.isEmpty())
                continue;
            auto put = [&](int key, const QString& value) {
                QVariantMap map = result.value(key).toMap();
                map.insert(code, value);
                result.setValue(key, map);
            };
            put(ParamKeys::SEls, langName);
            put(ParamKeys::SElc, attrs.value(QLatin1String("category")).toString());
            put(ParamKeys::SEld, attrs.value(QLatin1String("desc")).toString());
        } else if (name == QLatin1String("param")) {
            bool ok = false;
            const qulonglong id = attrs.value(QLatin1String("keyid")).toULongLong(&ok);
            if (!ok) {
                stopped = true;
                break;
            }
            const int key = int(quint32(id & 0xffffffffu));
            if (xml.readNext() != QXmlStreamReader::Characters)
                continue;
            const QString value = xml.text().toString();
            switch (ParameterRegistry::valueType(key)) {
            case QMetaType::Bool: result.setValue(key, value == QLatin1String("true")); break;
            case QMetaType::Int: {
                const double d = value.toDouble(&ok);
                if (ok && std::isfinite(d))
                    result.setValue(key,
                                    int(std::trunc(std::max(double(std::numeric_limits<int>::min()),
                                                            std::min(d, double(std::numeric_limits<int>::max()))))));
                break;
            }
            case QMetaType::Double: {
                const double d = value.toDouble(&ok);
                // "nan" and "inf" read as numbers, but no document can hold them again.
                if (ok && std::isfinite(d))
                    result.setValue(key, d);
                break;
            }
            case QMetaType::QString: result.setValue(key, value); break;
            default: break;
            }
        }
    }
    if (stopped || xml.hasError()) {
        if (xml.hasError())
            qWarning("Edit parameters XML unreadable: %s", qPrintable(xml.errorString()));
        return false;
    }
    params = result;
    return true;
}
