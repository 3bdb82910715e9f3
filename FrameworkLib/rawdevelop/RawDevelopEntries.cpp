#include "FrameworkLib/rawdevelop/RawDevelopEntries.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/raw/ColorConversionContext.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/rawdevelop/NoiseLevels.h"
#include "FrameworkLib/rawdevelop/RawReaderContext.h"
#include "FrameworkLib/rawdevelop/RawRenderPipeline.h"
#include "GenFilter/filters/RawColourSteps.h"
#include "GenFilter/filters/RawDemosaicDispatch.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

int positiveMod(int v, int n)
{
    const int m = v % n;
    return m < 0 ? m + n : m;
}

bool isSquare(const CfaPattern& pattern)
{
    for (const auto& row : pattern)
        if (row.size() < pattern.size())
            return false;
    return !pattern.empty();
}

double tonePolynomial(double x)
{
    const double y = x < 0.196078 ? 14.841116 * x * x + x - 46.038177 * x * x * x
                                  : 0.996283 * x * x * x - 2.829453 * x * x + 2.87626 * x - 0.0430912;
    return std::min(1.0, std::max(0.0, y));
}

void fillToneTable(std::vector<int32_t>& table, int count, bool curve)
{
    table.assign(size_t(std::max(count, 0)), 0);
    if (count < 2)
        return;
    const double top = double(count - 1);
    for (int i = 0; i < count; ++i) {
        const double x = double(i) / top;
        table[size_t(i)] = int32_t(std::floor((curve ? tonePolynomial(x) : x) * top));
    }
}

bool aborted(const LibRawDevelopRequest& request)
{
    return request.abort && request.abort->IsAborted();
}

} // namespace

bool ReadThumbnailFacts(RawReaderContext& record, RawDecoder& decoder, int setting, int largestSide)
{
    if (setting == 0)
        return false;
    const int status = decoder.unpack_thumb();
    if (status != LIBRAW_SUCCESS)
        return false;
    const int w = decoder.imgdata.thumbnail.twidth, h = decoder.imgdata.thumbnail.theight;
    if (w <= 0 || h <= 0 || (largestSide > 0 && std::max(w, h) > largestSide))
        return false;
    record.aspectWidth = w;
    record.aspectHeight = h;
    return true;
}

void FinishDevelopedImage(KSImageBuffer& image, int decoderOutputColor, std::vector<unsigned char> embeddedProfile)
{
    // The pixels were turned upright while they were copied.
    image.organization.orientation = 1;
    if (!embeddedProfile.empty()) {
        image.organization.colorSpace = kColorSpaceICCProfile;
        image.organization.iccProfile = std::make_shared<const std::vector<unsigned char>>(std::move(embeddedProfile));
        return;
    }
    // The built-in profile of the space the decoder wrote, which is not always the space asked
    // for (codes it has no space for come out as sRGB).
    const ColorConversionContext colours;
    const std::vector<unsigned char>* builtIn = nullptr;
    switch (decoderOutputColor) {
    case 2:
        builtIn = &colours.adobeRgbProfile;
        image.organization.colorSpace = kColorSpaceAdobeRGB;
        break;
    case 4:
        builtIn = &colours.proPhotoProfile;
        image.organization.colorSpace = kColorSpaceProPhoto;
        break;
    case 3: image.organization.colorSpace = kColorSpaceWideGamutRGB; break;
    default:
        builtIn = &colours.sRgbProfile;
        image.organization.colorSpace = kColorSpaceSRGB;
        break;
    }
    image.organization.iccProfile.reset();
    if (builtIn && !builtIn->empty()) {
        image.organization.iccProfile = std::make_shared<const std::vector<unsigned char>>(*builtIn);
        image.organization.colorSpace = kColorSpaceICCProfile;
    }
}

void BuildToneTableA(const ColorConversionContext&, std::vector<int32_t>& table, int count, float parameter)
{
    fillToneTable(table, count, parameter >= 0.f);
}

void BuildToneTableB(const ColorConversionContext&, std::vector<int32_t>& table, int count, float parameter)
{
    fillToneTable(table, count, parameter > 0.f);
}

