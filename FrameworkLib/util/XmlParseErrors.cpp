#include "FrameworkLib/util/XmlParseErrors.h"

#include <cmath>

#include <QXmlStreamAttributes>

void XmlParseErrors::checkAttributes(const QXmlStreamAttributes& attributes, const QStringList& allowed)
{
    for (const QXmlStreamAttribute& a : attributes) {
        const QString name = a.name().toString();
        if (!allowed.contains(name, Qt::CaseSensitive))
            messages_.append(name);
    }
}

bool XmlParseErrors::toBool(const QStringRef& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text != QLatin1String("false"))
        messages_.append(text.toString());
    return false;
}

int XmlParseErrors::toInt(const QStringRef& text, int minimum, int maximum)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok && v >= minimum && v <= maximum)
        return v;
    messages_.append(text.toString());
    return 0;
}

double XmlParseErrors::toDouble(const QStringRef& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Qt reads "inf" and "nan" with ok set; no caller can use such a value.
    if (ok && std::isfinite(v))
        return v;
    messages_.append(text.toString());
    return 0.0;
}

void XmlParseErrors::unexpectedToken(const QString& text)
{
    messages_.append(QStringLiteral("Unexpected token type: %1").arg(text));
}

void XmlParseErrors::unexpectedElement(const QString& name)
{
    messages_.append(QStringLiteral("Unexpected element: %1").arg(name));
}

void XmlParseErrors::prematureEnd()
{
    messages_.append(QStringLiteral("Found premature end of stream"));
}
