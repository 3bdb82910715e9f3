#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

#include "FrameworkLib/lensprofiles/LensNameParser.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

namespace {

struct Case
{
    QString name;
    double minf, maxf, mina;
    int rule;
};

} // namespace

TEST(LensNameParser, ReadsTheNamesOfEveryRule)
{
    const QString vivitar = QString("Vivitar Series 1 70-210mm 1:3.5 SN 22") + QChar(0xe9) + QChar(0xff) + QChar(0x80);
    const Case cases[] = {
        {"Nikon AF-S DX Zoom-Nikkor 18-55mm f/3.5-5.6G ED", 18, 55, 3.5, 1},
        {"35mm f/1.7", 35, 35, 1.7, 1},
        {"Minolta MD 35mm 1/2.8", 35, 35, 2.8, 1},
        {"Canon Lens FL 135mm F3.5", 135, 135, 3.5, 1},
        {vivitar, 70, 210, 3.5, 1},
        {"D-Xenon 1:4-5.6 50-200mm AL", 50, 200, 4, 2},
        {"Ricoh XR Rikenon 1:1.4 50mm", 50, 50, 1.4, 2},
        {"MC Soligor C/D Wide-Auto 1:2.8 f=24mm", 24, 24, 2.8, 2},
        {"Carl Zeiss Jena 1Q Biotar 1:2 f=58mm T", 58, 58, 2, 2},
        {"Carl Zeiss Distagon T* 2,8/21 ZF.2", 21, 21, 2.8, 3},
        {"MC Variozenitar-K 2.8-3.5/25-45", 25, 45, 2.8, 3},
        {"XC16-50mmF3.5-5.6 OIS", 16, 50, 3.5, 4},
        {"XF18mmF2 R", 18, 18, 2, 4},
        {"Samyang 35mm T1.5 Cine Lens", 35, 35, 1.5, 4},
        {"Schneider 28mm Digitar f/2.8", 28, 28, 2.8, 4},
        {"OLYMPUS M.12-50mm F3.5-6.3", 12, 50, 3.5, 4},
        {"Canon EF 70-200mm f/4L IS USM", 70, 200, 4, 1},
        {"Sigma 70-300mm f/4-5.6 DG Macro", 70, 300, 4, 1},
        {"Tokina 500mm f/8 RMC Spiegelobjektiv", 500, 500, 8, 1},
        {"XF35mmF1.4 R", 35, 35, 1.4, 4},
        {"XF55-200mmF3.5-4.8 R LM OIS", 55, 200, 3.5, 4},
        {"Helios 58 f/2", 58, 58, 2, 1},
        {"XF16mmF1.4 R WR T2", 16, 16, 2, 4},
        {"Nikon 50mm f/1.8.", 50, 50, 0, 1},
    };
    const LensNameParser& parser = LensNameParser::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        double minf = -1, maxf = -1, mina = -1;
        ASSERT_TRUE(parser.parse(c.name, minf, maxf, mina));
        EXPECT_DOUBLE_EQ(minf, c.minf);
        EXPECT_DOUBLE_EQ(maxf, c.maxf);
        EXPECT_DOUBLE_EQ(mina, c.mina);
        EXPECT_EQ(parser.ruleFor(c.name), c.rule);
    }
    for (const QString& name : {QString(), QString("Nikkor 50mm"), QString("1:2.8 50mm")}) {
        double minf = -1, maxf = -2, mina = -3;
        EXPECT_FALSE(parser.parse(name, minf, maxf, mina)) << name.toStdString();
        EXPECT_EQ(minf, -1);
        EXPECT_EQ(maxf, -2);
        EXPECT_EQ(mina, -3);
    }
}

TEST(LensNameParser, LongBlankRunsReadAsTheirCollapsedForm)
{
    // Uncollapsed, such runs make the engine backtrack for seconds or give up at its match
    // limit, and a rule that gave up must not hand the name on to the next rule.
    const LensNameParser& parser = LensNameParser::instance();
    const QString blanks(4096, QLatin1Char(' '));
    double minf = 0, maxf = 0, mina = 0;
    ASSERT_TRUE(parser.parse("70-200mm" + blanks + "f/4 t2", minf, maxf, mina));
    EXPECT_EQ(parser.ruleFor("70-200mm" + blanks + "f/4 t2"), 1);
    EXPECT_EQ(minf, 70);
    EXPECT_EQ(maxf, 200);
    EXPECT_EQ(mina, 4);
    for (const QString& name : {"1" + blanks + "x", QString(4096, QLatin1Char('1')) + "x"})
        EXPECT_FALSE(parser.parse(name, minf, maxf, mina));
    EXPECT_FALSE(parser.parse(QString("1mm ").repeated(1024) + "f/2", minf, maxf, mina)); // cut before the aperture
    // A line feed inside a run still stops rule 4's ".*"; long names are cut.
    EXPECT_EQ(LensNameParser::normalized("A  \t\n  b\t\tc"), QString("a\nb\tc"));
    EXPECT_EQ(LensNameParser::normalized(QString(300, 'x')).size(), LensNameParser::kMaxNameLength);
    EXPECT_FALSE(parser.parse(QString(300, 'x') + " 35mm f/2", minf, maxf, mina));
    EXPECT_TRUE(parser.parse(QString(200, 'x') + blanks + " 35mm f/2", minf, maxf, mina));
}

TEST(LensNameParser, CorpusNamesParseTheSameWithBlankRuns)
{
    const QDir dir("/usr/share/lensfun/version_1");
    const QStringList files = dir.entryList({"*.xml"}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no lensfun data (install liblensfun-data-v1)";
    QRandomGenerator random(61);
    const LensNameParser& parser = LensNameParser::instance();
    int names = 0;
    for (const QString& file : files) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        XML::LensDatabase db;
        XmlParseErrors errors;
        ASSERT_TRUE(XML::readLensDatabaseDocument(f.readAll(), db, errors));
        for (const auto& lens : db.lensProfiles) {
            QString spaced;
            for (const QChar c : lens->model) {
                spaced.append(c);
                if (c == QLatin1Char(' '))
                    spaced.append(QString(int(random.bounded(6)), QLatin1Char(' ')));
            }
            double a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1};
            const bool plain = parser.parse(lens->model, a[0], a[1], a[2]);
            EXPECT_EQ(parser.parse(spaced, b[0], b[1], b[2]), plain) << lens->model.toStdString();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(a[i], b[i]) << lens->model.toStdString();
            ++names;
        }
    }
    EXPECT_GT(names, 1000);
}