bool DevelopRawTiled(const RawReaderContext& record, const std::shared_ptr<KSImageBuffer>& source,
                     const std::shared_ptr<KSImageBuffer>& destination, const TiledDevelopRequest& request,
                     const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!source || !destination)
        return false;
    try {
        RawDevelopSettings s;
        s.conversionMode = request.conversionMode;
        s.columnOffset = 0;
        s.rowOffset = 0;

        const int n = int(request.pattern.size());
        if (n > 0) {
            if (!isSquare(request.pattern))
                return false;
            if (n == 6) {
                s.cfaPattern = request.pattern;
            } else {
                // Indexed by absolute coordinates from here on.
                s.cfaPattern.assign(size_t(n), std::vector<int32_t>(size_t(n), 0));
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < n; ++k)
                        s.cfaPattern[size_t(j)][size_t(k)]
                            = request.pattern[size_t(positiveMod(j - request.rowOffset, n))]
                                             [size_t(positiveMod(k - request.columnOffset, n))];
            }
        }
        s.channelLevels.assign(request.channelLevels.begin(), request.channelLevels.end());
        s.conversionLevel = request.conversionLevel;
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c)
                s.cameraMatrix[r][c] = request.cameraMatrix[r * 4 + c];
        s.toneParameter = request.toneParameter;
        s.gammaTable = rawGammaTable(request.outputColorSpace);
        const ColorConversionContext colours;
        BuildToneTableA(colours, s.toneTableA, 65536, request.toneParameter);
        BuildToneTableB(colours, s.toneTableB, 65536, std::max(0.f, request.toneParameter));
        s.adjustColours = request.adjustColours;
        s.lumaOnly = request.lumaOnly;
        s.estimatedLevels = {0.f, 0.f, 0.f};

        if (request.demosaicLevel >= 1 && request.conversionMode == 0 && (n == 4 || n == 6)) {
            s.demosaicLevel = request.demosaicLevel;
            s.conversionMode = -1;
            if (n == 4) {
                RawKernelContext context;
                InitRawKernelContext(context);
                context.directionThreshold = 0;
                context.integerVariants = true;
                CfaPattern copy = s.cfaPattern;
                EstimateChannelLevels(context, *source, copy, s.estimatedLevels[0], s.estimatedLevels[1],
                                      s.estimatedLevels[2]);
            }
        } else {
            s.demosaicLevel = 0;
        }
        s.directionLevel = record.directionLevel;
        s.integerKernels = record.integerKernels;

        if (request.lensMode != 0) {
            s.lensMode = request.lensMode;
            s.lensImageRect = request.lensImageRect;
            s.lensParameters = request.lensParameters;
            s.lensValues = request.lensValues;
            if (request.lensMode == 3 && request.lensPointsA.size() >= 3 && request.lensPointsB.size() >= 3) {
                const size_t count = std::min(request.lensPointsA.size(), request.lensPointsB.size());
                s.lensPointsA.assign(request.lensPointsA.begin(), request.lensPointsA.begin() + ptrdiff_t(count));
                s.lensPointsB.assign(request.lensPointsB.begin(), request.lensPointsB.begin() + ptrdiff_t(count));
            }
        } else {
            s.lensMode = 0;
        }
        if (request.adjustColours) {
            s.colourOffset = request.colourOffset;
            for (size_t r = 0; r < 3; ++r)
                for (size_t c = 0; c < 3; ++c)
                    s.colourMatrix[r][c] = request.colourMatrix[r * 3 + c];
            s.colourAmount = request.colourAmount;
        }
        s.finishing = request.finishing;
        s.enabled.store(true);
        return RunRawRenderPipeline(source, destination, source->bounds, source->bounds, request.renderMode, s,
                                    progress);
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("DevelopRawTiled failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool CorrectColourTiled(const RawReaderContext& record, const std::shared_ptr<KSImageBuffer>& source,
                        const std::shared_ptr<KSImageBuffer>& destination, bool enabled,
                        const std::array<float, 9>& colourMatrix, const std::array<float, 3>& colourOffset,
                        int renderMode, const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!enabled || !source || !destination)
        return false;
    if (!(record.statistics[0] > 0.f && record.statistics[1] > 0.f))
        return false;
    const float a = record.channelStatistics[0], b = record.channelStatistics[1], c = record.channelStatistics[2];
    const auto& m = record.statisticsTable;
    const float castA = (std::fabs(c - a) + std::fabs(c - b) + std::fabs(a - b)) / 3.f;
    const float castB
        = std::sqrt((std::fabs(m[0][0] - m[2][2]) + std::fabs(m[0][0] - m[1][1]) + std::fabs(m[1][1] - m[2][2])) / 3.f);
    const float castC
        = std::sqrt((std::fabs(m[0][0] - m[0][1]) + std::fabs(m[0][0] - m[0][2]) + std::fabs(m[1][1] - m[1][0])
                     + std::fabs(m[1][1] - m[1][2]) + std::fabs(m[2][2] - m[2][0]) + std::fabs(m[2][2] - m[2][1]))
                    / 6.f);
    if (castA <= 4.f && castB <= 4.f && castC <= 4.f)
        return false;
    if (record.lumaOnly)
        return false;
    try {
        RawDevelopSettings s;
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 3; ++k)
                s.colourMatrix[r][k] = colourMatrix[r * 3 + k];
        s.colourOffset = colourOffset;
        // The image is developed already: no demosaic, no conversion (a mode outside -2..1),
        // the matrix step at full strength.
        s.conversionMode = 2;
        s.adjustColours = true;
        s.colourAmount = 1.f;
        s.enabled.store(true);
        return RunRawRenderPipeline(source, destination, source->bounds, source->bounds, renderMode, s, progress);
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("CorrectColourTiled failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool DevelopRawDirect(const RawReaderContext& record, KSImageBuffer& image, const CfaPattern& pattern, int columnOffset,
                      int rowOffset, int kind, float level, const float values[3],
                      const std::array<std::array<float, 4>, 3>& matrix, int method)
{
    if ((kind != 0 && kind != 1) || image.sampleBytes != 2 || !isSquare(pattern))
        return false;
    try {
        RawKernelContext context;
        InitRawKernelContext(context);
        context.directionThreshold = 0;
        context.integerVariants = true;
        const size_t n = pattern.size();
        if (n == 6) {
            if (!RunXTransDemosaic(context, image, pattern, method, true))
                return false;
            ConvertDirectTile(context, image, values, matrix, level);
            return true;
        }
        if (kind == 0 && n == 4) {
            const int t = ((std::max(columnOffset, rowOffset) + 4) / 4) * 4;
            CfaPattern cell(2, std::vector<int32_t>(2, 0));
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    const int c = pattern[size_t(positiveMod(t - rowOffset + i, 4))]
                                         [size_t(positiveMod(t - columnOffset + j, 4))];
                    cell[size_t(i)][size_t(j)] = c == 3 ? 1 : c;
                }
            context.directionThreshold = 3 * std::max(record.directionLevel, 0);
            if (method < 1 || !RunBayerDemosaic(context, image, cell, method, true))
                return false;
            ConvertDirectTile(context, image, values, matrix, level);
            return true;
        }
        if (kind == 1 && n == 8) {
            const int o = ((std::max(columnOffset, rowOffset) + 8) / 8) * 8;
            CfaPattern shifted(8, std::vector<int32_t>(8, 0));
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j)
                    shifted[size_t(i)][size_t(j)] = pattern[size_t(positiveMod(o + i - rowOffset, 8))]
                                                           [size_t(positiveMod(o + j - columnOffset, 8))];
            const PixelOrganization single(ColorModelUnspecified, 1, false);
            KSImageBuffer p0(single, image.bounds, 2, false), p1(single, image.bounds, 2, false),
                p2(single, image.bounds, 2, false), p3(single, image.bounds, 2, false);
            KSImageBuffer* planes[4] = {&p0, &p1, &p2, &p3};
            if (!SplitFourColourPlanes(context, image, planes, shifted))
                return false;
            MergeFourColourPlanes(context, planes, image, values, matrix);
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("DevelopRawDirect failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

int libRawOutputColor(int colorSpace)
{
    switch (colorSpace) {
    case 1002: return 2;
    case 1003: return 4;
    case 1005: return 3;
    default: return 1;
    }
}

std::vector<unsigned char> validEmbeddedProfile(const void* profile, unsigned profileLength)
{
    if (!profile || profileLength < 128 || profileLength > 9999)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(profile);
    const uint32_t declared
        = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    if (declared != profileLength)
        return {};
    return std::vector<unsigned char>(bytes, bytes + profileLength);
}

bool DevelopWithLibRaw(RawReaderContext& record, RawDecoder& decoder, std::shared_ptr<KSImageBuffer>& result,
                       int bitsPerSample, int outputColorSpace, int shrink, const LibRawDevelopRequest& request)
{
    struct Recycle
    {
        RawDecoder& decoder;
        ~Recycle() { decoder.recycle(); }
    } recycleOnReturn{decoder};

    if (bitsPerSample != 8 && bitsPerSample != 16)
        return false;
    const int step = std::max(shrink, 1);
    const int outputColor = libRawOutputColor(outputColorSpace);
    decoder.imgdata.params.output_color = outputColor;
    if (decoder.dcraw_process() != LIBRAW_SUCCESS)
        return false;
    if (aborted(request) || !decoder.imgdata.image)
        return false;

    const int flip = decoder.imgdata.sizes.flip;
    const int width = decoder.imgdata.sizes.iwidth, height = decoder.imgdata.sizes.iheight;
    if (width <= 0 || height <= 0)
        return false;
    record.size.orientation = flip;
    record.size.visibleWidth = record.size.rawWidth = decoder.imgdata.sizes.width;
    record.size.visibleHeight = record.size.rawHeight = decoder.imgdata.sizes.height;
    const bool transpose = (flip & 4) != 0;
    const int orientedWidth = transpose ? height : width;
    const int orientedHeight = transpose ? width : height;
    record.size.orientedWidth = transpose ? decoder.imgdata.sizes.height : decoder.imgdata.sizes.width;
    record.size.orientedHeight = transpose ? decoder.imgdata.sizes.width : decoder.imgdata.sizes.height;
    record.size.probed = true;
    const int outWidth = (orientedWidth + step / 2) / step;
    const int outHeight = (orientedHeight + step / 2) / step;
    if (outWidth <= 0 || outHeight <= 0)
        return false;

    const PixelOrganization org(ColorModelRGB, 3, false);
    // Copied now: the decoder's profile block goes with its data.
    std::vector<unsigned char> profile
        = validEmbeddedProfile(decoder.imgdata.color.profile, decoder.imgdata.color.profile_length);
    std::shared_ptr<KSImageBuffer> image;
    try {
        image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, outWidth, outHeight), bitsPerSample / 8, false);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("DevelopWithLibRaw: out of memory for a %1 x %2 image").arg(outWidth).arg(outHeight));
        return false;
    }
    if (bitsPerSample == 16)
        image->maxValue = 65535;

    std::vector<uint16_t> gamma(65536);
    for (int j = 0; j < 65536; ++j) {
        const double r = double(j) / 65536.0;
        gamma[size_t(j)]
            = r >= 1.0 ? 65535 : uint16_t(std::min(65535.0, std::trunc(std::pow(r, 0.45454544) * 65536.0)));
    }
    const auto* pixels = reinterpret_cast<const uint16_t(*)[4]>(decoder.imgdata.image);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            int row = std::min(y * step, orientedHeight - 1);
            int col = std::min(x * step, orientedWidth - 1);
            if (transpose)
                std::swap(row, col);
            if (flip & 2)
                row = height - 1 - row;
            if (flip & 1)
                col = width - 1 - col;
            const uint16_t* in = pixels[size_t(row) * size_t(width) + size_t(col)];
            unsigned char* out = image->PixelAddress(x, y);
            for (int c = 0; c < 3; ++c) {
                if (bitsPerSample == 16)
                    reinterpret_cast<uint16_t*>(out)[c] = gamma[in[c]];
                else
                    out[c] = static_cast<unsigned char>(gamma[in[c]] >> 8);
            }
        }

    if (aborted(request))
        return false;
    ReadThumbnailFacts(record, decoder, request.thumbnailSetting, kLargestThumbnailSide);
    decoder.recycle();
    FinishDevelopedImage(*image, outputColor, std::move(profile));
    result = image;
    return true;
}
