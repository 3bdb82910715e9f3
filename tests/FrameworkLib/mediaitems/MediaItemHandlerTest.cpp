#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <thread>

#include "FrameworkLib/core/MainWindowAccess.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/ItemCacheInvalidator.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

using P = MediaItemPropertyID;

namespace {

// Records every drop of cached images and what listeners had heard at that moment.
class RecordingCache : public ItemCacheInvalidator
{
public:
    void invalidateItem(const MediaItem& item) override { dropped.append(item.id()); }
    QList<QUuid> dropped;
};

class Window : public QObject
{
    Q_OBJECT
public slots:
    void invalidateThisItem(const QUuid& id) { invalidated.append(id); }

public:
    QList<QUuid> invalidated;
};

class WindowAccess : public MainWindowAccess
{
public:
    explicit WindowAccess(QObject* window) : window_(window) {}
    QObject* mainWindow() const override { return window_; }

private:
    QObject* window_;
};

class Recorder : public MediaItemHandler<MediaItemHandlerMode::All>
{
public:
    Recorder(int id, QStringList* log, const RecordingCache* cache = nullptr)
        : MediaItemHandler(id), log_(log), cache_(cache)
    {}
    ~Recorder() override { stopListening(); }
    void itemPropertyAboutToChange(int sender, const MediaItem& item, MediaItemPropertyID id, const QVariant&) override
    {
        log_->append(QStringLiteral("%1:about %2 from %3 old=%4")
                         .arg(senderId())
                         .arg(MediaItemProperties::idText(id))
                         .arg(sender)
                         .arg(item.property(id).toString()));
    }
    void itemPropertiesAboutToChange(int, const MediaItem&, const QVector<MediaItemPropertyID>& ids,
                                     const QVector<QVariant>&) override
    {
        QStringList names;
        for (MediaItemPropertyID id : ids)
            names << MediaItemProperties::idText(id);
        log_->append(QStringLiteral("%1:aboutMany %2").arg(senderId()).arg(names.join(QLatin1Char(','))));
    }
    void itemChanged(int sender, const MediaItem&) override
    {
        log_->append(QStringLiteral("%1:changed from %2 dropped=%3")
                         .arg(senderId())
                         .arg(sender)
                         .arg(cache_ ? cache_->dropped.size() : -1));
    }
    void poolItemsEvent(int sender, const QList<MediaItem>& items, int kind) override
    {
        log_->append(
            QStringLiteral("%1:pool from %2 n=%3 kind=%4").arg(senderId()).arg(sender).arg(items.size()).arg(kind));
    }

private:
    QStringList* log_;
    const RecordingCache* cache_;
};

class MediaItemHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        declareTestParameters();
        item.setProperty(P::MPR_UncroppedDimensions, QSize(4000, 3000));
    }
    void TearDown() override { MediaItemHandlers::flushPreviewInvalidations(); }
    void processQueued()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<RecordingCache> cache = std::make_shared<RecordingCache>();
    Window window;
    Service<ItemCacheInvalidator>::ScopedOverride installedCache{cache};
    Service<MainWindowAccess>::ScopedOverride installedWindow{std::make_shared<WindowAccess>(&window)};
    QStringList log;
    ImageMediaItem item{QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.jpg")};
};

MediaParamsHistory historyWith(int key, const QVariant& value)
{
    MediaParams p;
    p.setValue(key, value);
    return MediaParamsHistory(p, QString());
}

} // namespace

TEST_F(MediaItemHandlerTest, OrderAndOldStateAndNoOpWrites)
{
    Recorder first(2, &log, cache.get());
    Recorder second(3, &log, cache.get());
    item.setProperty(P::MPR_Title, QStringLiteral("old"));
    EXPECT_EQ(first.setItemProperty(item, P::MPR_Title, QStringLiteral("new")).toString(), QStringLiteral("old"));
    EXPECT_EQ(
        log,
        (QStringList{QStringLiteral("2:about exi~ from 2 old=old")
                         .replace(QLatin1String("exi~"), MediaItemProperties::idText(P::MPR_Title)),
                     QStringLiteral("3:about %1 from 2 old=old").arg(MediaItemProperties::idText(P::MPR_Title)),
                     QStringLiteral("2:changed from 2 dropped=0"), QStringLiteral("3:changed from 2 dropped=0")}));
    log.clear();
    EXPECT_EQ(second.setItemProperty(item, P::MPR_Title, QStringLiteral("new")).toString(), QStringLiteral("new"));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(cache->dropped.isEmpty());
}

TEST_F(MediaItemHandlerTest, SizeAndOrientationInvalidateBeforeAfterNotification)
{
    Recorder listener(2, &log, cache.get());
    listener.setItemProperty(item, P::MPR_UncroppedDimensions, QSize(2000, 1000));
    EXPECT_EQ(log.last(), QStringLiteral("2:changed from 2 dropped=1"));
    EXPECT_EQ(cache->dropped, QList<QUuid>{item.id()});
    EXPECT_TRUE(window.invalidated.isEmpty()); // queued: the window runs later
    processQueued();
    EXPECT_EQ(window.invalidated, QList<QUuid>{item.id()});
    // Also for an item that is not an image.
    MediaItem plain(
        std::make_shared<MediaItem::Data>(1, QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("b.jpg")));
    listener.setItemProperty(plain, P::MPR_Orientation, 6);
    EXPECT_EQ(cache->dropped.size(), 2);
    EXPECT_TRUE(MediaItemHandlers::pendingInvalidations().isEmpty());
}

