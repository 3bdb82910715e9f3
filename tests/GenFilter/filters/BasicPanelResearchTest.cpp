#include "GenFilter/filters/BasicPanelResearch.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GenFilter/filters/BasicDetailStage.h"
#include "common/TestDng.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngNegative.h"

namespace dng = platform::dng;

namespace {

uint16_t at(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return *reinterpret_cast<const uint16_t*>(image.SampleAddress(x, y, c));
}

float atF(const KSImageBuffer& image, int x, int y, int c)
{
    return *reinterpret_cast<const float*>(image.SampleAddress(x, y, c));
}

std::shared_ptr<KSImageBuffer> floatRgb(int w, int h, int model = ColorModelRGB)
{
    return std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModel(model), 3, false,
                          model == ColorModelPlanar ? kColorSpaceNone : kColorSpaceProPhoto),
        IntRect(0, 0, w, h), 4, false);
}

// The C library's German locale, compiled into a folder of this test run when the system
// has not installed it; false when neither works.
bool setGermanCLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    static QTemporaryDir folder;
    static const bool built
        = QProcess::execute(QStringLiteral("localedef"),
                            {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                             QStringLiteral("UTF-8"), folder.filePath(QStringLiteral("de_DE.UTF-8"))})
        == 0;
    if (!built)
        return false;
    qputenv("LOCPATH", QFile::encodeName(folder.path()));
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    qunsetenv("LOCPATH");
    return ok;
}

// A German user's number format for the duration of a test, in Qt and in the C library.
struct GermanLocale
{
    std::string oldC = std::setlocale(LC_ALL, nullptr);
    QLocale oldQt;
    bool cLocale = setGermanCLocale();
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, oldC.c_str());
        QLocale::setDefault(oldQt);
    }
};

} // namespace

TEST(BasicPanelResearch, RampFillsAndTheirEnds)
{
    struct Case
    {
        bool marked;
        float scale, offset;
        int row, column;
        uint16_t value;
    };
    const Case cases[] = {
        {false, 5, 0, 0, 1, 1285},
        {false, 5, 0, 0, 2, 2570},
        {false, 5, 0, 0, 50, 64250},
        {false, 5, 0, 0, 51, 65535},
        {false, 5, 0, 0, 255, 65535},
        {false, 4, 0, 0, 63, 64764},
        {false, 4, 0, 0, 64, 65535},
        {false, 1, 0, 7, 100, 25700},
        {true, 5, 0, 150, 100, 25700},
        {true, 5, 0, 149, 100, 65535},
        {true, 0, 0, 0, 200, 0},
        {true, 0, 0, 150, 255, 65535},
        {true, 0, 1, 0, 0, 65535},
        {true, 0, 1, 150, 0, 0},
        {false, 0.75f, 0.25f, 3, 0, 16384},
        {false, 0.75f, 0.25f, 3, 255, 65535},
        {false, 0.5f, 0.5f, 3, 0, 32768},
        {false, 0.25f, 0.75f, 3, 0, 49151},
    };
    auto image = research::makeRampImage(256, 300);
    for (const Case& c : cases) {
        research::fillRampImage(*image, c.marked, c.scale, c.offset);
        SCOPED_TRACE(testing::Message() << c.scale << "/" << c.offset << " at " << c.column << "," << c.row);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(at(*image, c.column, c.row, ch), c.value);
    }
    EXPECT_EQ(research::allRampSpecs().size(), 25u);
}

