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
    // "-10-" is undone before "-1-": the other way round, the last dash of an apostrophe's
    // "-10-" and a following "1-" read as a backslash ("x'1-y" would come back as "x-10\y").
    // Undone one after another, the escapes misread some names in either order (names that
    // themselves hold "-1-", or "1:1:1"); this order misreads fewer.
    static const char* const escapes[][2] = {{"-10-", "'"}, {"-1-", "\\"}, {"-2-", ":"},  {"-3-", "<"}, {"-4-", ">"},
                                             {"-5-", "/"},  {"-6-", "|"},  {"-7-", "\""}, {"-8-", "*"}, {"-9-", "?"}};
    for (const auto& e : escapes)
        result.replace(QLatin1String(e[0]), QLatin1String(e[1]));
    return result;
}
