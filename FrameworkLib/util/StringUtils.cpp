#include "FrameworkLib/util/StringUtils.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

#include "platform/files/Volumes.h"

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

// Length of the common prefix of a and b (n units at most): equal units, and with fold
// also ASCII letters that differ only in case. Whole 4-unit words are compared while they
// are equal, which is most of the shared folder part of two paths.
int commonPrefix(const QChar* a, const QChar* b, int n, bool fold)
{
    int k = 0;
    for (;;) {
        for (; k + 4 <= n; k += 4) {
            quint64 wa, wb;
            std::memcpy(&wa, a + k, sizeof wa);
            std::memcpy(&wb, b + k, sizeof wb);
            if (wa != wb)
                break;
        }
        while (k < n && a[k] == b[k])
            ++k;
        if (k == n || !fold)
            return k;
        const ushort ca = a[k].unicode();
        const ushort cb = b[k].unicode();
        if (ca >= 0x80 || cb >= 0x80 || foldUnit(ca) != foldUnit(cb))
            return k;
        ++k;
    }
}

inline bool isAsciiTextUnit(ushort c)
{
    return c < 0x80 && isTextUnit(c);
}

// The natural comparison from position start of both texts. start is 0 or just after an
// ASCII text character of a prefix that both texts share (see ks_pathicmp).
int compareFrom(const QChar* pa, int na, const QChar* pb, int nb, int start, bool fold)
{
    if (start == 0 && na > 0 && nb > 0) {
        const bool da = isDigitUnit(pa[0].unicode());
        const bool db = isDigitUnit(pb[0].unicode());
        if (da != db)
            return unitDifference(pa[0].unicode(), pb[0].unicode(), fold);
    }

    int i = start;
    int j = start;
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

} // namespace

int ks_pathicmp(const QString& a, const QString& b, Qt::CaseSensitivity cs)
{
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const int na = a.size();
    const int nb = b.size();
    if (pa == pb)
        return na - nb;
    const bool fold = cs == Qt::CaseInsensitive;

    // Paths in one list mostly share a long folder prefix. Every unit of that prefix
    // compares equal, so the comparison can start late: just after the prefix's last
    // ASCII text character, where the full walk is inside a text run of both texts and
    // comparing that run from there decides as comparing it from its start does. Digits,
    // separators and other characters are walked again, since how they compare depends on
    // what comes before them.
    int start = commonPrefix(pa, pb, std::min(na, nb), fold);
    while (start > 0 && !isAsciiTextUnit(pa[start - 1].unicode()))
        --start;
    return compareFrom(pa, na, pb, nb, start, fold);
}

int ks_pathcmp(const QString& a, const QString& b)
{
    if (const int r = ks_pathicmp(a, b, Qt::CaseInsensitive))
        return r;
    return QString::compare(a, b, Qt::CaseSensitive);
}

QString normalizePathUnicode(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C, QChar::currentUnicodeVersion());
}

MountedVolume::MountedVolume()
    : rootPath(normalizePathUnicode(storageInfo.rootPath())),
      displayName(normalizePathUnicode(storageInfo.displayName()))
{}

MountedVolume::MountedVolume(const QStorageInfo& info)
    : storageInfo(info), rootPath(normalizePathUnicode(info.rootPath())),
      displayName(normalizePathUnicode(info.displayName()))
{}

QList<MountedVolume> mountedVolumes()
{
    QList<MountedVolume> volumes;
    const auto infos = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& info : infos) {
        if (platform::files::isPseudoFileSystem(info.fileSystemType(), info.rootPath()))
            continue;
        volumes.append(MountedVolume(info));
    }
    return volumes;
}

QStringList standardDisplayFolders()
{
    QStringList folders;
    const QStandardPaths::StandardLocation kinds[]
        = {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation,
           QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation};
    for (const auto kind : kinds) {
        const QStringList paths = QStandardPaths::standardLocations(kind);
        for (const QString& p : paths)
            folders.append(QDir(p).absolutePath());
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& x, const QString& y) { return x.size() > y.size(); });
    return folders;
}

QString displayPathWithFolders(const QString& path, bool pretty, const QStringList& standardFolders)
{
    static const QString arrow = QStringLiteral(" \u25B9 ");
    QString r = path;
    for (const QString& folder : standardFolders) {
        if (folder.isEmpty() || !path.startsWith(folder, Qt::CaseInsensitive))
            continue;
        r.replace(folder, folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1), Qt::CaseInsensitive);
        if (pretty)
            r.replace(QLatin1Char('/'), arrow);
        return r;
    }
    // Removable media are mounted under a few fixed roots; the volume's name then leads.
    const QStringList roots = platform::files::removableMountRoots();
    for (const QString& root : roots) {
        if (r.startsWith(root + QLatin1Char('/'))) {
            r.remove(0, root.size());
            break;
        }
    }
    if (pretty) {
        if (r.startsWith(QLatin1Char('/')))
            r.remove(0, 1);
        r.replace(QLatin1Char('/'), arrow);
    }
    return r;
}

QString displayPath(const QString& path, bool pretty)
{
    // Filled once on the interface thread, which is the only caller.
    static QStringList folders;
    if (folders.isEmpty())
        folders = standardDisplayFolders();
    return displayPathWithFolders(path, pretty, folders);
}