TEST(BasicPanelResearch, FloatRampHoldsThePlainRampOnTheMiddleRow)
{
    auto image = floatRgb(256, 300);
    research::fillRamp(*image, true, 3.0f, 0.2f);
    EXPECT_FLOAT_EQ(atF(*image, 51, 150, 1), 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(atF(*image, 0, 0, 2), 0.2f);
    EXPECT_FLOAT_EQ(atF(*image, 255, 0, 0), 1.0f);
}

TEST(BasicPanelResearch, OscillatingRampAndItsAmplitudes)
{
    auto image = research::makeRampImage(1024, 100);
    research::fillOscillatingRamp(*image);
    const std::pair<int, uint16_t> columns[]
        = {{0, 0},       {1, 2621},    {2, 0},        {3, 0},        {508, 32639},  {509, 35260},
           {510, 32639}, {511, 30018}, {1020, 65535}, {1021, 65535}, {1022, 65535}, {1023, 62914}};
    for (const auto& c : columns)
        EXPECT_EQ(at(*image, c.first, 99, 2), c.second) << c.first;

    const QString text = research::amplitudeSeries(*image);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 256);
    EXPECT_EQ(lines[0], QStringLiteral("2 1310.5"));
    EXPECT_EQ(lines[1], QStringLiteral("6 1439"));
    EXPECT_EQ(lines[11], QStringLiteral("46 2621"));
    EXPECT_EQ(lines[244], QStringLiteral("978 2621"));
    EXPECT_EQ(lines[254], QStringLiteral("1018 1439"));
    EXPECT_EQ(lines[255], QStringLiteral("1022 1310.5"));

    // A width that is not a multiple of four leaves out the cut group.
    auto narrow = research::makeRampImage(10, 3);
    research::fillOscillatingRamp(*narrow);
    EXPECT_EQ(research::amplitudeSeries(*narrow).count(QLatin1Char('\n')), 2);
}

TEST(BasicPanelResearch, TextSeriesAreWrittenAndReadInTheCLocaleUnderAGermanLocale)
{
    GermanLocale german;
    if (german.cLocale) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%g", 0.5);
        EXPECT_STREQ(probe, "0,5"); // the locale really is in force
    } else {
        std::fprintf(stderr, "no German C locale here: only Qt's default locale is German\n");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("series.txt"));
    ASSERT_TRUE(research::writeText(path,
                                    research::line(0.005, 1310.5) + research::line(qint64(7), 0.000123456789)
                                        + research::line(qint64(3), qint64(-4))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("0.005 1310.5\n7 0.000123457\n3 -4\n"));
    const auto series = research::readSeries(path);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_DOUBLE_EQ(series[0].second, 1310.5);
    EXPECT_DOUBLE_EQ(series[1].second, 0.000123457);

    auto image = floatRgb(5, 300);
    research::fillRamp(*image, true, 1.0f, 0.0f);
    research::writeMiddleRowTextFloat(dir.filePath(QStringLiteral("a.b.tif")), *image);
    const auto mid = research::readSeries(dir.filePath(QStringLiteral("a.b_mid1.txt")));
    ASSERT_EQ(mid.size(), 5u);
    EXPECT_DOUBLE_EQ(mid[1].second, 0.25);
}

TEST(BasicPanelResearch, DerivedNamesReplaceOnlyTheLastExtension)
{
    EXPECT_EQ(research::derivedPath(QStringLiteral("/x/a.b.dng"), QStringLiteral("_ramp.dng")),
              QStringLiteral("/x/a.b_ramp.dng"));
    EXPECT_EQ(research::derivedPath(QStringLiteral("/x.y/name"), QStringLiteral("_mid1.txt")),
              QStringLiteral("/x.y/name_mid1.txt"));
}

TEST(BasicPanelResearch, TiffFilesRoundTripSixteenBitAndFloat)
{
    QTemporaryDir dir;
    auto ramp = research::makeRampImage(256, 300);
    research::fillRampImage(*ramp, true, 2.0f, 0.0f);
    const QString path16 = dir.filePath(QStringLiteral("r.tif"));
    ASSERT_TRUE(research::writeTiff(path16, *ramp));
    int code = 50;
    const auto back = research::readResearchImage(path16, &code);
    ASSERT_NE(back, nullptr);
    EXPECT_LT(code, 2);
    ASSERT_EQ(back->sampleBytes, 2);
    for (int x = 0; x < 256; x += 17)
        for (int y : {0, 150, 299})
            ASSERT_EQ(at(*back, x, y, 2), at(*ramp, x, y, 2));

    auto f = floatRgb(4, 2);
    research::fillRamp(*f, false, 1.5f, -0.1f);
    const QString pathF = dir.filePath(QStringLiteral("f.tif"));
    ASSERT_TRUE(research::writeTiff(pathF, *f));
    const auto backF = research::readResearchImage(pathF, &code);
    ASSERT_NE(backF, nullptr);
    ASSERT_EQ(backF->sampleBytes, 4);
    EXPECT_EQ(atF(*backF, 3, 1, 1), atF(*f, 3, 1, 1));

    EXPECT_EQ(research::readResearchImage(dir.filePath(QStringLiteral("missing.tif")), &code), nullptr);
    EXPECT_GE(code, 2);
}

