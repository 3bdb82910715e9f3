#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

#include "FrameworkLib/util/StringUtils.h"

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(KsPathicmp, OrderingTable)
{
    struct Case
    {
        QString a;
        QString b;
        int expected;
    };
    const QString one = QString(QChar(1));
    const Case cases[] = {
        {QString(), u("a"), -1},
        {QString(), u(""), 0},
        {u("a"), u(""), 1},
        {u("/"), one, -1},
        {u("500"), one, 1},
        {u("5"), one, 1},
        {u("/500"), u("/") + one, 1},
        {u("r/x4/"), u("r/x3/"), 1},
        {u("r/x001"), u("r/x002"), -1},
        {u("r/b!/"), u("r/b/"), 1},
        {u("r/b!/a"), u("r/ba/a"), -1},
        {u("xxx/a b/www1"), u("xxx/A b/www2"), -1},
        {u("xxx/aYb/www1"), u("xxx/a\u00AAb/Www1"), -1},
        {u("photo"), u("PHOTO"), 0},
        {u("File1.jpg"), u("file1.JPG"), 0},
        {u("Photo 2"), u("Photo 10"), -1},
        {u("x10"), u("x9"), 1},
        {u("a1b2"), u("a1b10"), -1},
        {u("x01"), u("x1"), -1},
        {u("x001"), u("x01"), -1},
        {u("IMG_0010"), u("IMG_009"), -1},
        {u("IMG_0010"), u("IMG_0009"), 1},
        {u("x01"), u("x012"), -1},
        {u("x012"), u("x01x"), -1},
        {u("x010"), u("x01"), 1},
        {u("x12"), u("x1x"), 1},
        {u("x0"), u("x/"), -1},
        {u("x/"), u("x1"), -1},
        {u("/5"), u("/!"), 1},
        {u("/0"), u("/!"), -1},
        {u("0"), u("!"), 1},
        {u("a//b"), u("a/b"), -1},
        {u("a"), u("a/"), -1},
        {u("a/"), u("a!"), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(ks_pathicmp(c.a, c.b)), c.expected) << qPrintable(c.a) << " vs " << qPrintable(c.b);
        EXPECT_EQ(sign(ks_pathicmp(c.b, c.a)), -c.expected) << qPrintable(c.b) << " vs " << qPrintable(c.a);
    }
}

TEST(KsPathicmp, CameraNamesSortNaturally)
{
    QStringList names = {"D1", "D1S", "D1H", "D2", "D200", "D3", "D3300", "D4", "D4S"};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return ks_pathicmp(a, b) < 0; });
    EXPECT_EQ(names, QStringList({"D1", "D1H", "D1S", "D2", "D3", "D4", "D4S", "D200", "D3300"}));
}

TEST(KsPathicmp, SharedCopiesCompareByLength)
{
    const QString a = u("some/path");
    const QString b = a;
    EXPECT_EQ(ks_pathicmp(a, b), 0);
}

TEST(KsPathicmp, CaseSensitiveFormOnlyChangesTextRuns)
{
    EXPECT_NE(ks_pathicmp(u("Photo"), u("photo"), Qt::CaseSensitive), 0);
    EXPECT_LT(ks_pathicmp(u("Photo 2"), u("Photo 10"), Qt::CaseSensitive), 0);
}

