#include "FrameworkLib/lensprofiles/LensNameParser.h"

#include <algorithm>

namespace {

const QString kNumber = QStringLiteral("([0-9]+[0-9\\.,]*)");
const QString kRange = QStringLiteral("\\s*(-[0-9]+[0-9\\.,]*)?\\s*");
const QString kUnit = QStringLiteral("\\s*mm\\s*");
const QString kOptionalUnit = QStringLiteral("\\s*(mm)?\\s*");
const QString kSeparator = QStringLiteral("\\s*[/=]\\s*");
const QString kAperturePrefix = QStringLiteral("(f/|f=|f|1/|1:)");
const QString kApertureOrTPrefix = QStringLiteral("(f/|f=|f|1/|1:|t)");

bool isAsciiSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0d);
}

double number(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble(); // C locale; text that does not convert whole gives 0
}

} // namespace

LensNameParser::LensNameParser()
{
    const QString rule1 = QStringLiteral("(\\s+|^)") + kNumber + kRange + kOptionalUnit + QStringLiteral("\\s+")
        + kAperturePrefix + kNumber + kRange;
    const QString rule2 = QStringLiteral("\\s+") + QStringLiteral("1:") + kNumber + kRange + QStringLiteral("\\s+")
        + kAperturePrefix + QStringLiteral("?") + kNumber + kRange;
    const QString rule3 = kNumber + kRange + kSeparator + kNumber + kRange;
    const QString rule4 = kNumber + kRange + kUnit + QStringLiteral(".*") + kApertureOrTPrefix + kNumber + kRange;
    rules_.push_back({QRegularExpression(rule1), {2, 3, 6}});
    rules_.push_back({QRegularExpression(rule2), {4, 5, 1}});
    rules_.push_back({QRegularExpression(rule3), {3, 4, 1}});
    rules_.push_back({QRegularExpression(rule4), {1, 2, 4}});
    for (Rule& rule : rules_)
        rule.expression.optimize();
}

const LensNameParser& LensNameParser::instance()
{
    static const LensNameParser parser;
    return parser;
}

QString LensNameParser::normalized(const QString& name)
{
    // Runs of blanks feed the backtracking of the adjacent \s* and \s+ of the rules: a long
    // one takes seconds or exceeds the engine's match limit. One character per run keeps
    // every match the same, a line feed included, where "." stops.
    QString out;
    out.reserve(std::min(name.size(), kMaxNameLength));
    const QString lower = name.toLower();
    for (int i = 0; i < lower.size() && out.size() < kMaxNameLength;) {
        const QChar c = lower.at(i);
        if (!isAsciiSpace(c)) {
            out.append(c);
            ++i;
            continue;
        }
        bool lineFeed = false;
        while (i < lower.size() && isAsciiSpace(lower.at(i))) {
            lineFeed = lineFeed || lower.at(i) == QLatin1Char('\n');
            ++i;
        }
        out.append(lineFeed ? QLatin1Char('\n') : c);
    }
    return out;
}

int LensNameParser::match(const QString& name, QRegularExpressionMatch& found) const
{
    if (name.isEmpty())
        return 0;
    const QString text = normalized(name);
    for (size_t i = 0; i < rules_.size(); ++i) {
        QRegularExpressionMatch m = rules_[i].expression.match(text);
        // A match the engine gave up on counts as a failed parse, not as "no match here".
        if (!m.isValid())
            return 0;
        if (m.hasMatch()) {
            found = m;
            return int(i) + 1;
        }
    }
    return 0;
}

bool LensNameParser::parse(const QString& name, double& minf, double& maxf, double& mina) const
{
    QRegularExpressionMatch m;
    const int rule = match(name, m);
    if (rule == 0)
        return false;
    const std::vector<int>& groups = rules_[size_t(rule - 1)].groups;
    const double low = number(m.captured(groups[0]));
    const QString range = m.captured(groups[1]);
    minf = low;
    maxf = range.isEmpty() ? low : number(range.mid(1));
    mina = number(m.captured(groups[2]));
    return true;
}

int LensNameParser::ruleFor(const QString& name) const
{
    QRegularExpressionMatch m;
    return match(name, m);
}