TEST(BasicPanelResearch, RampChecksWriteIntoTheirFolderAndPlotTheOscillation)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    EXPECT_TRUE(research::generateAllRamps(f).isEmpty());
    EXPECT_TRUE(research::generateOscillatingRamp(f).isEmpty());
    EXPECT_TRUE(research::plotAmplitude(f).isEmpty());
    EXPECT_EQ(research::readSeries(f.ramp + QStringLiteral("oscillate_amplitude.txt")).size(), 256u);
    EXPECT_EQ(research::readSeries(f.ramp + QStringLiteral("edge_ramp0_amplitude.txt")).size(), 64u);

    // A missing folder lists nothing and the checks pass without writing.
    research::Folders gone = f;
    gone.ramp = dir.filePath(QStringLiteral("nowhere/"));
    EXPECT_TRUE(research::generateRamp(gone).isEmpty());
    EXPECT_TRUE(research::plotAmplitude(gone).isEmpty());
}

TEST(BasicPanelResearch, HistogramsCountEveryBinAndSkipValuesAboveTheTop)
{
    auto image = research::makeRampImage(4, 2);
    const uint16_t values[] = {0, 5, 5, 32768, 32769, 65535, 7, 5};
    for (int i = 0; i < 8; ++i)
        *reinterpret_cast<uint16_t*>(image->SampleAddress(i % 4, i / 4, 0)) = values[i];
    const auto counts = research::sampleHistogram(*image, 0, 32768);
    ASSERT_EQ(counts.size(), 32769u);
    EXPECT_EQ(counts[5], 3u);
    EXPECT_EQ(counts[32768], 1u);
    uint64_t total = 0;
    for (uint64_t c : counts)
        total += c;
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(research::histogramSeries(counts).count(QLatin1Char('\n')), 32769);
}

TEST(BasicPanelResearch, CumulativeLevelsAreMeasuredAndInOrder)
{
    auto dark = floatRgb(64, 48);
    research::fillRamp(*dark, false, 0.2f, 0.0f);
    const auto levels = research::cumulativeLevels(dark);
    ASSERT_EQ(levels.size(), 17u);
    EXPECT_EQ(levels.front().first, 0.0f);
    EXPECT_FLOAT_EQ(levels[8].first, 0.5f);
    EXPECT_EQ(levels.back().first, 1.0f);
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GE(levels[i].second, levels[i - 1].second) << i;
    // Measured, not the identity distribution the stage starts with.
    EXPECT_LT(levels[8].second, 0.4f);
}

TEST(BasicPanelResearch, RampRangeCentresWideRawRanges)
{
    struct Case
    {
        double black;
        uint32_t white;
        float scale, offset;
    };
    const Case cases[] = {{0, 65535, 65535, 0}, {512, 16383, 15871, 512}, {1000, 100000, 65535, 1000 + 33465 / 2.0f}};
    for (const Case& c : cases) {
        const research::RampRange r = research::rampRange(c.black, c.white);
        EXPECT_FLOAT_EQ(r.scale, c.scale);
        EXPECT_FLOAT_EQ(r.offset, c.offset);
    }
}

TEST(BasicPanelResearch, RampWhiteFallsBackToD55)
{
    dng::DngCameraProfile profile;
    profile.setCalibrationIlluminant1(dng::kIlluminantD65);
    dng::DngMatrix m(3, 3);
    const double xyzToCamera[9] = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
    for (int i = 0; i < 9; ++i)
        m(i / 3, i % 3) = xyzToCamera[i];
    profile.setColorMatrix1(m);
    dng::DngNegative negative;
    negative.setColorChannels(3);
    const dng::DngColorConversion spec(negative, &profile);
    EXPECT_DOUBLE_EQ(research::rampWhiteXY(negative, spec).x, dng::kD55xy.x);
    negative.setAsShotWhiteXY(dng::DngXY{0.31, 0.33});
    EXPECT_DOUBLE_EQ(research::rampWhiteXY(negative, spec).y, 0.33);
}

