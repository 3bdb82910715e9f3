#include "FrameworkLib/lenscorrection/LensCorrectionDefaults.h"

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/MediaFileType.h"

void setDefaultLensCorrectionModes(const QString& filePath, MediaParams& params)
{
    const int profileMode = isRawMediaFileType(mediaFileTypeFromPath(filePath)) ? 1 : 2;
    const struct
    {
        int key;
        int value;
    } modes[] = {{paramKey("LCep"), profileMode}, {paramKey("LCev"), 2}, {paramKey("LCec"), 2}};
    for (const auto& m : modes) {
        if (params.value(m.key).toInt() == 0)
            params.setValue(m.key, m.value);
    }
}

void setDefaultLensCorrectionModesForItem(const MediaItem& item, MediaParams& params)
{
    setDefaultLensCorrectionModes(item.filePath().filePath(), params);
}
