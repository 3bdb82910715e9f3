#include <gtest/gtest.h>

#include "FrameworkLib/previewcache/MediaCache.h"

namespace {

class LocalCache : public MediaCache
{};

MediaItem loadedItem()
{
    MediaItem item(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                     QStringLiteral("/photos/"), QStringLiteral("a.jpg")));
    item.setLoaded(true);
    return item;
}

} // namespace

TEST(MediaCacheResume, JobsAreTakenAgainAfterAResume)
{
    LocalCache cache;
    const MediaCacheJobEntry job;
    cache.stopProcessing();
    EXPECT_FALSE(cache.addJob(loadedItem(), DisplayParams(), job, nullptr, 1, nullptr));
    cache.resumeProcessing();
    EXPECT_FALSE(cache.isProcessingStopped());
    EXPECT_TRUE(cache.addJob(loadedItem(), DisplayParams(), job, nullptr, 2, nullptr));
    EXPECT_EQ(cache.queuedJobs().size(), 1);
}