TEST(BasicPanelResearch, RampDngKeepsTheFileAndReplacesTheMosaic)
{
    QTemporaryDir dir;
    testutils::TestDngSpec spec;
    spec.width = 40;
    spec.height = 6;
    spec.blackLevels = {256.0};
    spec.whiteLevel = 4095;
    const QString in = dir.filePath(QStringLiteral("cam.x.dng"));
    ASSERT_TRUE(testutils::writeTestDng(in, spec));
    const QString out = research::derivedPath(in, QStringLiteral("_ramp.dng"));
    ASSERT_TRUE(research::convertDngToRamp(in, out));
    EXPECT_TRUE(out.endsWith(QStringLiteral("cam.x_ramp.dng")));

    std::vector<uint16_t> plane;
    int w = 0, h = 0;
    ASSERT_TRUE(research::readDngRawPlane(out, plane, w, h));
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 6);
    EXPECT_EQ(plane[0], 256); // black at the left edge
    EXPECT_NEAR(plane[39], 4095, 2); // the camera's white at the right edge
    for (int i = 1; i < w * h; ++i) {
        ASSERT_EQ(plane[size_t(i)], plane[size_t(i % w)]);
        if (i % w) {
            ASSERT_GE(plane[size_t(i)], plane[size_t(i - 1)]);
        }
    }
    QFile a(in), b(out);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.size(), b.size());

    // Not a DNG: nothing written.
    QFile junk(dir.filePath(QStringLiteral("junk.dng")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a tiff");
    junk.close();
    EXPECT_FALSE(research::convertDngToRamp(junk.fileName(), dir.filePath(QStringLiteral("junk_ramp.dng"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("junk_ramp.dng"))));
}

TEST(BasicPanelResearch, HighlightReconstructionFromTheMostClippedChannel)
{
    const float w[3] = {0.5f, 1.0f, 0.75f};
    struct Case
    {
        float c[3];
        float out[3];
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.5f}},
        {{0.75f, 1.0f, 0.4f}, {0.75f, 1.5f, 0.6f}},
        {{0.75f, 1.25f, 1.0f}, {0.75f, 1.5f, 1.125f}},
        {{0.5f, 0.9f, 0.7f}, {0.5f, 0.9f, 0.7f}}, // exactly at white: untouched
    };
    for (const Case& c : cases) {
        float out[3];
        research::reconstructHighlights(c.c, w, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(out[k], c.out[k]) << c.c[0] << " " << c.c[1] << " " << c.c[2] << " channel " << k;
    }
}

TEST(BasicPanelResearch, HighlightCompressionMapsThePeakToOne)
{
    auto image = floatRgb(2, 1);
    const float peak = 1.2f * 1.2f * 1.2f, kept = 0.729f;
    for (int c = 0; c < 3; ++c) {
        *reinterpret_cast<float*>(image->SampleAddress(0, 0, c)) = peak;
        *reinterpret_cast<float*>(image->SampleAddress(1, 0, c)) = kept;
    }
    research::compressHighlights(*image);
    EXPECT_NEAR(atF(*image, 0, 0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(atF(*image, 1, 0, 2), 0.729f, 1e-5f);
}

TEST(BasicPanelResearch, HueToneKeepsTheMiddleAtItsFraction)
{
    float grey[3] = {0.2f, 0.2f, 0.2f};
    research::hueTone(grey);
    EXPECT_GT(grey[0], 0.2f);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    // Every ordering: the middle stays a quarter of the way between the toned ends.
    const float orders[6][3] = {{0.6f, 0.2f, 0.1f}, {0.2f, 0.1f, 0.6f}, {0.6f, 0.1f, 0.2f},
                                {0.2f, 0.6f, 0.1f}, {0.1f, 0.2f, 0.6f}, {0.1f, 0.6f, 0.2f}};
    for (const auto& o : orders) {
        float p[3] = {o[0], o[1], o[2]};
        research::hueTone(p);
        float big = 0, mid = 0, small = 0;
        for (int k = 0; k < 3; ++k) {
            if (o[k] == 0.6f)
                big = p[k];
            else if (o[k] == 0.2f)
                mid = p[k];
            else
                small = p[k];
        }
        EXPECT_NEAR((mid - small) / (big - small), 0.2f, 1e-5f);
    }
}

TEST(BasicPanelResearch, UnclippedHistogramsWidenTheirRange)
{
    auto planes = floatRgb(3, 1, ColorModelPlanar);
    const float values[3][3]
        = {{0.0f, 0.5f, 1.0f}, {0.0f, 2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), -1.0f, 0.5f}};
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 3; ++x)
            *reinterpret_cast<float*>(planes->SampleAddress(x, 0, c)) = values[c][x];
    const research::ChannelHistograms h = research::unclippedHistograms(*planes);
    EXPECT_EQ(h.lo[0], 0.0f);
    EXPECT_EQ(h.hi[0], 1.0f);
    EXPECT_EQ(h.counts[0][0], 1u);
    EXPECT_EQ(h.counts[0][9999], 1u);
    EXPECT_EQ(h.counts[0][5000], 1u);
    EXPECT_EQ(h.hi[1], 2.0f);
    EXPECT_EQ(h.counts[1][9999], 1u);
    EXPECT_EQ(h.lo[2], -1.0f);
    uint64_t total = 0;
    for (uint64_t n : h.counts[2])
        total += n;
    EXPECT_EQ(total, 2u); // the NaN counts nowhere
    const QStringList lines = research::unclippedHistogramSeries(h, 0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10000);
    EXPECT_EQ(lines[9999], QStringLiteral("0.9999 1"));
}

TEST(BasicPanelResearch, FloatImagesComeToSixteenBitThroughThe32768Scale)
{
    auto f = floatRgb(4, 1);
    const float values[4] = {-0.5f, 0.5f, 1.0f, 1.5f};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            *reinterpret_cast<float*>(f->SampleAddress(x, 0, c)) = values[x];
    const auto s = research::to16Bit(*f);
    EXPECT_EQ(at(*s, 0, 0), 0);
    EXPECT_EQ(at(*s, 1, 0), 32767); // 16384 * 65535 / 32768, truncated
    EXPECT_EQ(at(*s, 2, 0), 65535);
    EXPECT_EQ(at(*s, 3, 0), 65535);
}

TEST(BasicPanelResearch, ScatterSamplesTheOverlapAtAStep)
{
    auto a = research::makeRampImage(8, 4);
    research::fillRampImage(*a, false, 1.0f, 0.0f);
    auto b = research::makeRampImage(4, 4);
    research::fillRampImage(*b, false, 0.0f, 0.5f);
    const QStringList small = research::scatterSeries(*a, *b);
    ASSERT_EQ(small.size(), 3);
    EXPECT_EQ(small[1].count(QLatin1Char('\n')), 16); // every pixel of the 4 x 4 overlap
    EXPECT_TRUE(small[0].startsWith(QStringLiteral("0 32768\n9362 32768\n")));

    // A large overlap keeps at most about 200,000 samples.
    auto big = research::makeRampImage(1000, 500);
    research::fillRampImage(*big, false, 1.0f, 0.0f);
    const int lines = research::scatterSeries(*big, *big)[2].count(QLatin1Char('\n'));
    EXPECT_GT(lines, 100000);
    EXPECT_LE(lines, 200000);
}

TEST(BasicPanelResearch, StageRunsReportAFailedProcess)
{
    QStringList failures;
    BasicDetailStage stage(nullptr, 0, false);
    stage.alwaysProcess = true;
    auto sixteen = research::makeRampImage(16, 8); // a layout the stage cannot read
    EXPECT_EQ(research::runStageOnce(stage, sixteen, 0, 0, 0, 0.0, 0, 0, failures), nullptr);
    EXPECT_EQ(failures, QStringList{QStringLiteral("false")});

    failures.clear();
    auto ramp = floatRgb(64, 32);
    research::fillRamp(*ramp, true, 2.0f, 0.0f);
    const auto plain = research::runStageOnce(stage, ramp, 0, 0, 0, 0.0, 0, 0, failures);
    const auto darker = research::runStageOnce(stage, ramp, 0, -100, 0, 0.0, 0, 0, failures);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(darker, nullptr);
    EXPECT_TRUE(failures.isEmpty());
    const QStringList scatter = research::compareAs16Bit(*plain, *darker);
    ASSERT_EQ(scatter.size(), 3);
    EXPECT_EQ(scatter[1].count(QLatin1Char('\n')), 64 * 32);
}

TEST(BasicPanelResearch, DiskCrossCheckScattersSiblingsAgainstTheDefault)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    const QString reference = f.output + QStringLiteral("reference/");
    ASSERT_TRUE(QDir().mkpath(reference));
    auto image = research::makeRampImage(6, 2);
    research::fillRampImage(*image, false, 1.0f, 0.0f);
    ASSERT_TRUE(research::writeTiff(reference + QStringLiteral("cam_default.tif"), *image));
    research::fillRampImage(*image, false, 0.5f, 0.0f);
    ASSERT_TRUE(research::writeTiff(reference + QStringLiteral("cam_exp-2.tif"), *image));
    ASSERT_TRUE(research::writeTiff(reference + QStringLiteral("other_exp-2.tif"), *image));
    EXPECT_TRUE(research::crossCheckDisk(f).isEmpty());
    const auto pairs = research::readSeries(reference + QStringLiteral("cam_exp-2_c1.txt"));
    ASSERT_EQ(pairs.size(), 12u);
    EXPECT_EQ(pairs[5], std::make_pair(65535.0, 32768.0));
    EXPECT_FALSE(QFile::exists(reference + QStringLiteral("other_exp-2_c1.txt")));
    EXPECT_FALSE(QFile::exists(reference + QStringLiteral("cam_default_c0.txt")));
}

