#include "FrameworkLib/render/MediaCacheJobEntry.h"

#include <atomic>

int MediaCacheJobEntry::nextJobId()
{
    static std::atomic<int> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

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
