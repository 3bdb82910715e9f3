#include "FrameworkLib/mediaitems/SearchTextParser.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The patterns run without Unicode properties: \d, \s and \b are ASCII. Each is compiled
// once for the run (function-local statics initialise thread-safely) and is only matched
// afterwards, which QRegularExpression allows from any thread.
QRegularExpression compiled(const char* pattern, bool ignoreCase)
{
    QRegularExpression re(QString::fromLatin1(pattern),
                          ignoreCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    re.optimize();
    return re;
}

const QRegularExpression& isoPattern()
{
    static const QRegularExpression re = compiled("\\biso\\s?\\d+(?!\\S)", true);
    return re;
}

const QRegularExpression& fStopPattern()
{
    static const QRegularExpression re = compiled("\\bf/\\d{1,3}(\\.\\d{0,2}|)(?!\\S)", true);
    return re;
}

const QRegularExpression& exposurePattern()
{
    static const QRegularExpression& re
        = compiled("(?<=\\s|^)(1/\\d{1,5}\\s?(s|seconds|sec|secs|)|\\d{1,5}\\s?(s|seconds|sec|secs))(?!\\S)", true);
    return re;
}

const QRegularExpression& emailPattern()
{
    static const QRegularExpression re = compiled("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}\\b", false);
    return re;
}

const QRegularExpression& exactTokenPattern()
{
    static const QRegularExpression re = compiled("(?<!\\S)(\"(?:(?!\"\\s).)*\")+(?!\\S)", true);
    return re;
}

const QRegularExpression& pathPattern()
{
    static const QRegularExpression re = compiled("^(.+)/([^/]+|)", false);
    return re;
}

// The text without the match; the white space around it stays.
QString without(const QString& text, const QRegularExpressionMatch& m)
{
    QString rest = text;
    rest.remove(m.capturedStart(), m.capturedLength());
    return rest;
}

} // namespace

SearchTextParser::SearchTextParser(const QString& text, Options options) : text_(text), options_(options)
{
    parse();
}

void SearchTextParser::parse()
{
    QString t = text_.toLower();
    exactTokens_.clear();
    properties_.clear();
    if (!(options_ & SkipExactTokens))
        t = extractExactTokens(t, exactTokens_);

    if (!(options_ & SkipProperties)) {
        using Extractor = QString (*)(const QString&, SearchValue&, bool&);
        static const struct
        {
            Extractor extract;
            MediaItemPropertyID key;
        } extractors[] = {
            {&SearchTextParser::extractISO, MediaItemPropertyID::MPR_ISO},
            {&SearchTextParser::extractFStop, MediaItemPropertyID::MPR_FStop},
            {&SearchTextParser::extractExposureTime, MediaItemPropertyID::MPR_ExposureTime},
            {&SearchTextParser::extractContactEmail, MediaItemPropertyID::MPR_ContactEMail},
        };
        for (const auto& e : extractors) {
            SearchValue value;
            bool found = false;
            const QString rest = e.extract(t, value, found);
            if (found) {
                properties_.insert(e.key, value);
                t = rest;
            }
        }
    }

    QStringList tokens = extractTokens(t);
    if (!(options_ & SkipProperties)) {
        QSet<QString> fragments;
        QStringList kept;
        kept.reserve(tokens.size());
        for (const QString& token : tokens) {
            if (isPathFragment(token))
                fragments.insert(token);
            else
                kept.append(token);
        }
        tokens = kept;
        if (!fragments.isEmpty())
            properties_.insert(MediaItemPropertyID::MPR_Path,
                               SearchValue(std::make_unique<SVDStringSet>(fragments, StringMatchMode::Contains)));
    }
    tokens_ = tokens;
}

QString SearchTextParser::extractISO(const QString& text, SearchValue& value, bool& found)
{
    found = false;
    const QRegularExpressionMatch m = isoPattern().match(text);
    if (!m.hasMatch())
        return text;
    bool ok = false;
    const int n = m.captured(0).mid(3).trimmed().toInt(&ok, 10);
    if (!ok)
        return text;
    value = SearchValue::number<qint32>(n);
    found = true;
    return without(text, m);
}

QString SearchTextParser::extractFStop(const QString& text, SearchValue& value, bool& found)
{
    found = false;
    const QRegularExpressionMatch m = fStopPattern().match(text);
    if (!m.hasMatch())
        return text;
    QString number = m.captured(0).mid(2);
    const bool wholeStop = number.endsWith(QLatin1Char('.'));
    if (wholeStop)
        number.chop(1);
    bool ok = false;
    const float v = number.toFloat(&ok);
    if (!ok)
        return text;
    // "f/5." means every stop from 5 up to, not including, 6.
    if (wholeStop)
        value = SearchValue::range(QVariant::fromValue(v), QVariant::fromValue(v + 1.0f), true, true, true, false);
    else
        value = SearchValue::number<float>(v);
    found = true;
    return without(text, m);
}

QString SearchTextParser::extractExposureTime(const QString& text, SearchValue& value, bool& found)
{
    found = false;
    const QRegularExpressionMatch m = exposurePattern().match(text);
    if (!m.hasMatch())
        return text;
    // The number part alone ("1/250" or "8"), so every written form gives one string.
    const QString whole = m.captured(0);
    int end = 0;
    while (end < whole.size() && (whole.at(end).isDigit() || whole.at(end) == QLatin1Char('/')))
        ++end;
    value = SearchValue::string(whole.left(end) + QStringLiteral(" s"));
    found = true;
    return without(text, m);
}

QString SearchTextParser::extractContactEmail(const QString& text, SearchValue& value, bool& found)
{
    found = false;
    const QRegularExpressionMatch m = emailPattern().match(text);
    if (!m.hasMatch())
        return text;
    value = SearchValue::string(m.captured(0));
    found = true;
    return without(text, m);
}

QString SearchTextParser::extractPath(const QString& text, SearchValue& value, bool& found)
{
    found = false;
    const QRegularExpressionMatch m = pathPattern().match(text);
    if (!m.hasMatch())
        return text;
    value = SearchValue::string(m.captured(0));
    found = true;
    return without(text, m);
}

QString SearchTextParser::extractExactTokens(const QString& text, QStringList& tokens)
{
    tokens.clear();
    QString rest;
    rest.reserve(text.size());
    int copied = 0;
    QRegularExpressionMatchIterator it = exactTokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString phrase = m.captured(0);
        tokens.append(phrase.mid(1, phrase.size() - 2));
        rest += text.midRef(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
    }
    rest += text.midRef(copied);
    return rest;
}

QStringList SearchTextParser::extractTokens(const QString& text)
{
    // Split by hand: a regular expression here costs a pattern run per catalogue item.
    const QString lower = text.toLower();
    QStringList tokens;
    int start = 0;
    const int n = lower.size();
    for (int i = 0; i <= n; ++i) {
        if (i == n || isTokenSeparator(lower.at(i))) {
            if (i > start)
                tokens.append(lower.mid(start, i - start));
            start = i + 1;
        }
    }
    return tokens;
}

bool SearchTextParser::isPathFragment(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int n = parts.size();
    if (n > 3)
        return true;
    if (n == 0)
        return false;
    if (n == 1 && parts.at(0) == s)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        part.toInt(&ok, 10);
        if (!ok)
            return true;
    }
    return false;
}
