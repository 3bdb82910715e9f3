#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "kslib/KSRect.h"

struct CameraProfile;

typedef std::pair<int, int> ImageSize; // width, height

// The largest listed size that fits the area, centred (left and top rounded down; later
// entries win ties); without one, the area less one pixel on every side. Coordinates are
// relative to the area's top-left corner.
IntRect CalculateDefaultCropArea(const std::vector<ImageSize>& sizes, const ImageSize& area);

// The default crop's size for a profile; the size itself without a supported profile.
ImageSize defaultCropSize(const CameraProfile* profile, const ImageSize& size);
ImageSize defaultCropSizeForCamera(const QString& make, const QString& model, const ImageSize& size);

// The listed size whose area is closest to the size's (earlier sizes win ties); the size
// itself without a supported profile or without listed sizes.
ImageSize nearestImageSize(const ImageSize& size, const CameraProfile* profile);
ImageSize nearestImageSizeForCamera(const ImageSize& size, const QString& make, const QString& model);
