#include "FrameworkLib/lenscorrection/LensCorrectionDefaults.h"

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/MediaFileType.h"

void defaultLensCorrectionModes(const QString& filePath, QVariant& distortion, QVariant& vignetting,
                                QVariant& chromaticAberration)
{
    if (distortion.toInt() != 0 && vignetting.toInt() != 0 && chromaticAberration.toInt() != 0)
        return;
    const int profileMode = isRawMediaFileType(mediaFileTypeFromPath(filePath)) ? 1 : 2;
    if (distortion.toInt() == 0)
        distortion = QVariant(profileMode);
    if (vignetting.toInt() == 0)
        vignetting = QVariant(2);
    if (chromaticAberration.toInt() == 0)
        chromaticAberration = QVariant(2);
}

void setDefaultLensCorrectionModes(const QString& filePath, MediaParams& params)
{
    const int keys[] = {paramKey("LCep"), paramKey("LCev"), paramKey("LCec")};
    QVariant modes[3] = {params.value(keys[0]), params.value(keys[1]), params.value(keys[2])};
    defaultLensCorrectionModes(filePath, modes[0], modes[1], modes[2]);
    for (int i = 0; i < 3; ++i)
        params.setValue(keys[i], modes[i]);
}

void setDefaultLensCorrectionModesForItem(const MediaItem& item, MediaParams& params)
{
    setDefaultLensCorrectionModes(item.filePath().filePath(), params);
}
