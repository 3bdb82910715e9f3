#include "FrameworkLib/mediaitems/ItemCropConversions.h"

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/util/ValueConversions.h"

CropAndRotationParameters cropStoredToDisplayed(const CropAndRotationParameters& crop, const MediaItem& item)
{
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    if (!image)
        return crop;
    const QSize size = image->payload.dimensions;
    return cropStoredToDisplayed(crop, image->payload.originalOrientation, size.width(), size.height());
}

CropAndRotationParameters cropDisplayedToStored(const CropAndRotationParameters& crop, const MediaItem& item)
{
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    if (!image)
        return crop;
    const QSize size = image->payload.dimensions;
    return cropDisplayedToStored(crop, image->payload.originalOrientation, size.width(), size.height());
}

void applyTurnOrFlipToCrop(MediaParams& params, bool rotateRight, bool rotateLeft, bool flipHorizontal,
                           bool flipVertical, Vector2<int> imageSize)
{
    if (!params.isSet(ParamKeys::CrRt))
        return;
    if (rotateRight || rotateLeft) {
        const auto c = cropFromText(params.value(ParamKeys::CrRt).toString());
        params.setValue(ParamKeys::CrRt,
                        cropToText(cropAfterTurnOrFlip(c, rotateRight, rotateLeft, false, false, imageSize), true));
    }
    if (flipHorizontal || flipVertical) {
        const auto c = cropFromText(params.value(ParamKeys::CrRt).toString());
        params.setValue(
            ParamKeys::CrRt,
            cropToText(cropAfterTurnOrFlip(c, false, false, flipHorizontal, flipVertical, imageSize), true));
    }
}