TEST_F(MediaItemHandlerTest, HistoryWrites)
{
    Recorder listener(2, &log, cache.get());
    // Only a key outside the prefilter differs: two identifiers announced, nothing invalidated.
    listener.setItemProperty(item, P::MPR_RenderParamsHistory,
                             QVariant::fromValue(historyWith(paramKey("FiMO"), paramKey("e4bw"))));
    EXPECT_EQ(log.first(), QStringLiteral("2:aboutMany exiv,exiw"));
    EXPECT_TRUE(cache->dropped.isEmpty());
    // A lens-correction amount differs: invalidated.
    listener.setItemProperty(item, P::MPR_RenderParamsHistory,
                             QVariant::fromValue(historyWith(paramKey("LCpd"), 50.0)));
    EXPECT_EQ(cache->dropped.size(), 1);
}

TEST_F(MediaItemHandlerTest, HistoryDifferingOnlyInDisplayStateIsStoredAndAnnounced)
{
    Recorder listener(2, &log, cache.get());
    MediaParams shown;
    shown.displayParams().previewForWrite().displayMode = PreviewDisplayParams::LayerMask;
    item.setProperty(P::MPR_RenderParamsHistory, QVariant::fromValue(MediaParamsHistory(MediaParams(), QString())));
    // Equal in content: that equality does not see the display state.
    ASSERT_TRUE(item.property(P::MPR_RenderParamsHistory) == QVariant::fromValue(MediaParamsHistory(shown, QString())));
    listener.setItemProperty(item, P::MPR_RenderParamsHistory,
                             QVariant::fromValue(MediaParamsHistory(shown, QString())));
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("2:about exiv from 2 old="), QStringLiteral("2:changed from 2 dropped=0")}));
    EXPECT_EQ(item.currentParams().displayParams().value(paramKey("BKpm")).toInt(),
              PreviewDisplayParams::displayModeKey(PreviewDisplayParams::LayerMask));

    // Handing back the record the item holds changes nothing.
    log.clear();
    listener.setItemProperty(item, P::MPR_RenderParamsHistory, item.property(P::MPR_RenderParamsHistory));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MediaItemHandlerTest, ParameterRules)
{
    Recorder sender(2, &log);
    const QList<MediaItem> items{item};
    // Rule K: a prefilter key that does not change the image queues nothing.
    sender.notifyItemParamAboutToChange(item, paramKey("DFfr"), 3);
    sender.notifyItemParamAboutToChange(item, paramKey("FiMO"), paramKey("e4bw"));
    EXPECT_TRUE(MediaItemHandlers::pendingInvalidations().isEmpty());
    sender.notifyItemParamAboutToChange(item, paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    EXPECT_EQ(MediaItemHandlers::pendingInvalidations().size(), 1);
    MediaItemHandlers::flushPreviewInvalidations();

    // Rule K2 over the whole batch: the crop after 'DFfr' is seen.
    sender.notifyItemsParamValuesAboutToChange(items, {paramKey("DFfr"), paramKey("CrRt")},
                                               {3, QStringLiteral("{0,0.1,0.1,0.9,0.9}")});
    EXPECT_EQ(MediaItemHandlers::pendingInvalidations().size(), 1);
    MediaItemHandlers::flushPreviewInvalidations();
    sender.notifyItemsParamValuesAboutToChange(items, {paramKey("FiMO"), paramKey("DFfr")}, {paramKey("e4bw"), 3});
    EXPECT_TRUE(MediaItemHandlers::pendingInvalidations().isEmpty());

    // Rule H: the item itself is not changed by the test.
    MediaParams lens;
    lens.setValue(paramKey("LCpd"), 50.0);
    sender.notifyItemParamsAboutToChange(item, lens, MediaParamsHistory::MergeFromFirstLayer);
    EXPECT_EQ(MediaItemHandlers::pendingInvalidations().size(), 1);
    EXPECT_TRUE(item.currentParams() == MediaParams());

    // Rule O and rule F.
    MediaItemHandlers::flushPreviewInvalidations();
    sender.notifyItemsPropertyAboutToChange(items, P::MPR_Title, QStringLiteral("x"));
    EXPECT_TRUE(MediaItemHandlers::pendingInvalidations().isEmpty());
    sender.notifyItemsPropertyAboutToChange(items, P::MPR_Orientation, 6);
    sender.notifyItemMediaFileAboutToChange(item, item.mediaFile(), {P::MPR_FileHash});
    EXPECT_EQ(MediaItemHandlers::pendingInvalidations().size(), 2);
}

TEST_F(MediaItemHandlerTest, PropertiesBatchAppliesParamsAndNotifiesOnce)
{
    Recorder listener(2, &log, cache.get());
    MediaParams cropped;
    cropped.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    listener.setItemProperties(item, {P::MPR_Orientation, P::MPR_RenderParams}, {6, QVariant::fromValue(cropped)});
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("2:aboutMany %1,exiw").arg(MediaItemProperties::idText(P::MPR_Orientation)),
                           QStringLiteral("2:changed from 2 dropped=1")}));
    EXPECT_EQ(item.originalOrientation(), 6);
    EXPECT_EQ(item.dimensions(), QSize(3200, 2400));
    log.clear();
    listener.setItemProperties(item, {P::MPR_Title}, {});
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MediaItemHandlerTest, RegistrationAndPoolEvents)
{
    {
        MediaItemHandler<MediaItemHandlerMode::Listen> listenOnly(9);
        MediaItemHandler<MediaItemHandlerMode::Send> sendOnly(10);
        EXPECT_TRUE(MediaItemHandlers::registeredHandlers().contains(&listenOnly));
        EXPECT_FALSE(MediaItemHandlers::registeredHandlers().contains(&sendOnly));
        EXPECT_FALSE(MediaItemHandlers::registeredSenderIds().contains(9));
        EXPECT_TRUE(MediaItemHandlers::registeredSenderIds().contains(10));
        EXPECT_EQ(listenOnly.senderId(), -1);
    }
    EXPECT_TRUE(MediaItemHandlers::registeredHandlers().isEmpty());
    EXPECT_FALSE(MediaItemHandlers::registeredSenderIds().contains(10));

    Recorder pool(1, &log);
    Recorder model(2, &log);
    pool.notifyPoolItemsEvent({item}, 1);
    pool.notifyPoolItemsEvent({}, 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("2:pool from 1 n=1 kind=1")});

    // A handler that stopped listening (first thing in its destructor) hears nothing more,
    // while it can still send.
    model.stopListening();
    model.stopListening();
    EXPECT_FALSE(MediaItemHandlers::registeredHandlers().contains(&model));
    pool.notifyPoolItemsEvent({item}, 2);
    model.notifyPoolItemsEvent({item}, 3);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("2:pool from 1 n=1 kind=1"), QStringLiteral("1:pool from 2 n=1 kind=3")}));
}

