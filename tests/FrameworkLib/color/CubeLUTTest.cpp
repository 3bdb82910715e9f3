#include <cmath>
#include <cstring>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "FrameworkLib/color/CubeLUT.h"
#include "common/TestUtils.h"

namespace {

using testutils::TempDir;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 2-point lattice whose entry (r, g, b) is (r, g, b) scaled by 0.5 plus an offset per axis.
CubeLUT smallLattice()
{
    CubeLUT lut(3, 2, 0, 0, 0, 1, 1, 1);
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                float* e = &lut.table[size_t(3 * (r + 2 * (g + 2 * b)))];
                e[0] = 0.5f * float(r);
                e[1] = 0.25f * float(g) + 0.125f;
                e[2] = float(b);
            }
    return lut;
}

QByteArray latticeText(int n, const QByteArray& header, bool finalLineEnd = true, int missing = 0)
{
    QByteArray text = header;
    const int lines = n * n * n - missing;
    for (int i = 0; i < lines; ++i) {
        text += "0.1 0.2 0.3";
        if (i + 1 < lines || finalLineEnd)
            text += '\n';
    }
    return text;
}

int readText(const TempDir& dir, const QByteArray& text, CubeLUT* into = nullptr)
{
    CubeLUT local;
    CubeLUT& lut = into ? *into : local;
    return lut.readCube(dir.writeFile(QStringLiteral("t.cube"), text));
}

} // namespace

