#pragma once

#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSVector.h"

class MediaItem;
class MediaParams;

// The crop converted between an item's stored and displayed orientation over its cropped
// size. An item that is not an image (a null item included) counts as orientation 1: the
// crop comes back unchanged.
CropAndRotationParameters cropStoredToDisplayed(const CropAndRotationParameters& crop, const MediaItem& item);
CropAndRotationParameters cropDisplayedToStored(const CropAndRotationParameters& crop, const MediaItem& item);

// Rewrites the crop parameter 'CrRt' for a quarter turn and then a mirror of an image of
// the given full size (before cropping); nothing when neither the current nor the base
// layer holds it. Each step is stored normalised, so an unusable result becomes no crop.
void applyTurnOrFlipToCrop(MediaParams& params, bool rotateRight, bool rotateLeft, bool flipHorizontal,
                           bool flipVertical, Vector2<int> imageSize);
