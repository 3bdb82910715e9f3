#include "FrameworkLib/rawio/RawFileServices.h"

#include <libraw/libraw.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/DngConversions.h"
#include "FrameworkLib/imageio/ImageIODNG.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/RawImageIO2.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/MetadataReaderChecks.h"
#include "FrameworkLib/metadata/RawImageSizeCorrector.h"
#include "FrameworkLib/raw/CameraColorValues.h"
#include "FrameworkLib/raw/CameraDefaultCrop.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/DngRawDevelop.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"

namespace {

class DecoderFileReader : public RawFileReader
{
public:
    ReadImageResult readRawImage(const QString& path, ImageBufferPtr& out, const ReadImageOptions& options) override
    {
        RawReadOptions raw;
        raw.requestedWidth = options.width;
        raw.requestedHeight = options.height;
        raw.orientationOverride = options.orientation;
        raw.progress = options.progress;
        ReadImageResult result;
        unpackRawImage(result, path, out, raw);
        return result;
    }

    bool readRawImageSize(const QString& path, QSize& size) override
    {
        RawSizeProbe probe;
        std::pair<int, int> probed;
        if (!probeRawSize(probe, path, probed))
            return false;
        size = QSize(probed.first, probed.second);
        return true;
    }

    bool readRawWhiteXY(const QString& path, double& x, double& y) override
    {
        std::pair<double, double> xy;
        if (!rawWhitePoint(path, xy))
            return false;
        x = xy.first;
        y = xy.second;
        return true;
    }
};

class DecoderCameraNames : public RawCameraNameSource
{
public:
    bool readMakeAndModel(const QString& path, QString& make, QString& model) override
    {
        std::shared_ptr<RawDecoder> decoder = createLibRaw();
        const bool opened = openRawFile(path, *decoder, nullptr) == LIBRAW_SUCCESS;
        if (opened)
            readRawMakeAndModel(readLibRawFacts(*decoder), make, model);
        decoder->recycle();
        return opened;
    }
};

class ProfileSizes : public CameraProfileSizes
{
public:
    PixelSize nearestProfileImageSize(const PixelSize& size, const CameraProfile* profile) override
    {
        return nearestImageSize(size, profile);
    }
    PixelSize nearestProfileImageSizeForCamera(const PixelSize& size, const QString& maker,
                                               const QString& model) override
    {
        return nearestImageSizeForCamera(size, maker, model);
    }
    PixelSize defaultCropSize(const CameraProfile* profile, const PixelSize& size) override
    {
        return ::defaultCropSize(profile, size);
    }
    PixelSize defaultCropSizeForCamera(const QString& maker, const QString& model, const PixelSize& size) override
    {
        return ::defaultCropSizeForCamera(maker, model, size);
    }
};

class ReaderChecks : public MetadataReaderChecks
{
public:
    std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model) override
    {
        return ::findCameraProfile(make, model);
    }
    QString cameraProfilesChecksum() override
    {
        const auto source = Service<CameraProfileSource>::get();
        return source ? source->profilesChecksum() : QString();
    }
    int jpegHeaderValidity(const QString& path) override
    {
        const ReadImageResult result = checkJpegDecodable(path, true);
        if (result.Succeeded())
            return 0;
        if (result.failReason == ReadImageFailReason::Unsupported) {
            if (result.failInfo == ReadImageFailInfo::UnsupportedPixelFormat)
                return int(MIV_UnsupportedColorModel);
            if (result.failInfo == ReadImageFailInfo::ProbeTooLarge)
                return int(MIV_TooLarge);
        }
        return int(MIV_Invalid);
    }
    bool readWhiteXY(const QString& path, double& x, double& y) override
    {
        const std::shared_ptr<ImageIO2> reader = ImageIO2::createReaderForPath(path);
        return reader && reader->readWhiteXY(x, y);
    }
    int rawFileOrientation(const QString& path) override { return ::rawFileOrientation(path); }
};

// The DNG reader's raw road: stage-1 pixels from the decoder, the develop through the early
// raw pipeline with the file's pattern, crop, linearisation and opcode lists (carried, not
// applied).
class DngDecoderServices : public DngRawServices
{
public:
    platform::dng::DngImage readStage1(const QString& path, const platform::dng::DngRawIfd& ifd) override
    {
        return readDngStage1WithDecoder(path, ifd);
    }

    bool develop(ImageBufferPtr& out, const ImageBufferPtr& mosaic, const platform::dng::DngFileInfo& info,
                 int requestedWidth, int requestedHeight, int renderMode, const ProgressPtr& progress) override
    {
        RawDevelopInput input;
        input.requestedSize = {requestedWidth, requestedHeight};
        input.crop = fromDngRect(info.defaultCropArea());
        input.renderMode = renderMode;
        input.pattern = info.mosaic.planePattern();
        input.layout = int(info.mosaic.layout);
        input.linearization = &info.linearization;
        for (int i = 0; i < 3; ++i)
            input.opcodeLists[i] = &info.opcodeLists[i];
        input.progress = progress;
        return developRawBuffer(out, mosaic, input);
    }
};

} // namespace

void installRawFileServices()
{
    Service<DngRawServices>::install(std::make_shared<DngDecoderServices>());
    Service<RawFileReader>::install(std::make_shared<DecoderFileReader>());
    Service<RawCameraNameSource>::install(std::make_shared<DecoderCameraNames>());
    Service<CameraProfileSizes>::install(std::make_shared<ProfileSizes>());
    Service<MetadataReaderChecks>::install(std::make_shared<ReaderChecks>());
}