TEST(CubeLUT, TextReadStates)
{
    const TempDir dir;
    const QByteArray size2 = "LUT_3D_SIZE 2\n";
    struct Case
    {
        const char* what;
        QByteArray text;
        int state;
    };
    const Case cases[] = {
        {"plain lattice", latticeText(2, size2), CubeLUT::OK},
        {"carriage returns only", latticeText(2, size2).replace('\n', '\r'), CubeLUT::OK},
        {"carriage return and line feed", latticeText(2, size2).replace("\n", "\r\n"), CubeLUT::OK},
        {"no line end in 252 characters", QByteArray(260, ' ') + "\n" + latticeText(2, size2),
         CubeLUT::NoLineSeparator},
        {"one line without line end", "LUT_3D_SIZE 2", CubeLUT::NoLineSeparator},
        {"3-D size 1", latticeText(2, "LUT_3D_SIZE 1\n"), CubeLUT::InvalidSize},
        {"3-D size 257", latticeText(2, "LUT_3D_SIZE 257\n"), CubeLUT::InvalidSize},
        {"size not a number", latticeText(2, "LUT_3D_SIZE two\n"), CubeLUT::InvalidSize},
        {"1-D size 65537", "LUT_1D_SIZE 65537\n0 0 0\n", CubeLUT::InvalidSize},
        {"no size keyword", "TITLE \"x\"\n0 0 0\n", CubeLUT::InvalidSize},
        {"domain min above default max", latticeText(2, "DOMAIN_MIN 0 0 1\n" + size2), CubeLUT::InvalidDomain},
        {"domain min with two numbers", latticeText(2, "DOMAIN_MIN 0 0\n" + size2), CubeLUT::FileReadFailed},
        {"two titles", latticeText(2, "TITLE \"a\"\nTITLE \"b\"\n" + size2), CubeLUT::BadKeyword},
        {"two sizes", latticeText(2, size2 + size2), CubeLUT::BadKeyword},
        {"both size kinds", latticeText(2, "LUT_1D_SIZE 8\n" + size2), CubeLUT::BadKeyword},
        {"keyword in lower case", latticeText(2, "lut_3d_size 2\n"), CubeLUT::BadKeyword},
        {"foreign keyword", latticeText(2, "LUT_3D_INPUT_RANGE 0 1\n" + size2), CubeLUT::BadKeyword},
        {"byte-order mark", latticeText(2, "\xEF\xBB\xBF# c\n" + size2), CubeLUT::BadKeyword},
        {"unquoted title", latticeText(2, "TITLE abc\n" + size2), CubeLUT::UnquotedTitle},
        {"title keyword alone", latticeText(2, "TITLE\n" + size2), CubeLUT::UnquotedTitle},
        {"nothing after the opening quote", latticeText(2, "TITLE \"\n" + size2), CubeLUT::FileReadFailed},
        {"one line short, no final line end", latticeText(2, size2, false, 1), CubeLUT::UnexpectedEnd},
        {"one line short, final line end", latticeText(2, size2, true, 1), CubeLUT::FileReadFailed},
        {"header only, no final line end", "LUT_3D_SIZE 2", CubeLUT::NoLineSeparator},
        {"header only, final line end", size2, CubeLUT::FileReadFailed},
        {"bad last entry", latticeText(2, size2, true, 1) + "0.1 x 0.3\n", CubeLUT::BadTableRow},
        {"bad entry then end", size2 + "0.1 x 0.3\n", CubeLUT::FileReadFailed},
        {"extra lines after the table", latticeText(2, size2) + "garbage\n", CubeLUT::OK},
        {"1-D", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", CubeLUT::OK},
        // The file cannot hold the lattice: it fails as short, without allocating it.
        {"huge size in a small file", "LUT_3D_SIZE 256\n0 0 0\n1 1 1\n", CubeLUT::FileReadFailed},
    };
    for (const Case& c : cases) {
        CubeLUT lut;
        EXPECT_EQ(readText(dir, c.text, &lut), c.state) << c.what;
        EXPECT_EQ(int(lut.getState()), c.state) << c.what;
    }
    CubeLUT huge;
    readText(dir, "LUT_3D_SIZE 256\n0 0 0\n1 1 1\n", &huge);
    EXPECT_EQ(huge.table, nullptr);
}

TEST(CubeLUT, TextReadContent)
{
    const TempDir dir;
    const QByteArray text = "# first\nTITLE \"My LUT\" ignored\nDOMAIN_MIN -1 0 0.5\n\nLUT_3D_SIZE 2\n"
                            "0 0 0\n# between\n\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1 extra\n";
    CubeLUT lut;
    ASSERT_EQ(readText(dir, text, &lut), CubeLUT::OK);
    EXPECT_EQ(lut.title, QByteArray("My LUT"));
    EXPECT_EQ(lut.comments, (QList<QByteArray>{"# first", "# between"}));
    EXPECT_EQ(*lut.domainMin, (CubeLUT::Triple{-1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(*lut.domainMax, (CubeLUT::Triple{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(lut.getType(), 3);
    EXPECT_EQ(lut.getSize(), 2u);
    // Red fastest: entry (r, g, b) holds (r, g, b).
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                const float* e = &lut.table[size_t(3 * (r + 2 * (g + 2 * b)))];
                EXPECT_EQ(e[0], float(r));
                EXPECT_EQ(e[1], float(g));
                EXPECT_EQ(e[2], float(b));
            }

    CubeLUT empty;
    ASSERT_EQ(readText(dir, latticeText(2, "TITLE \"\"\nLUT_3D_SIZE 2\n"), &empty), CubeLUT::OK);
    EXPECT_TRUE(empty.title.isEmpty());

    CubeLUT largest1D;
    QByteArray curve = "LUT_1D_SIZE 65536\n";
    for (int i = 0; i < 65536; ++i)
        curve += "1 2 3\n";
    EXPECT_EQ(readText(dir, curve, &largest1D), CubeLUT::OK);

    CubeLUT failed;
    ASSERT_EQ(readText(dir, latticeText(2, "LUT_3D_SIZE 2\n", true, 1), &failed), CubeLUT::FileReadFailed);
    EXPECT_EQ(failed.getType(), 0);
    EXPECT_EQ(failed.getSize(), 0u);
    CubeLUT missing;
    EXPECT_EQ(missing.readCube(dir.filePath(QStringLiteral("absent.cube"))), CubeLUT::FileReadFailed);
}

TEST(CubeLUT, WriteCubeText)
{
    const TempDir dir;
    CubeLUT lut = smallLattice();
    lut.table[0] = 0.00001f;
    lut.table[1] = 0.00392157f;
    lut.title = "Warm";
    const QString path = dir.filePath(QStringLiteral("w.cube"));
    ASSERT_EQ(lut.writeCube(path), CubeLUT::OK);
    EXPECT_EQ(readAll(path),
              QByteArray("TITLE \"Warm\"\n# Created by CubeLUT\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n"
                         "1e-05 0.00392157 0\n0.5 0.125 0\n\n0 0.375 0\n0.5 0.375 0\n\n"
                         "0 0.125 1\n0.5 0.125 1\n\n0 0.375 1\n0.5 0.375 1\n\n"));

    CubeLUT back;
    ASSERT_EQ(back.readCube(path), CubeLUT::OK);
    EXPECT_TRUE(back == lut);
    EXPECT_EQ(back.title, QByteArray("Warm"));

    // Refusals are decided before anything is created.
    CubeLUT notLoaded;
    notLoaded.setDomainMin(0, 0, 0);
    notLoaded.setDomainMax(1, 1, 1);
    EXPECT_EQ(notLoaded.writeCube(dir.filePath(QStringLiteral("n.cube"))), CubeLUT::NotLoaded);
    CubeLUT reversed = smallLattice();
    reversed.setDomainMax(1, 0, 1);
    EXPECT_EQ(reversed.writeCube(dir.filePath(QStringLiteral("r.cube"))), CubeLUT::InvalidDomain);
    EXPECT_EQ(reversed.writeAnnotatedCube(dir.filePath(QStringLiteral("r2.cube"))), CubeLUT::InvalidDomain);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("n.cube"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("r.cube"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("r2.cube"))));
    EXPECT_EQ(lut.writeCube(dir.filePath(QStringLiteral("no/such/folder.cube"))), CubeLUT::FileWriteFailed);
    EXPECT_EQ(lut.writeAnnotatedCube(dir.filePath(QStringLiteral("no/such/folder.cube"))), CubeLUT::FileWriteFailed);
}

TEST(CubeLUT, WriteAnnotatedCube)
{
    const TempDir dir;
    CubeLUT lut(1, 2, 0, 0, 0, 1, 1, 1);
    const float values[] = {0, 0.5f, 1, 1, 0.25f, -0.125f};
    std::memcpy(lut.table.get(), values, sizeof values);
    lut.branded = true;
    lut.colorSpace = kColorSpaceAdobeRGB;
    const QString path = dir.filePath(QStringLiteral("a.cube"));
    ASSERT_EQ(lut.writeAnnotatedCube(path), CubeLUT::OK);
    EXPECT_EQ(lut.title, QByteArray("Example LUT"));
    EXPECT_EQ(readAll(path),
              QByteArray("#  Strovan Software\n#\nTITLE \"Example LUT   Strovan Software\"\n#COLOR_SPACE AdobeRGB\n#\n"
                         "DOMAIN_MIN 0.00000 0.00000 0.00000\nDOMAIN_MAX 1.00000 1.00000 1.00000\n#\nLUT_1D_SIZE 2\n#\n"
                         "0.00000 0.50000 1.00000\n1.00000 0.25000 -0.12500\n"));
    CubeLUT back;
    ASSERT_EQ(back.readCube(path), CubeLUT::OK);
    EXPECT_EQ(back.colorSpaceFromComments(), kColorSpaceAdobeRGB);
    EXPECT_TRUE(back == lut);
}

TEST(CubeLUT, ColorSpaceFromCommentsAndAccessors)
{
    struct Case
    {
        QList<QByteArray> comments;
        ColorSpaceCode expected;
    };
    const Case cases[] = {
        {{}, kColorSpaceSRGB},
        {{"#COLOR_SPACE ProPhotoRGB"}, kColorSpaceProPhoto},
        {{"# nothing here", "# Created by: Adobe Photoshop Export Color Lookup Plugin", "#COLOR_SPACE sRGB"},
         kColorSpaceAdobeRGB},
        {{"#  COLOR_SPACE WideGamutRGB"}, kColorSpaceWideGamutRGB},
        {{"#color_space adobergb"}, kColorSpaceSRGB},
    };
    for (const Case& c : cases) {
        CubeLUT lut;
        lut.comments = c.comments;
        EXPECT_EQ(lut.colorSpaceFromComments(), c.expected) << c.comments.value(0).constData();
    }

    CubeLUT lut;
    lut.setType(1);
    EXPECT_EQ(lut.maxSize(), 65536u);
    lut.setType(3);
    EXPECT_EQ(lut.maxSize(), 256u);
    lut.setType(0);
    EXPECT_EQ(lut.maxSize(), 256u);
    EXPECT_FALSE(lut.setTitle("x"));
    EXPECT_TRUE(lut.setTitle("xy"));
    EXPECT_EQ(lut.title, QByteArray("xy"));
}

TEST(CubeLUT, BinaryBytesOfSmallLattice)
{
    const TempDir dir;
    CubeLUT lut = smallLattice();
    lut.title = "T";
    lut.comments = {"#c", ""};
    lut.branded = true;
    const QString path = dir.filePath(QStringLiteral("l.cubebin"));
    ASSERT_EQ(lut.writeBinary(path), CubeLUT::OK);

    // The header is what Qt's data stream writes with its default settings; the table follows raw.
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << QStringLiteral("T") << qint32(2) << QStringLiteral("#c") << QString(QLatin1String(""));
        for (double v : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
            out << v;
        out << qint32(3) << qint32(2) << true << qint32(24);
    }
    expected.append(reinterpret_cast<const char*>(lut.table.get()), 24 * 4);
    EXPECT_EQ(readAll(path).toHex(), expected.toHex());

    CubeLUT back;
    ASSERT_EQ(back.readBinary(path), CubeLUT::OK);
    EXPECT_TRUE(back == lut);
    EXPECT_EQ(back.title, QByteArray("T"));
    EXPECT_EQ(back.comments, lut.comments);
    EXPECT_EQ(*back.domainMax, *lut.domainMax);
    EXPECT_TRUE(back.branded);

    // Cut anywhere before the end of the table.
    const QByteArray bytes = readAll(path);
    for (int n = 0; n < bytes.size(); ++n) {
        CubeLUT cut;
        EXPECT_EQ(cut.readBinary(dir.writeFile(QStringLiteral("cut.cubebin"), bytes.left(n))), CubeLUT::FileReadFailed)
            << n;
    }
}

TEST(CubeLUT, BinaryReadStates)
{
    const TempDir dir;
    auto header = [](double minR, qint32 kind, qint32 size, qint32 count, qint32 comments = 0) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QString() << comments;
        for (double v : {minR, 0.0, 0.0, 1.0, 1.0, 1.0})
            out << v;
        out << kind << size << false << count;
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int state;
    };
    const Case cases[] = {
        {"reversed bounds before a bad kind", header(2.0, 2, 2, 24), CubeLUT::InvalidDomain},
        {"kind 2", header(0.0, 2, 2, 24), CubeLUT::FileReadFailed},
        {"3-D size 257", header(0.0, 3, 257, 257 * 257 * 257 * 3), CubeLUT::InvalidSize},
        {"1-D size 65537", header(0.0, 1, 65537, 65537 * 3), CubeLUT::InvalidSize},
        {"3-D size 1", header(0.0, 3, 1, 3) + QByteArray(12, 0), CubeLUT::InvalidSize},
        {"1-D size 0", header(0.0, 1, 0, 0), CubeLUT::InvalidSize},
        {"negative size", header(0.0, 3, -2, 24), CubeLUT::InvalidSize},
        {"value count off by three", header(0.0, 3, 2, 21) + QByteArray(84, 0), CubeLUT::FileReadFailed},
        // Sizes that the file cannot hold are refused without allocating the table.
        {"largest lattice, no table", header(0.0, 3, 256, 256 * 256 * 256 * 3), CubeLUT::FileReadFailed},
        {"negative comment count", header(0.0, 3, 2, 24, -1), CubeLUT::FileReadFailed},
        {"1-D size 2", header(0.0, 1, 2, 6) + QByteArray(24, 0), CubeLUT::OK},
    };
    for (const Case& c : cases) {
        CubeLUT lut;
        EXPECT_EQ(lut.readBinary(dir.writeFile(QStringLiteral("b.cubebin"), c.bytes)), c.state) << c.what;
    }

    CubeLUT notLoaded;
    notLoaded.setDomainMin(0, 0, 0);
    notLoaded.setDomainMax(1, 1, 1);
    EXPECT_EQ(notLoaded.writeBinary(dir.filePath(QStringLiteral("n.cubebin"))), CubeLUT::NotLoaded);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("n.cubebin"))));
    EXPECT_EQ(smallLattice().writeBinary(dir.filePath(QStringLiteral("no/such/l.cubebin"))), CubeLUT::FileWriteFailed);
}

TEST(CubeLUT, EqualityComparesTablesOnly)
{
    CubeLUT a = smallLattice();
    CubeLUT b = smallLattice();
    b.title = "other";
    b.setDomainMin(-1, -1, -1);
    EXPECT_TRUE(a == b);
    b.table[0] = -0.0f;
    EXPECT_TRUE(a == b);
    b.table[5] = std::nanf("");
    EXPECT_FALSE(a == b);
    CubeLUT none1, none2;
    EXPECT_FALSE(none1 == none2);
}
