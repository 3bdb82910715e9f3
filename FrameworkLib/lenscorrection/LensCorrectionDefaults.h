#pragma once

#include <QString>

class MediaItem;
class MediaParams;

// Switches the lens corrections on the way a new edit of the file starts: profile
// correction ('LCep') 1 for raw and DNG files and 2 otherwise, vignette ('LCev') and
// chromatic aberration ('LCec') 2; each only where its value is still 0.
void setDefaultLensCorrectionModes(const QString& filePath, MediaParams& params);

// The same for the file of item (its folder and file name).
void setDefaultLensCorrectionModesForItem(const MediaItem& item, MediaParams& params);
