#include "FrameworkLib/mediaitems/SearchTextParser.h"

#include <QRegularExpression>

QStringList SearchTextParser::extractTokens(const QString& text)
{
    // Compiled once for the run; QRegularExpression is safe to share between threads.
    static const QRegularExpression separators(QStringLiteral("[\\s#*]"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}