// std::sort needs a strict weak ordering: irreflexive, antisymmetric, transitive, with
// transitive equivalence. Checked exhaustively over short strings of an alphabet that
// mixes separators, zeros, digits, letters of both cases, a non-ASCII digit and letters
// whose case folding crosses that digit's code.
TEST(KsPathicmp, IsStrictWeakOrdering)
{
    const QString alphabet
        = u("/0 1 9 a A ! : k \u212A \u0660 \u0669 \u0130 \u00B5 \u039C \u03BC \u1E9E \u00DF").remove(QLatin1Char(' '));
    std::vector<QString> strings = {QString()};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(1, 4);
    std::uniform_int_distribution<int> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 400; ++n) {
        QString s;
        const int l = len(rng);
        for (int k = 0; k < l; ++k)
            s += alphabet[pick(rng)];
        strings.push_back(s);
    }
    for (QChar c : alphabet)
        strings.push_back(QString(c));
    const int n = int(strings.size());
    std::vector<int> cmp(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            cmp[size_t(i) * n + j] = sign(ks_pathicmp(strings[i], strings[j]));
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i) {
        for (int j = 0; j < n && failures < 5; ++j) {
            const int ij = cmp[size_t(i) * n + j];
            if (ij != -cmp[size_t(j) * n + i]) {
                ADD_FAILURE() << "antisymmetry " << qPrintable(strings[i]) << " " << qPrintable(strings[j]);
                ++failures;
            }
            for (int k = 0; k < n && failures < 5; ++k) {
                const int jk = cmp[size_t(j) * n + k];
                const int ik = cmp[size_t(i) * n + k];
                // a <= b and b <= c imply a <= c, with equality only when both are equal.
                if (ij <= 0 && jk <= 0 && (ik > 0 || (ik == 0 && (ij != 0 || jk != 0)))) {
                    ADD_FAILURE() << "transitivity " << strings[i].toStdString() << "|" << strings[j].toStdString()
                                  << "|" << strings[k].toStdString() << " " << ij << jk << ik;
                    ++failures;
                }
            }
        }
    }
}

TEST(KsPathcmp, BreaksCaseTiesExactly)
{
    EXPECT_NE(ks_pathcmp(u("IMG.jpg"), u("img.JPG")), 0);
    EXPECT_EQ(sign(ks_pathcmp(u("IMG.jpg"), u("img.JPG"))), -sign(ks_pathcmp(u("img.JPG"), u("IMG.jpg"))));
    EXPECT_EQ(ks_pathcmp(u("a/b"), u("a/b")), 0);
    EXPECT_LT(ks_pathcmp(u("Photo 2"), u("photo 10")), 0);
}

TEST(NormalizePathUnicode, ComposesDecomposedSpelling)
{
    const QString decomposed = u("/photos/Caf\u0065\u0301");
    const QString composed = u("/photos/Caf\u00E9");
    EXPECT_EQ(normalizePathUnicode(decomposed), composed);
    EXPECT_EQ(normalizePathUnicode(composed), composed);
}

TEST(DisplayPath, StandardFoldersAndVolumes)
{
    const QStringList folders = {u("/home/u1/Pictures"), u("/home/u1/Desktop"), u("/home/u1")};
    const QString arrow = u(" \u25B9 ");
    struct Case
    {
        QString path;
        bool pretty;
        QString expected;
    };
    const Case cases[] = {
        {u("/home/u1/Pictures/Trips/2019"), true, u("Pictures") + arrow + "Trips" + arrow + "2019"},
        {u("/home/u1/Pictures/Trips/2019"), false, u("Pictures/Trips/2019")},
        {u("/home/u1/Music"), true, u("u1") + arrow + "Music"},
        {u("/home/u1"), true, u("u1")},
        {u("/HOME/U1/pictures/x"), true, u("Pictures") + arrow + "x"},
        {u("/home/u1/Picturesque"), true, u("Picturesque")},
        {u("/media/Card/DCIM/100"), true, u("Card") + arrow + "DCIM" + arrow + "100"},
        {u("/media/Card/DCIM/100"), false, u("/Card/DCIM/100")},
        {u("/Media/Card"), true, u("Media") + arrow + "Card"},
        {u("/srv/Photos"), true, u("srv") + arrow + "Photos"},
        {u("/srv/Photos"), false, u("/srv/Photos")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayPathWithFolders(c.path, c.pretty, folders), c.expected) << qPrintable(c.path);
}

TEST(MountedVolumes, LeavesPseudoFileSystemsOut)
{
    const auto volumes = mountedVolumes();
    for (const MountedVolume& v : volumes) {
        EXPECT_NE(v.storageInfo.fileSystemType(), QByteArray("proc"));
        EXPECT_NE(v.storageInfo.fileSystemType(), QByteArray("sysfs"));
        EXPECT_EQ(v.rootPath, normalizePathUnicode(v.storageInfo.rootPath()));
    }
}