TEST(BasicPanelResearch, RawMosaicCountsEverySiteOfTheUnpackedMosaic)
{
    QTemporaryDir dir;
    testutils::TestDngSpec spec;
    const QString path = dir.filePath(QStringLiteral("m.dng"));
    ASSERT_TRUE(testutils::writeTestDng(path, spec));
    QStringList failures;
    const auto counts = research::rawMosaicCounts(path, failures);
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_EQ(counts.size(), 32769u);
    uint64_t total = 0;
    for (uint64_t c : counts)
        total += c;
    EXPECT_EQ(total, uint64_t(spec.width * spec.height));
    EXPECT_EQ(counts[testutils::testDngPixel(5, 3)], 1u);

    EXPECT_TRUE(research::rawMosaicCounts(dir.filePath(QStringLiteral("none.CR2")), failures).empty());
    EXPECT_EQ(failures, QStringList{QStringLiteral("err == LIBRAW_SUCCESS")});
}

TEST(BasicPanelResearch, RampDngDevelopsToARisingMiddleRow)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    testutils::TestDngSpec spec;
    spec.width = 64;
    spec.height = 8;
    spec.blackLevels = {0.0};
    spec.whiteLevel = 16383;
    ASSERT_TRUE(testutils::writeTestDng(f.dng + QStringLiteral("cam.dng"), spec));
    EXPECT_TRUE(research::convertDngFolderToRamps(f).isEmpty());
    ASSERT_TRUE(QFile::rename(f.output + QStringLiteral("cam_ramp.dng"), f.dngRamp + QStringLiteral("cam_ramp.dng")));

    EXPECT_TRUE(research::unclippedRgbPlotMiddleRow(f).isEmpty());
    EXPECT_TRUE(QFile::exists(f.dngRamp + QStringLiteral("cam_ramp_out.tif")));
    EXPECT_TRUE(QFile::exists(f.dngRamp + QStringLiteral("cam_ramp_outplot.tif")));
    const auto mid = research::readSeries(f.dngRamp + QStringLiteral("cam_ramp_mid1.txt"));
    ASSERT_EQ(mid.size(), 64u);
    EXPECT_EQ(mid.front().second, 0.0);
    EXPECT_NEAR(mid.back().second, 1.0, 1e-3); // the brightest column compresses to white
    for (size_t i = 1; i < mid.size(); ++i)
        EXPECT_GE(mid[i].second, mid[i - 1].second) << i;
}

