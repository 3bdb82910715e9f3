#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/MediaItemWithCopies.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

namespace {

MediaParamsHistory historyWith(const QString& ratio)
{
    MediaParams params;
    params.setValue(paramKey("CrAr"), ratio);
    return MediaParamsHistory(params, QStringLiteral("step"));
}

QString ratioOf(const MediaItem& item)
{
    return item.history().currentMediaParams().value(paramKey("CrAr")).toString();
}

} // namespace

TEST(MediaItemWithCopiesTest, DetachGivesEveryItemItsOwnData)
{
    declareTestParameters();
    ImageMediaItem master(QUuid::createUuid(), QStringLiteral("/pictures"), QStringLiteral("a.jpg"));
    master.setHistory(historyWith(QStringLiteral("3:2")));
    const MediaItem copy = master.createVirtualCopy();

    MediaItemWithCopies alone{master, {}};
    alone.detach();
    EXPECT_FALSE(alone.item.sameData(master));
    EXPECT_EQ(alone.item.id(), master.id());
    EXPECT_TRUE(alone.virtualCopies.isEmpty());

    const QList<MediaItem> shared = {copy};
    MediaItemWithCopies record{master, shared};
    record.detach();
    EXPECT_FALSE(record.item.sameData(master));
    ASSERT_EQ(record.virtualCopies.size(), 1);
    EXPECT_FALSE(record.virtualCopies.first().sameData(copy));
    // The list it shared keeps the former data.
    EXPECT_TRUE(shared.first().sameData(copy));

    // Edits no longer travel between the record and the items it was built from.
    record.item.setHistory(historyWith(QStringLiteral("16:9")));
    EXPECT_EQ(ratioOf(master), QStringLiteral("3:2"));
    master.setHistory(historyWith(QStringLiteral("1:1")));
    EXPECT_EQ(ratioOf(record.item), QStringLiteral("16:9"));
}
