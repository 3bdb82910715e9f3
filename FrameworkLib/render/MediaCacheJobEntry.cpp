#include "FrameworkLib/render/MediaCacheJobEntry.h"

QString mediaCacheJobTypeName(int jobType)
{
    static const char* const names[] = {"FinalRendering",       "FullResPreview",      "FullResPreviewBackground",
                                        "SettingThumbnail",     "BatchThumbnail",      "NavigatorThumbnail",
                                        "PreCacheStandardSize", "PixelPickingRequest", "MakeSpaceForPreCache",
                                        "CalculateHistogram",   "DiskCaching",         "RenderAllLayers"};
    if (jobType < 0 || jobType >= int(sizeof(names) / sizeof(names[0])))
        return QString();
    return QString::fromLatin1(names[jobType]);
}
