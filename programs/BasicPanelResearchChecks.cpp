// The basic panel's research checks, run with --gtest: they write ramps, profiles and
// histograms below the research folders (a temporary folder, $STROVAN_RESEARCH_DIR when set)
// for a person to plot, and assert what the files must hold: ramps that read back
// unchanged and never fall, one profile line per column, levels in order.
#include "GenFilter/filters/BasicPanelResearch.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kslib/KSImageBuffer.h"

namespace {

// $STROVAN_RESEARCH_DIR keeps the files for a person to look at; otherwise they go to a
// temporary folder of this run, removed when the program ends, so that two runs never share
// their files.
const research::Folders& folders()
{
    static QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/strovan5-research-XXXXXX"));
    static const research::Folders f = qEnvironmentVariableIsEmpty("STROVAN_RESEARCH_DIR")
        ? research::foldersUnder(scratch.path())
        : research::defaultFolders();
    return f;
}

void report(const QStringList& failures)
{
    for (const QString& expression : failures)
        ADD_FAILURE() << expression.toStdString();
}

uint16_t at(const KSImageBuffer& image, int x, int y, int c)
{
    return *reinterpret_cast<const uint16_t*>(image.SampleAddress(x, y, c));
}

// The written ramp reads back as the ramp that was filled, and no row falls left to right.
void expectRampFile(const QString& path, bool marked, float scale, float offset)
{
    int code = 50;
    const auto read = research::readResearchImage(path, &code);
    ASSERT_NE(read, nullptr) << path.toStdString();
    auto expected = research::makeRampImage(read->bounds.right, read->bounds.bottom);
    research::fillRampImage(*expected, marked, scale, offset);
    for (int y = 0; y < read->bounds.bottom; ++y) {
        for (int x = 0; x < read->bounds.right; ++x) {
            ASSERT_EQ(at(*read, x, y, 1), at(*expected, x, y, 1)) << path.toStdString() << " " << x << "," << y;
            if (x > 0) {
                ASSERT_GE(at(*read, x, y, 0), at(*read, x - 1, y, 0)) << path.toStdString();
            }
        }
    }
}

} // namespace

TEST(BasicPanelResearch, ConvertDNGToRamp)
{
    const research::Folders& f = folders();
    report(research::convertDngFolderToRamps(f));
    // Every ramp DNG written holds the same row everywhere, and the row never falls.
    for (const QString& entry : QDir(f.dng).entryList({QStringLiteral("*.dng")}, QDir::Files)) {
        const QString out = research::derivedPath(f.output + entry, QStringLiteral("_ramp.dng"));
        std::vector<uint16_t> plane;
        int w = 0, h = 0;
        if (!QFileInfo::exists(out) || !research::readDngRawPlane(out, plane, w, h))
            continue;
        for (int i = 1; i < w * h; ++i) {
            ASSERT_EQ(plane[size_t(i)], plane[size_t(i % w)]) << out.toStdString();
            if (i % w) {
                ASSERT_GE(plane[size_t(i)], plane[size_t(i - 1)]) << out.toStdString();
            }
        }
    }
}

TEST(BasicPanelResearch, GenerateRamp)
{
    report(research::generateRamp(folders()));
    expectRampFile(folders().ramp + QStringLiteral("edge_ramp5_noclip.tif"), true, 5.0f, 0.0f);
}

TEST(BasicPanelResearch, GenerateAllRamps)
{
    report(research::generateAllRamps(folders()));
    for (const research::RampSpec& s : research::allRampSpecs())
        expectRampFile(folders().ramp + QString::fromLatin1(s.fileName), s.markMiddleRow, s.scale, s.offset);
}

TEST(BasicPanelResearch, GenerateOscillatingRamp)
{
    report(research::generateOscillatingRamp(folders()));
    int code = 50;
    const auto read = research::readResearchImage(folders().ramp + QStringLiteral("oscillate.tif"), &code);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(at(*read, 1, 50, 0), 2621);
    EXPECT_EQ(at(*read, 509, 50, 0), 35260);
    EXPECT_EQ(at(*read, 1023, 50, 2), 62914);
}

TEST(BasicPanelResearch, PlotAmplitude)
{
    report(research::generateOscillatingRamp(folders()));
    report(research::plotAmplitude(folders()));
    const auto series = research::readSeries(folders().ramp + QStringLiteral("oscillate_amplitude.txt"));
    ASSERT_EQ(series.size(), 256u);
    EXPECT_DOUBLE_EQ(series[0].second, 1310.5);
    EXPECT_DOUBLE_EQ(series[100].second, 2621.0);
    EXPECT_DOUBLE_EQ(series[255].second, 1310.5);
}

TEST(BasicPanelResearch, PlotMiddleRow)
{
    report(research::plotMiddleRow(folders()));
    // One line per column for every image the output folder holds.
    const QString folder = folders().output;
    for (const QString& entry : QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files)) {
        int code = 50;
        const auto image = research::readResearchImage(folder + entry, &code);
        if (!image)
            continue;
        const auto series = research::readSeries(research::derivedPath(folder + entry, QStringLiteral("_mid1.txt")));
        EXPECT_EQ(int(series.size()), image->bounds.right - image->bounds.left) << entry.toStdString();
    }
}

TEST(BasicPanelResearch, CumulativeHistogram)
{
    report(research::cumulativeHistogram(folders()));
}

TEST(BasicPanelResearch, RawMosaicHistogram)
{
    report(research::rawMosaicHistogram(folders()));
}

TEST(BasicPanelResearch, ABCHistogram)
{
    report(research::abcHistogram(folders()));
}

TEST(BasicPanelResearch, UnclippedChannelHistogram)
{
    report(research::unclippedChannelHistogram(folders()));
}