TEST(BasicPanelResearch, MiddleRowPlotsOfTheOutputFolderIncludeRampDngs)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    testutils::TestDngSpec spec;
    spec.width = 20;
    spec.height = 300;
    ASSERT_TRUE(testutils::writeTestDng(f.dng + QStringLiteral("a.b.dng"), spec));
    research::convertDngFolderToRamps(f);
    auto ramp = research::makeRampImage(256, 300);
    research::fillRampImage(*ramp, true, 0.0f, 1.0f);
    ASSERT_TRUE(research::writeTiff(f.output + QStringLiteral("r.tif"), *ramp));
    EXPECT_TRUE(research::plotMiddleRow(f).isEmpty());

    const auto tif = research::readSeries(f.output + QStringLiteral("r_mid1.txt"));
    ASSERT_EQ(tif.size(), 256u);
    EXPECT_EQ(tif[1].second, 257.0); // row 150 holds the plain ramp
    const auto dngRow = research::readSeries(f.output + QStringLiteral("a.b_ramp_mid1.txt"));
    ASSERT_EQ(dngRow.size(), 20u);
    EXPECT_EQ(dngRow.front().second, 0.0);
    for (size_t i = 1; i < dngRow.size(); ++i)
        EXPECT_GE(dngRow[i].second, dngRow[i - 1].second);
}

