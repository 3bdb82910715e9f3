#include "FrameworkLib/raw/CameraDefaultCrop.h"

#include <cstdlib>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/raw/CameraProfile.h"

std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model)
{
    std::shared_ptr<CameraProfileSource> source = Service<CameraProfileSource>::get();
    return source ? source->findCameraProfile(make, model) : nullptr;
}

IntRect CalculateDefaultCropArea(const std::vector<ImageSize>& sizes, const ImageSize& area)
{
    IntRect crop(0, 0, 0, 0);
    int64_t best = 0;
    for (const ImageSize& s : sizes) {
        const int64_t a = int64_t(s.first) * int64_t(s.second);
        if (s.first <= area.first && s.second <= area.second && a >= best) {
            const int left = (area.first - s.first) / 2;
            const int top = (area.second - s.second) / 2;
            crop = IntRect(left, top, left + s.first, top + s.second);
            best = a;
        }
    }
    if (crop.IsEmpty())
        crop = IntRect(1, 1, area.first - 1, area.second - 1);
    return crop;
}

ImageSize defaultCropSize(const CameraProfile* profile, const ImageSize& size)
{
    if (!profile || !profile->supported)
        return size;
    const IntRect crop = CalculateDefaultCropArea(profile->imageSizes, size);
    return {crop.right - crop.left, crop.bottom - crop.top};
}

ImageSize defaultCropSizeForCamera(const QString& make, const QString& model, const ImageSize& size)
{
    const auto profile = findCameraProfile(make, model);
    return defaultCropSize(profile.get(), size);
}

ImageSize nearestImageSize(const ImageSize& size, const CameraProfile* profile)
{
    if (!profile || !profile->supported || profile->imageSizes.empty())
        return size;
    const int64_t target = int64_t(size.first) * size.second;
    ImageSize kept = profile->imageSizes.front();
    int64_t keptDistance = std::llabs(target - int64_t(kept.first) * kept.second);
    for (size_t i = 1; i < profile->imageSizes.size(); ++i) {
        const ImageSize& s = profile->imageSizes[i];
        const int64_t d = std::llabs(target - int64_t(s.first) * s.second);
        if (d < keptDistance) {
            kept = s;
            keptDistance = d;
        }
    }
    return kept;
}

ImageSize nearestImageSizeForCamera(const ImageSize& size, const QString& make, const QString& model)
{
    const auto profile = findCameraProfile(make, model);
    return nearestImageSize(size, profile.get());
}
