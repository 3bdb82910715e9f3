#include "FrameworkLib/lensprofiles/LensfunStrCmp.h"

#include <algorithm>
#include <utility>

#include "FrameworkLib/lensprofiles/LensProfile.h"
#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"

namespace {

enum class CharClass
{
    Space,
    Digit,
    Punctuation,
    Other
};

CharClass classOf(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0x85 || u == 0xa0)
        return CharClass::Space;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return CharClass::Space;
    case QChar::Number_DecimalDigit: return CharClass::Digit;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: return CharClass::Punctuation;
    default: return CharClass::Other;
    }
}

} // namespace

LensfunFuzzyStrCmp::LensfunFuzzyStrCmp(const QString& pattern, bool requireAll) : requireAllWords(requireAll)
{
    Split(pattern, patternWords);
}

void LensfunFuzzyStrCmp::Split(const QString& text, QSet<QString>& words)
{
    words.clear();
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const CharClass kind = classOf(c);
        if (kind == CharClass::Space) {
            while (i < n && classOf(text.at(i)) == CharClass::Space)
                ++i;
            continue;
        }
        const int start = i++;
        switch (kind) {
        case CharClass::Digit:
            while (i < n && (classOf(text.at(i)) == CharClass::Digit || text.at(i) == QLatin1Char('.')))
                ++i;
            break;
        case CharClass::Punctuation:
            while (i < n && classOf(text.at(i)) == CharClass::Punctuation)
                ++i;
            break;
        default:
            while (i < n && classOf(text.at(i)) == CharClass::Other)
                ++i;
            break;
        }
        QString word = text.mid(start, i - start);
        if (kind == CharClass::Other)
            word = word.toLower();
        if (word.size() == 1) {
            const QChar w = word.at(0);
            if (kind == CharClass::Punctuation && w != QLatin1Char('*') && w != QLatin1Char('+'))
                continue;
            if (w == QLatin1Char('f'))
                continue;
        }
        words.insert(word);
    }
}

int LensfunFuzzyStrCmp::FuzzyWordCompare(const QString& text) const
{
    if (patternWords.isEmpty())
        return 0;
    QSet<QString> textWords;
    Split(text, textWords);
    if (textWords.isEmpty())
        return 0;
    if (requireAllWords && patternWords.size() > textWords.size())
        return 0;
    int matched = 0;
    for (const QString& word : patternWords) {
        if (textWords.contains(word))
            ++matched;
        else if (requireAllWords)
            return 0;
    }
    return matched * 200 / (patternWords.size() + textWords.size());
}

int LensfunFuzzyStrCmp::ComputeModelMatchScore(const QString& name, const QHash<QString, QString>& nameForLang) const
{
    int best = FuzzyWordCompare(name);
    for (auto it = nameForLang.cbegin(); it != nameForLang.cend() && best < 100; ++it)
        best = std::max(best, FuzzyWordCompare(it.value()));
    return best;
}

LensMatcher::LensMatcher(LensProfileDatabase* store, const XML::Lens* lens, bool requireAllWords)
    : pattern(lens), modelCompare(lens->model, requireAllWords)
{
    for (const QString& mount : lens->mounts)
        patternMounts.insert(mount);
    if (!store)
        return;
    for (const QString& mount : lens->mounts) {
        for (const QString& compatible : store->getCompatibleMounts(mount)) {
            if (!patternMounts.contains(compatible))
                compatMounts.insert(compatible);
        }
    }
}

namespace {

int cropFactorPoints(double p, double c, bool& reject)
{
    if (p > 0.01 && p < 0.96 * c) {
        reject = true;
        return 0;
    }
    const std::pair<double, int> rows[]
        = {{1.41, 2}, {1.31, 4}, {1.21, 6}, {1.11, 8}, {1.01, 10}, {0.99, 12}, {0.96, 3}};
    for (const auto& row : rows) {
        if (p >= row.first * c)
            return row.second;
    }
    return 0;
}

// Both values in single precision, as the profiles' tables are measured; a zero skips.
int agreementPoints(double pattern, double candidate, bool& reject)
{
    const float p = float(pattern);
    const float c = float(candidate);
    if (p == 0.0f || c == 0.0f)
        return 0;
    const double quotient = double(p / c);
    if (quotient <= 0.99 || quotient >= 1.01) {
        reject = true;
        return 0;
    }
    return 10;
}

} // namespace

int LensMatchScore(const LensMatcher& matcher, const XML::Lens& candidate)
{
    const XML::Lens& pattern = *matcher.pattern;
    if (pattern.type != XML::LensUnknown && pattern.type != candidate.type)
        return 0;
    bool reject = false;
    int score = cropFactorPoints(pattern.cropFactor, candidate.cropFactor, reject);
    if (reject)
        return 0;
    const std::pair<double, double> pairs[] = {
        {pattern.focal.min, candidate.focal.min},
        {pattern.focal.max, candidate.focal.max},
        {pattern.aperture.min, candidate.aperture.min},
        {pattern.aspectRatioAsReal(), candidate.aspectRatioAsReal()},
    };
    for (const auto& pair : pairs) {
        score += agreementPoints(pair.first, pair.second, reject);
        if (reject)
            return 0;
    }
    if (!candidate.mounts.isEmpty() && !(matcher.patternMounts.isEmpty() && matcher.compatMounts.isEmpty())) {
        int mountPoints = 0;
        for (const QString& mount : candidate.mounts) {
            if (matcher.patternMounts.contains(mount)) {
                mountPoints = 10;
                break;
            }
            if (matcher.compatMounts.contains(mount)) {
                mountPoints = 5;
                break;
            }
        }
        if (mountPoints == 0)
            return 0;
        score += mountPoints;
    }
    if (!pattern.maker.isEmpty() && !candidate.maker.isEmpty()) {
        if (QString::compare(pattern.maker.trimmed(), candidate.maker.trimmed(), Qt::CaseInsensitive) != 0)
            return 0;
        score += 10;
    }
    const int w = matcher.modelCompare.ComputeModelMatchScore(candidate.model, candidate.modelForLang);
    if (w == 0)
        return 0;
    score += std::max(4 * w / 10, 1);
    return score;
}