TEST(BasicPanelResearch, CumulativeHistogramReportsUnreadableFiles)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    const QString folder = f.fixtureRoot + QStringLiteral("RawSequences/");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto ramp = research::makeRampImage(32, 16);
    research::fillRampImage(*ramp, false, 0.2f, 0.0f);
    ASSERT_TRUE(research::writeTiff(folder + QStringLiteral("good.tif"), *ramp));
    QFile bad(folder + QStringLiteral("bad.tif"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("nope");
    bad.close();
    EXPECT_EQ(research::cumulativeHistogram(f), QStringList{QStringLiteral("readResult.Succeeded()")});
    const auto levels = research::readSeries(folder + QStringLiteral("good_chist.txt"));
    ASSERT_EQ(levels.size(), 17u);
    EXPECT_EQ(levels[8].first, 0.5);
    EXPECT_LT(levels[8].second, 0.4); // measured on the dark ramp, not the identity distribution
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("bad_chist.txt")));
}

TEST(BasicPanelResearch, UnclippedChannelHistogramsOfARawSequenceDng)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    const QString folder = f.fixtureRoot + QStringLiteral("RawSequences/");
    ASSERT_TRUE(QDir().mkpath(folder));
    testutils::TestDngSpec spec;
    ASSERT_TRUE(testutils::writeTestDng(folder + QStringLiteral("seq.dng"), spec));
    EXPECT_TRUE(research::unclippedChannelHistogram(f).isEmpty());
    for (int c = 0; c < 3; ++c) {
        const auto hist = research::readSeries(folder + QStringLiteral("seq_hist%1.txt").arg(c));
        ASSERT_EQ(hist.size(), 10000u) << c;
        double total = 0;
        for (const auto& bin : hist)
            total += bin.second;
        EXPECT_EQ(total, double(spec.width * spec.height)) << c;
        // The image is smaller than the profile's row and columns: the profile is empty.
        EXPECT_TRUE(research::readSeries(folder + QStringLiteral("seq_sun%1.txt").arg(c)).empty());
    }
}

namespace {

std::vector<float> middleRow(const KSImageBuffer& image)
{
    std::vector<float> row;
    const int y = (image.bounds.top + image.bounds.bottom) / 2;
    for (int x = image.bounds.left; x < image.bounds.right; ++x)
        row.push_back(atF(image, x, y, 1));
    return row;
}

} // namespace

// The combo render measures the whole ramp first and follows the tone values it is given.
TEST(BasicPanelResearch, ComboRendersFollowTheToneValuesAndTheWholeImage)
{
    auto full = research::makeFloatRampImage();
    research::fillRamp(*full, true, 1.0f, 0.0f);
    QStringList failures;
    const auto plain = research::renderBasicDetailCombo(full, 0, 0, 0, 0.0, 0, 0, failures);
    const auto whiter = research::renderBasicDetailCombo(full, 0, 0, 0, 0.0, 100, 0, failures);
    ASSERT_TRUE(plain && whiter);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(plain->bounds, IntRect(0, 0, 256, 300));
    EXPECT_EQ(plain->sampleBytes, 4);
    const std::vector<float> p = middleRow(*plain), w = middleRow(*whiter);
    bool brighter = false;
    for (size_t i = 1; i < p.size(); ++i) {
        EXPECT_GE(p[i], p[i - 1]) << i;
        EXPECT_GE(w[i], p[i] - 1e-6f) << i;
        brighter = brighter || w[i] > p[i] + 1e-3f;
    }
    EXPECT_TRUE(brighter);

    // The same middle row inside a darker picture renders differently: the statistics pass
    // saw the whole image.
    auto dark = research::makeFloatRampImage();
    research::fillRamp(*dark, true, 0.25f, 0.0f);
    const auto inDark = research::renderBasicDetailCombo(dark, 0, 0, 100, 0.0, 0, 0, failures);
    const auto inFull = research::renderBasicDetailCombo(full, 0, 0, 100, 0.0, 0, 0, failures);
    ASSERT_TRUE(inDark && inFull);
    EXPECT_NE(middleRow(*inDark), middleRow(*inFull));
}

