#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

namespace {

class MediaItemVirtualCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
    ImageMediaItem master{QUuid::createUuid(), QStringLiteral("/users/test/pictures"), QStringLiteral("test.jpg")};
};

} // namespace

TEST_F(MediaItemVirtualCopyTest, IdentityOfCopies)
{
    MediaItem copy = master.createVirtualCopy();
    MediaItem copyOfCopy = copy.createVirtualCopy();
    EXPECT_TRUE(master.isMaster());
    EXPECT_TRUE(copy.isVirtualCopy());
    EXPECT_FALSE(copy.isMaster());
    EXPECT_EQ(copy.masterId(), master.id());
    EXPECT_EQ(copyOfCopy.masterId(), master.id());
    EXPECT_NE(copy.id(), master.id());
    EXPECT_NE(copyOfCopy.id(), copy.id());
    EXPECT_EQ(copy.type(), MediaItem::ImageItemType);
    EXPECT_EQ(copy.virtualFileId().components().size(), 2);
    EXPECT_EQ(copyOfCopy.virtualFileId().components().size(), 3);
    // Same file; the copy's name does not show in its file name.
    EXPECT_EQ(copy.filePath(), master.filePath());
    EXPECT_EQ(copy.virtualFileName().fileName.toString(), QStringLiteral("test.jpg"));
    EXPECT_TRUE(copy.mediaFile().sharesRecordWith(master.mediaFile()));
}

TEST_F(MediaItemVirtualCopyTest, CopiesSortAfterTheirSource)
{
    QVector<MediaItem> fan, chain;
    MediaItem previous = master;
    for (int i = 0; i < 100; ++i) {
        fan.append(master.createVirtualCopy());
        chain.append(previous.createVirtualCopy());
        previous = chain.last();
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(master.virtualFileId() < fan[i].virtualFileId()) << i;
        EXPECT_TRUE(master.virtualFilePath() < fan[i].virtualFilePath()) << i;
        const MediaItem& source = i == 0 ? static_cast<const MediaItem&>(master) : chain[i - 1];
        EXPECT_TRUE(source.virtualFileId() < chain[i].virtualFileId()) << i;
        EXPECT_TRUE(source.virtualFilePath() < chain[i].virtualFilePath()) << i;
    }
}

TEST_F(MediaItemVirtualCopyTest, DetachedSourceGivesNullItem)
{
    EXPECT_TRUE(master.detachedCopy().createVirtualCopy().isNull());
    const MediaItem clone = master.cloneIdentity();
    EXPECT_EQ(clone.id(), master.id());
    EXPECT_FALSE(clone.sameData(master));
    const MediaItem copy = clone.createVirtualCopy();
    EXPECT_FALSE(copy.isNull());
    EXPECT_TRUE(clone.virtualFilePath() < copy.virtualFilePath());
}

TEST_F(MediaItemVirtualCopyTest, NumberingRunsAcrossTheGroup)
{
    MediaItem first = master.createVirtualCopy();
    EXPECT_EQ(first.name(), QStringLiteral("Copy 1"));
    MediaItem second = first.createVirtualCopy();
    EXPECT_EQ(second.name(), QStringLiteral("Copy 2"));
    EXPECT_EQ(master.createVirtualCopy().name(), QStringLiteral("Copy 3"));
    EXPECT_EQ(master.masterRecord()->virtualCopyCount.load(), 3);
    EXPECT_EQ(master.createVirtualCopy(QStringLiteral("Mine")).name(), QStringLiteral("Mine"));
}

TEST_F(MediaItemVirtualCopyTest, CopyKeepsVirtualPathsAndStartsFromCommittedStep)
{
    VirtualPaths paths;
    paths.insert(VirtualPath(QStringLiteral("kywd:||animals|lion")));
    paths.insert(VirtualPath(QStringLiteral("coll:||public|best")));
    master.setProperty(MediaItemPropertyID::MPR_VirtualPaths, QVariant::fromValue(paths));

    // Source history: one committed step with an aspect ratio, then an uncommitted change.
    MediaParams committed;
    committed.setValue(paramKey("CrAr"), QStringLiteral("3:2"));
    MediaParamsHistory history(committed, QStringLiteral("first"));
    history.setValue(paramKey("CrAr"), QStringLiteral("16:9"));
    master.setHistory(history);

    MediaItem copy = master.createVirtualCopy();
    EXPECT_EQ(copy.virtualPaths(), paths);
    const MediaParamsHistory copied = copy.history();
    ASSERT_EQ(copied.history().entries.size(), 1);
    EXPECT_EQ(copied.index(), 0);
    EXPECT_TRUE(copied.description().startsWith(QStringLiteral("Create Virtual Copy (")));
    EXPECT_EQ(copied.currentMediaParams().value(paramKey("CrAr")).toString(), QStringLiteral("3:2"));
    // The source keeps its own history.
    EXPECT_EQ(master.history().currentMediaParams().value(paramKey("CrAr")).toString(), QStringLiteral("16:9"));

    // No committed step: the copy starts from defaults.
    ImageMediaItem bare(QUuid::createUuid(), QStringLiteral("/a"), QStringLiteral("a.jpg"));
    EXPECT_TRUE(bare.createVirtualCopy().currentParams() == MediaParams());
}

TEST_F(MediaItemVirtualCopyTest, RestoredCopyKeepsRequestedId)
{
    const VirtualFileId stored = VirtualFileId::fromString(QStringLiteral("0/12/345"));
    MediaItem copy = master.makeVirtualCopy(stored);
    EXPECT_EQ(copy.virtualFileId().components(), (QVector<qint64>{0, 12, 345}));
    EXPECT_EQ(master.virtualFileId().childCounter(), 0);
    master.makeVirtualCopy(VirtualFileId());
    EXPECT_EQ(master.virtualFileId().childCounter(), 1);
}