TEST(BasicPanelResearch, UnclippedRGBPlotMiddleRow)
{
    report(research::unclippedRgbPlotMiddleRow(folders()));
    // A developed ramp rises along its middle row and stays within 0..1.
    const QString folder = folders().dngRamp;
    for (const QString& entry : QDir(folder).entryList({QStringLiteral("*_mid1.txt")}, QDir::Files)) {
        const auto mid = research::readSeries(folder + entry);
        for (size_t i = 1; i < mid.size(); ++i) {
            EXPECT_GE(mid[i].second, mid[i - 1].second) << entry.toStdString() << " at " << i;
            EXPECT_LE(mid[i].second, 1.0 + 1e-5) << entry.toStdString();
        }
    }
}

namespace {

// Writes one sampled curve and reads it back: the expected number of lines, x in steps of
// 0.01 from 0, and y never falling.
std::vector<std::pair<double, double>> curveFile(const char* check, const char* file, size_t lines)
{
    report(research::curveCheck(folders(), QString::fromLatin1(check)));
    const auto series = research::readSeries(research::curveFolder(folders()) + QString::fromLatin1(file));
    EXPECT_EQ(series.size(), lines) << check;
    for (size_t i = 1; i < series.size(); ++i) {
        EXPECT_NEAR(series[i].first, double(i) / 100.0, 1e-5) << check;
        EXPECT_GE(series[i].second, series[i - 1].second - 1e-6) << check << " at " << i;
    }
    return series;
}

} // namespace

TEST(BasicPanelResearch, DngSpline)
{
    const auto s = curveFile("DngSpline", "spline.txt", 201);
    ASSERT_EQ(s.size(), 201u);
    EXPECT_NEAR(s[40].second, 0.6, 1e-6);
    EXPECT_NEAR(s[100].second, 1.0, 1e-6);
    EXPECT_NEAR(s[200].second, 1.0, 1e-6); // flat past the last point
}

TEST(BasicPanelResearch, DngExposureTone)
{
    curveFile("DngExposureTone", "tone.txt", 201);
}

TEST(BasicPanelResearch, ACR3)
{
    const auto s = curveFile("ACR3", "acr3.txt", 201);
    ASSERT_EQ(s.size(), 201u);
    EXPECT_NEAR(s[0].second, 0.0, 1e-6);
    EXPECT_NEAR(s[100].second, 1.0, 1e-5);
}

TEST(BasicPanelResearch, ExpoRamp)
{
    const auto s = curveFile("ExpoRamp", "ramp.txt", 101);
    ASSERT_EQ(s.size(), 101u);
    EXPECT_NEAR(s[100].second, 1.0, 1e-6);
}

TEST(BasicPanelResearch, SoftClip)
{
    const auto s = curveFile("SoftClip", "softclip.txt", 211);
    for (const auto& p : s) {
        EXPECT_LE(p.second, p.first + 1e-5);
        EXPECT_LE(p.second, (p.first + 9.0) / 11.0 + 1e-5); // the line that reaches 1 at x = 2
    }
    ASSERT_EQ(s.size(), 211u);
    EXPECT_NEAR(s[50].second, 0.5, 1e-6); // far below the knee: y = x
    EXPECT_NEAR(s[90].second, 0.875, 1e-5); // at the knee: 0.9 less the rounding of the corner
    EXPECT_NEAR(s[200].second, 1.0, 1e-5);
}

namespace {

// Every run left one plot in the output folder: one line per column of the 256-wide ramp,
// x counting from 0, values within 0..1, and a middle row that never falls, since each tone
// control maps the plain 0..1 ramp of that row through a rising curve.
void expectRisingPlots(const std::vector<research::RampAdjustment>& runs)
{
    for (const research::RampAdjustment& a : runs) {
        const std::string name = a.name.toStdString();
        const auto mid = research::readSeries(folders().output + a.name + QStringLiteral("_mid1.txt"));
        ASSERT_EQ(mid.size(), 256u) << name;
        EXPECT_FALSE(QFileInfo::exists(folders().output + a.name + QStringLiteral(".tif"))) << name;
        for (size_t i = 0; i < mid.size(); ++i) {
            EXPECT_EQ(mid[i].first, double(i)) << name;
            EXPECT_GE(mid[i].second, 0.0) << name << " at " << i;
            EXPECT_LE(mid[i].second, 1.0 + 1e-5) << name << " at " << i;
            if (i > 0) {
                EXPECT_GE(mid[i].second, mid[i - 1].second - 1e-5) << name << " at " << i;
            }
        }
        EXPECT_GT(mid.back().second, mid.front().second) << name;
    }
}

} // namespace

TEST(BasicPanelResearch, AdjustWhiteBlacksAndPlotMiddleRow)
{
    report(research::adjustWhiteBlacksAndPlotMiddleRow(folders()));
    ASSERT_EQ(research::whiteBlackAdjustments().size(), 15u);
    expectRisingPlots(research::whiteBlackAdjustments());
}

TEST(BasicPanelResearch, AdjustLuminanceAndPlotMiddleRow)
{
    report(research::adjustLuminanceAndPlotMiddleRow(folders()));
    ASSERT_EQ(research::luminanceAdjustments().size(), 40u);
    expectRisingPlots(research::luminanceAdjustments());
}

TEST(BasicPanelResearch, CrossCheck_Render)
{
    report(research::crossCheckRender(folders()));
}

TEST(BasicPanelResearch, CrossCheck_Disk)
{
    report(research::crossCheckDisk(folders()));
}

TEST(BasicPanelResearch, Brighten_read_write)
{
    report(research::brightenReadWrite(folders()));
}
