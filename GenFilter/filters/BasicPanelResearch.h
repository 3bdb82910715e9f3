#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngMatrix.h"

class KSImageBuffer;
class RenderStage;

namespace platform {
namespace dng {
class DngNegative;
class DngColorConversion;
} // namespace dng
} // namespace platform

// The developers' measuring tools for the basic panel: synthetic grey ramps, row profiles,
// histograms and ramp versions of raw DNGs, written as TIFF images and "x y" text series for
// plotting. The routines that walk folders return the expressions of the expectations that
// failed (a read that did not succeed), so that the check run can report them without this
// library knowing the check framework.
namespace research {

// The five working folders, each ending in '/'. They sit below one temporary root, never
// beside the program or in installed data.
struct Folders
{
    QString ramp;
    QString dng;
    QString dngRamp;
    QString output;
    QString fixtureRoot;
};
// The folders under root (made when missing).
Folders foldersUnder(const QString& root);
// The folders under $STROVAN_RESEARCH_DIR, or under the system temporary folder.
Folders defaultFolders();

// The path without everything from its last "." on (at most 100 characters), then suffix.
QString derivedPath(const QString& path, const QString& suffix);
// A real number as %g writes it in the C locale (six significant digits), whatever the
// user's locale.
QString formatReal(double v);
// "a b\n" lines: the pieces of a text series.
QString line(qint64 a, qint64 b);
QString line(qint64 a, double b);
QString line(double a, double b);
// Writes the text, replacing the file; false when it cannot be written.
bool writeText(const QString& path, const QString& text);
// Reads back a text series of "x y" lines in the C locale; pairs stop at the first bad line.
std::vector<std::pair<double, double>> readSeries(const QString& path);

// A 16-bit RGB ProPhoto image of w x h at (0, 0) with full scale 65535.
std::shared_ptr<KSImageBuffer> makeRampImage(int w, int h);
// Horizontal ramp: v = i * scale / (w - 1) + offset; with markMiddleRow the middle row holds
// the plain ramp i / (w - 1). Clamped to 0..1 and scaled to the full scale.
void fillRampImage(KSImageBuffer& image, bool markMiddleRow, float scale, float offset);
// The float twin over an RGB float image (values 0..1).
void fillRamp(KSImageBuffer& image, bool edge, float amplitude, float lift);
// Groups of four columns around 256 grey steps, offset by 0, +4 %, 0 and -4 % of full scale.
void fillOscillatingRamp(KSImageBuffer& image);

struct RampSpec
{
    bool markMiddleRow;
    float scale;
    float offset;
    const char* fileName;
};
// The 25 ramps that GenerateAllRamps writes, in order.
const std::vector<RampSpec>& allRampSpecs();

// "centre amplitude" lines along the middle row: (s1 - s3) / 2 of channel 0 per group of
// four columns. A last group cut by the right edge is left out.
QString amplitudeSeries(const KSImageBuffer& image16);
// "x value" lines of channel 1 on the middle row: 16-bit samples, or floats.
QString middleRowSeries(const KSImageBuffer& image16);
QString middleRowSeriesFloat(const KSImageBuffer& imageFloat);
void writeMiddleRowText(const QString& path, const KSImageBuffer& image16);
void writeMiddleRowTextFloat(const QString& path, const KSImageBuffer& imageFloat);

// (fraction, level) pairs: (0, min), the fifteen percentiles 0.005 .. 0.995, (1, max), as the
// basic-detail stage measures them on the image.
std::vector<std::pair<float, float>> cumulativeLevels(const std::shared_ptr<KSImageBuffer>& image);

// Counts per sample value 0..topBin of the given channel of every pixel; values above
// topBin are counted in no bin.
std::vector<uint64_t> sampleHistogram(const KSImageBuffer& image16, int channel, int topBin);
QString histogramSeries(const std::vector<uint64_t>& counts);
// The raw mosaic as the raw decoder unpacks it (masked borders included), counted per value
// 0..32768; empty when nothing was unpacked. A failed open adds "err == LIBRAW_SUCCESS".
std::vector<uint64_t> rawMosaicCounts(const QString& path, QStringList& failures);

// Ramp DNGs.
struct RampRange
{
    float scale;
    float offset;
};
RampRange rampRange(double black, uint32_t white);
// The white the ramp is made for: the camera neutral, else the camera white xy when both
// coordinates are above 0, else D55.
platform::dng::DngXY rampWhiteXY(const platform::dng::DngNegative& negative,
                                 const platform::dng::DngColorConversion& spec);
// One mosaic row: the camera's green response to the grey whose tone-mapped level is t^2.2.
std::vector<uint16_t> rampRow(int width, const platform::dng::DngMatrix& proPhotoToCamera, RampRange range);
// Rewrites one uncompressed 16-bit single-plane DNG with its raw samples replaced by the ramp;
// every other byte of the file is kept. False (and nothing written) for other files.
bool convertDngToRamp(const QString& input, const QString& output);
// The samples of the uncompressed 16-bit raw plane of a DNG, row by row; false when it has none.
bool readDngRawPlane(const QString& path, std::vector<uint16_t>& samples, int& width, int& height);

// Unclipped-channel research.
struct ChannelHistograms
{
    static constexpr int kBins = 10000;
    std::array<float, 3> lo{{0.0f, 0.0f, 0.0f}};
    std::array<float, 3> hi{{1.0f, 1.0f, 1.0f}};
    std::array<std::vector<uint64_t>, 3> counts;
};
// Over the first three channels of a float image (planar or interleaved); NaN counts nowhere.
ChannelHistograms unclippedHistograms(const KSImageBuffer& imageFloat);
QString unclippedHistogramSeries(const ChannelHistograms& h, int channel);
// Rebuilds the channels above the camera white from the most clipped one.
void reconstructHighlights(const float c[3], const float w[3], float out[3]);
// Cube-root compression of each channel's top into 0..1, in place, over an RGB float image.
void compressHighlights(KSImageBuffer& imageFloat);
// The default raw tone curve applied hue-preservingly to one pixel.
void hueTone(float rgb[3]);

// A copy of an RGB image converted from its own profile into ProPhoto floats (0..1, no
// opacity); null, and logged, when it cannot be converted.
std::shared_ptr<KSImageBuffer> toProPhotoFloat(const KSImageBuffer& image);
// The unclipped linear ProPhoto planes of an image (camera-native, or any RGB image after
// toProPhotoFloat): the row profiles "_sun%1.txt" and histograms "_hist%1.txt" beside path.
// False, with nothing written, when the image cannot be converted.
bool writeUnclippedChannelFiles(const QString& path, std::shared_ptr<KSImageBuffer> image);

// Develops a camera-native 16-bit image (one channel, or three with its raw develop record)
// the unclipped way and writes "_out.tif", "_outplot.tif" and the middle row "_mid1.txt"
// beside path; false for other images.
bool developUnclipped(const QString& path, const KSImageBuffer& image);

// Image files of the research: 16-bit or float TIFF.
bool writeTiff(const QString& path, const KSImageBuffer& image);
// Through the program's reader for the path when there is one, else TIFFs directly and DNGs as
// their one-channel raw plane scaled to the white level. code is the read's result (below 2
// succeeded); null for a path no reader takes.
std::shared_ptr<KSImageBuffer> readResearchImage(const QString& path, int* code);

// The research image folder's "tempout/" holds the sampled curves.
QString curveFolder(const Folders& f);
// The smooth minimum, over a width of 0.1, of y = x and the line reaching 1 at x = 2.
float softClip(float x);
// "x y" lines of one tone curve: DngSpline, DngExposureTone, ACR3, ExpoRamp or SoftClip.
QString curveSeries(const QString& check);

// One Process call of a stage over the whole image with the six basic-panel values; the
// stage's output, or null (a failed run adds "false" to failures).
std::shared_ptr<KSImageBuffer> runStageOnce(RenderStage& stage, const std::shared_ptr<KSImageBuffer>& image,
                                            int contrast, int highlights, int shadows, double exposure, int whites,
                                            int blacks, QStringList& failures);
// A statistics pass over the image, then the white balance and detail stage and the basic
// panel of a pipeline that holds those statistics, with the six basic-panel values; the
// render, or null (a failed run adds "false" to failures).
std::shared_ptr<KSImageBuffer> renderBasicDetailCombo(const std::shared_ptr<KSImageBuffer>& image, int contrast,
                                                      int highlights, int shadows, double exposure, int whites,
                                                      int blacks, QStringList& failures);
// The 256 x 300 float ProPhoto image that the ramp plots render.
std::shared_ptr<KSImageBuffer> makeFloatRampImage();

// One ramp render of the basic panel: the ramp image filled with the middle row marked, the
// given amplitude and lift, rendered with the four tone values (contrast and exposure 0).
struct RampAdjustment
{
    int highlights, shadows, whites, blacks;
    float amplitude, lift;
    QString name;
};
// Plots the render's middle row to "<name>_mid1.txt" in the output folder; no image is
// written. Without a render, "false" is added to failures.
void adjustRampAndPlotMiddleRow(const Folders& f, const RampAdjustment& a, QStringList& failures);
// The fifteen whites/blacks runs and the forty highlights/shadows runs, in order.
const std::vector<RampAdjustment>& whiteBlackAdjustments();
const std::vector<RampAdjustment>& luminanceAdjustments();

// One text per colour channel of "first second" 16-bit sample pairs over the overlap of the
// images, sampled at a step that keeps about 200,000 pixels at most.
QStringList scatterSeries(const KSImageBuffer& first16, const KSImageBuffer& second16);
// The same for float images, each first put on the 16-bit scale.
QStringList compareAs16Bit(const KSImageBuffer& firstFloat, const KSImageBuffer& secondFloat);
// A float image on the 0..65535 scale: trunc(clamp(v, 0, 1) * 32768) * 65535 / 32768.
std::shared_ptr<KSImageBuffer> to16Bit(const KSImageBuffer& imageFloat);

struct CrossCheckVariant
{
    double exposure;
    int contrast, highlights, shadows, whites, blacks;
    const char* name;
};
const std::vector<CrossCheckVariant>& crossCheckVariants();

// The checks' bodies; each returns the expressions of the failed expectations.
QStringList curveCheck(const Folders& f, const QString& check);
QStringList adjustWhiteBlacksAndPlotMiddleRow(const Folders& f);
QStringList adjustLuminanceAndPlotMiddleRow(const Folders& f);
QStringList crossCheckRender(const Folders& f);
QStringList crossCheckDisk(const Folders& f);
QStringList brightenReadWrite(const Folders& f);
QStringList convertDngFolderToRamps(const Folders& f);
QStringList generateRamp(const Folders& f);
QStringList generateAllRamps(const Folders& f);
QStringList generateOscillatingRamp(const Folders& f);
QStringList plotAmplitude(const Folders& f);
QStringList plotMiddleRow(const Folders& f);
QStringList cumulativeHistogram(const Folders& f);
QStringList rawMosaicHistogram(const Folders& f);
QStringList abcHistogram(const Folders& f);
QStringList unclippedChannelHistogram(const Folders& f);
QStringList unclippedRgbPlotMiddleRow(const Folders& f);

} // namespace research