TEST_F(MediaItemHandlerTest, HandlerRemovedDuringDispatchIsSkipped)
{
    Recorder* victim = nullptr;
    struct Remover : MediaItemHandler<MediaItemHandlerMode::All>
    {
        explicit Remover(Recorder*& v) : MediaItemHandler(2), victim(v) {}
        void itemChanged(int, const MediaItem&) override { delete std::exchange(victim, nullptr); }
        Recorder*& victim;
    } remover(victim);
    victim = new Recorder(3, &log); // registered after the remover, so it would be called next
    remover.notifyItemChanged(item);
    EXPECT_EQ(victim, nullptr);
    EXPECT_TRUE(log.isEmpty());
}

TEST(MediaItemLists, UniqueMediaItems)
{
    ImageMediaItem a1(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.jpg"));
    MediaItem a2 = a1.cloneIdentity();
    ImageMediaItem b(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("b.jpg"));
    QSet<QUuid> ids{QUuid::createUuid()};
    const QList<MediaItem> unique = uniqueMediaItems({a1, b, a2}, &ids);
    ASSERT_EQ(unique.size(), 2);
    EXPECT_TRUE(unique[0].sameData(b));
    EXPECT_TRUE(unique[1].sameData(a2));
    EXPECT_EQ(ids, (QSet<QUuid>{a1.id(), b.id()}));
    const QSet<QUuid> kept = ids;
    EXPECT_TRUE(uniqueMediaItems({}, &ids).isEmpty());
    EXPECT_EQ(ids, kept);
    EXPECT_EQ(mediaItemIds({a1, b, a2}), (QSet<QUuid>{a1.id(), b.id()}));
}

// Two threads write one item through handlers while a listener reads it; run under
// ThreadSanitizer to see the send lock at work.
TEST(MediaItemThreads, ConcurrentPropertyWrites)
{
    declareTestParameters();
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.jpg"));
    struct Reader : MediaItemHandler<MediaItemHandlerMode::Listen>
    {
        void itemChanged(int, const MediaItem& i) override
        {
            sum += i.starRating() + i.property(P::MPR_Title).toString().size();
        }
        long sum = 0;
    } reader;
    constexpr int kWrites = 2000;
    auto writer = [&](int id) {
        MediaItemHandler<MediaItemHandlerMode::Send> sender(id);
        for (int i = 0; i < kWrites; ++i) {
            sender.setItemProperty(item, P::MPR_StarRating, (i + id) % 6);
            sender.setItemProperty(item, P::MPR_Title, QString::number(i * id));
            sender.setItemProperty(item, P::MPR_UncroppedDimensions, QSize(100 + i % 7, 100));
        }
    };
    std::thread pool(writer, 1); // a std::thread: ThreadSanitizer sees its start and join
    writer(2);
    pool.join();
    EXPECT_GE(item.starRating(), 0);
    EXPECT_GT(reader.sum, 0);
    MediaItemHandlers::flushPreviewInvalidations();
}

#include "MediaItemHandlerTest.moc"