TEST(BasicPanelResearch, RampRunsPlotTheirMiddleRowAndWriteNoImage)
{
    QTemporaryDir dir;
    const research::Folders f = research::foldersUnder(dir.path());
    QStringList failures;
    research::adjustRampAndPlotMiddleRow(f, {0, 0, 100, 0, 1.0f, 0.0f, QStringLiteral("white+100_ramp1")}, failures);
    EXPECT_TRUE(failures.isEmpty());
    const auto mid = research::readSeries(f.output + QStringLiteral("white+100_ramp1_mid1.txt"));
    ASSERT_EQ(mid.size(), 256u);
    EXPECT_EQ(mid.front().first, 0.0);
    EXPECT_EQ(mid.back().first, 255.0);
    EXPECT_TRUE(QDir(f.output).entryList({QStringLiteral("*.tif")}, QDir::Files).isEmpty());

    const auto& luminance = research::luminanceAdjustments();
    ASSERT_EQ(luminance.size(), 40u);
    EXPECT_EQ(luminance.front().name.toStdString(), "high+100_ramp0.25");
    EXPECT_EQ(luminance[12].name.toStdString(), "high-100_ramp2");
    EXPECT_EQ(luminance.back().name.toStdString(), "bothrecovery_ramp5");
    EXPECT_EQ(luminance.back().highlights, -100);
    EXPECT_EQ(luminance.back().shadows, 100);
    EXPECT_EQ(research::whiteBlackAdjustments().size(), 15u);
}

// An image that is not camera-native is put into ProPhoto floats before the unclipped
// conversion, which reads only camera-native data or ProPhoto floats.
TEST(BasicPanelResearch, NonCameraImagesAreStudiedAsProPhotoFloats)
{
    struct Case
    {
        int space;
        int bytes;
        bool alpha;
        double value; // every colour sample, as a fraction of full scale
        double expected; // the ProPhoto float
    };
    const Case cases[] = {
        {kColorSpaceProPhoto, 2, false, 0.5, 0.5},
        {kColorSpaceSRGB, 2, false, 1.0, 1.0},
        {kColorSpaceSRGB, 2, false, 0.5, 0.4249}, // linear 0.214, encoded with gamma 1.8
        {kColorSpaceSRGB, 1, true, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, c.alpha, c.space), IntRect(2, 1, 6, 4), c.bytes, false);
        const int full = image.FullScale();
        for (int y = 1; y < 4; ++y)
            for (int x = 2; x < 6; ++x)
                for (int ch = 0; ch < image.organization.channelCount; ++ch) {
                    const int v = ch == 3 ? full : int(std::lround(c.value * full));
                    if (c.bytes == 1)
                        *image.SampleAddress(x, y, ch) = (unsigned char)v;
                    else
                        *reinterpret_cast<uint16_t*>(image.SampleAddress(x, y, ch)) = uint16_t(v);
                }
        const auto out = research::toProPhotoFloat(image);
        ASSERT_TRUE(out) << c.space << " " << c.bytes;
        EXPECT_EQ(out->bounds, image.bounds);
        EXPECT_EQ(out->sampleBytes, 4);
        EXPECT_EQ(out->organization.channelCount, 3);
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceProPhoto);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(atF(*out, 5, 3, ch), c.expected, 5e-3) << c.space << " " << c.value << " " << ch;
    }
    KSImageBuffer grey(PixelOrganization(ColorModelGray, 1, false, kColorSpaceSRGB), IntRect(0, 0, 2, 2), 2, false);
    EXPECT_FALSE(research::toProPhotoFloat(grey));

    // A ProPhoto file of a sequence gets its profiles and histograms like camera data.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seq.dng"));
    auto ramp = research::makeRampImage(32, 16);
    research::fillRampImage(*ramp, false, 1.0f, 0.0f);
    ASSERT_TRUE(research::writeUnclippedChannelFiles(path, ramp));
    for (int c = 0; c < 3; ++c) {
        const auto hist = research::readSeries(dir.filePath(QStringLiteral("seq_hist%1.txt").arg(c)));
        ASSERT_EQ(hist.size(), 10000u) << c;
        double total = 0;
        for (const auto& bin : hist)
            total += bin.second;
        EXPECT_EQ(total, 32.0 * 16.0) << c;
        EXPECT_GT(hist.back().second, 0.0) << c; // the white column
    }
}
