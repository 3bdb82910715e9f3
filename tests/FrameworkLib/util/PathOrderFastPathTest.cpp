// The path order is the order of every sort and search, and its comparison takes shortcuts
// over shared prefixes. Here it is held to the plain walk it replaced, kept below as it
// was, on many random and adversarial pairs.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>
#include <vector>

#include "FrameworkLib/util/StringUtils.h"

namespace {

inline bool isDigitUnit(ushort c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return QChar::category(uint(c)) == QChar::Number_DecimalDigit;
}

inline bool isSeparatorUnit(ushort c)
{
    return c == '/';
}

inline bool isTextUnit(ushort c)
{
    return !isSeparatorUnit(c) && !isDigitUnit(c);
}

inline ushort foldUnit(ushort c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? ushort(c + ('a' - 'A')) : c;
    if (QChar::isSurrogate(c))
        return c;
    return QChar::toCaseFolded(c);
}

// Difference of two code units where a digit meets a text character. Case-insensitively
// the text character is folded first: the text runs compare folded codes, and comparing
// raw codes here would let a letter and its folded form fall on opposite sides of a digit,
// which breaks the transitivity that std::sort relies on.
inline ushort digitAsAscii(ushort c)
{
    if (c < 0x80)
        return c;
    return ushort('0' + QChar::digitValue(uint(c)));
}

inline int unitDifference(ushort a, ushort b, bool fold)
{
    // Every digit counts as its ASCII form here: a digit of another script has a code far
    // above the letters, and comparing it raw would order "a" between "9..." and that
    // script's numbers while the numbers themselves compare by value.
    if (isDigitUnit(a))
        a = digitAsAscii(a);
    if (isDigitUnit(b))
        b = digitAsAscii(b);
    if (fold) {
        a = foldUnit(a);
        b = foldUnit(b);
    }
    return int(a) - int(b);
}

// The folded code unit at position k of a run of n units; a surrogate pair folds as one
// character and yields its two folded units.
inline ushort foldedAt(const QChar* s, int k, int n)
{
    const ushort c = s[k].unicode();
    if (c < 0x80)
        return foldUnit(c);
    if (QChar::isHighSurrogate(c) && k + 1 < n && QChar::isLowSurrogate(s[k + 1].unicode())) {
        const uint folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[k + 1].unicode()));
        return QChar::requiresSurrogates(folded) ? QChar::highSurrogate(folded) : ushort(folded);
    }
    if (QChar::isLowSurrogate(c) && k > 0 && QChar::isHighSurrogate(s[k - 1].unicode())) {
        const uint folded = QChar::toCaseFolded(QChar::surrogateToUcs4(s[k - 1].unicode(), c));
        return QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : ushort(folded);
    }
    return foldUnit(c);
}

