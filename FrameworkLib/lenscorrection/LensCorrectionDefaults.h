#pragma once

#include <QString>
#include <QVariant>

class MediaItem;
class MediaParams;

// The defaults of the lens-correction modes of a file: profile correction ('LCep') 1 for raw
// and DNG files and 2 otherwise, vignette ('LCev') and chromatic aberration ('LCec') 2. A
// mode that reads 0 (or no number) takes its default; the others stay exactly as they were.
void defaultLensCorrectionModes(const QString& filePath, QVariant& distortion, QVariant& vignetting,
                                QVariant& chromaticAberration);
// The same on an edit; afterwards it holds all three modes.
void setDefaultLensCorrectionModes(const QString& filePath, MediaParams& params);

// The same for the file of item (its folder and file name).
void setDefaultLensCorrectionModesForItem(const MediaItem& item, MediaParams& params);
