#include "FrameworkLib/util/PresetNameText.h"

#include <QRegularExpression>

QString presetDisplayText(const QString& text)
{
    static const QRegularExpression prefix(QStringLiteral("^[^:]*: "));
    QString result = text;
    result.remove(prefix);
    const int separator = result.indexOf(QLatin1String("__"));
    if (separator >= 0)
        result.replace(separator, 2, QStringLiteral(" > "));
    static const char* const escapes[][2] = {{"-10-", "'"}, {"-1-", "\\"}, {"-2-", ":"}, {"-3-", "<"},
                                             {"-4-", ">"},  {"-5-", "/"},  {"-6-", "|"}, {"-7-", "\""},
                                             {"-8-", "*"},  {"-9-", "?"}};
    for (const auto& e : escapes)
        result.replace(QLatin1String(e[0]), QLatin1String(e[1]));
    return result;
}