int compareRuns(const QChar* a, int na, const QChar* b, int nb, bool fold)
{
    const int n = std::min(na, nb);
    for (int k = 0; k < n; ++k) {
        const ushort ca = fold ? foldedAt(a, k, na) : a[k].unicode();
        const ushort cb = fold ? foldedAt(b, k, nb) : b[k].unicode();
        if (ca != cb)
            return int(ca) - int(cb);
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int referencePathicmp(const QString& a, const QString& b, Qt::CaseSensitivity cs)
{
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const int na = a.size();
    const int nb = b.size();
    if (pa == pb)
        return na - nb;
    const bool fold = cs == Qt::CaseInsensitive;

    if (na > 0 && nb > 0) {
        const bool da = isDigitUnit(pa[0].unicode());
        const bool db = isDigitUnit(pb[0].unicode());
        if (da != db)
            return unitDifference(pa[0].unicode(), pb[0].unicode(), fold);
    }

    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        // Text runs.
        int ei = i;
        while (ei < na && isTextUnit(pa[ei].unicode()))
            ++ei;
        int ej = j;
        while (ej < nb && isTextUnit(pb[ej].unicode()))
            ++ej;
        if (const int r = compareRuns(pa + i, ei - i, pb + j, ej - j, fold))
            return r;
        i = ei;
        j = ej;
        if (i >= na || j >= nb)
            break;

        // Separators, pair by pair.
        while (i < na && j < nb && isSeparatorUnit(pa[i].unicode()) && isSeparatorUnit(pb[j].unicode())) {
            ++i;
            ++j;
        }
        if (i >= na || j >= nb)
            break;

        // Numbers.
        if (pa[i] == QLatin1Char('0') || pb[j] == QLatin1Char('0')) {
            // Leading zero: digit by digit from the left, like decimal fractions.
            for (;;) {
                const ushort ca = pa[i].unicode();
                const ushort cb = pb[j].unicode();
                const bool da = isDigitUnit(ca);
                const bool db = isDigitUnit(cb);
                if (!da && !db)
                    break;
                if (ca == cb) {
                    ++i;
                    ++j;
                    if (i >= na || j >= nb)
                        break;
                    continue;
                }
                if (!da)
                    return 1;
                if (!db)
                    return -1;
                return int(ca) - int(cb);
            }
        } else {
            // By value: the longer run is the greater number, else the first differing digit.
            int bias = 0;
            bool consumed = false;
            for (;;) {
                const bool da = i < na && isDigitUnit(pa[i].unicode());
                const bool db = j < nb && isDigitUnit(pb[j].unicode());
                if (!da && !db) {
                    if (bias != 0)
                        return bias;
                    break;
                }
                if (da != db) {
                    if (!consumed)
                        return unitDifference(pa[i].unicode(), pb[j].unicode(), fold);
                    return da ? 1 : -1;
                }
                if (bias == 0)
                    bias = int(pa[i].unicode()) - int(pb[j].unicode());
                ++i;
                ++j;
                consumed = true;
            }
        }
    }

    if (i >= na)
        return j >= nb ? 0 : -1;
    return 1;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Pairs that share a prefix and then differ in one of the ways the walk treats specially:
// a changed, inserted or removed unit, a letter of the other case, a cut.
std::vector<std::pair<QString, QString>> makePairs(const QString& alphabet, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(0, 14), pick(0, alphabet.size() - 1), edit(0, 5);
    std::vector<std::pair<QString, QString>> pairs;
    for (int n = 0; n < count; ++n) {
        QString a;
        for (int k = len(rng); k > 0; --k)
            a += alphabet[pick(rng)];
        QString b = a;
        const int edits = 1 + edit(rng) % 3;
        for (int e = 0; e < edits; ++e) {
            const int at = b.isEmpty() ? 0 : int(rng() % uint(b.size() + 1));
            switch (edit(rng)) {
            case 0: b.insert(at, alphabet[pick(rng)]); break;
            case 1:
                if (at < b.size())
                    b[at] = alphabet[pick(rng)];
                break;
            case 2: b.remove(at, 1); break;
            case 3: b.truncate(at); break;
            case 4:
                if (at < b.size())
                    b[at] = b[at].isUpper() ? b[at].toLower() : b[at].toUpper();
                break;
            default: a += alphabet[pick(rng)]; break;
            }
        }
        pairs.emplace_back(a, b);
    }
    return pairs;
}

} // namespace

TEST(KsPathicmpFastPath, AgreesWithThePlainWalk)
{
    // Separators, zeros, digits, letters of both cases, punctuation below and above the
    // digits, a non-ASCII digit, case pairs beyond ASCII and a surrogate pair's halves.
    const QString alphabet = u("//00123999aAbBkK -_.!:~\u212A\u0660\u0669\u00B5\u039C\u03BC\u00DF\u1E9E")
        + QChar(0xD801) + QChar(0xDC00) + QChar(0xD801) + QChar(0xDC28);
    // Realistic paths: long shared folders, counters, letter case of camera names.
    const QString pathAlphabet = u("/home/Pictures/2019-03 Trip/IMG_0042.JPG/dsc0010.nef");
    int checked = 0;
    for (const auto& set : {makePairs(alphabet, 200000, 1), makePairs(pathAlphabet, 100000, 2)}) {
        for (const auto& [a, b] : set) {
            for (const Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
                const int expected = sign(referencePathicmp(a, b, cs));
                ASSERT_EQ(sign(ks_pathicmp(a, b, cs)), expected)
                    << a.toStdString() << " | " << b.toStdString() << " cs " << int(cs);
                ASSERT_EQ(sign(ks_pathicmp(b, a, cs)), -expected) << b.toStdString() << " | " << a.toStdString();
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 600000);
}

TEST(KsPathicmpFastPath, DifferencesJustAfterASharedPrefix)
{
    // Hand-picked pairs whose first difference follows a shared letter, digit or separator,
    // where starting the walk late could go wrong.
    const char* const pairs[][2] = {
        {"/photos/a", "/photos/A"},
        {"/photos/x-1", "/photos/x1"},
        {"/photos/x 1", "/photos/x10"},
        {"/photos/x9", "/photos/x10"},
        {"/photos/x09", "/photos/x1"},
        {"/photos/x0", "/photos/x/"},
        {"/photos/x/", "/photos/x1"},
        {"/photos//", "/photos/0"},
        {"/photos/-", "/photos/1"},
        {"/photos/IMG_0010", "/photos/img_009"},
        {"Photo", "photo 2"},
        {"abc", "abcd"},
        {"ab1c", "AB1C"},
        {"a\u00B5b", "a\u039Cb"},
        {"a\u0661", "a2"},
        {"IMG_0001.jpg", "IMG_0001.JPG"},
        {"2019/a", "2019/A/b"},
        {"x12y", "x12Y3"},
    };
    for (const auto& p : pairs) {
        const QString a = u(p[0]), b = u(p[1]);
        for (const Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
            EXPECT_EQ(sign(ks_pathicmp(a, b, cs)), sign(referencePathicmp(a, b, cs))) << p[0] << " | " << p[1];
            EXPECT_EQ(sign(ks_pathicmp(b, a, cs)), sign(referencePathicmp(b, a, cs))) << p[1] << " | " << p[0];
        }
    }
}
