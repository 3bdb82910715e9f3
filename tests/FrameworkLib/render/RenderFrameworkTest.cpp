#include <atomic>
#include <cstring>
#include <stdexcept>

#include <thread>

#include <gtest/gtest.h>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/previewcache/MediaCache.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderInBlocksProgress.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/RenderResult.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/StageOutputStore.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"
#include "platform/syslog/SystemLog.h"

namespace {

std::shared_ptr<KSImageBuffer> greyImage(const IntRect& r)
{
    auto img = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false), r, 1, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            *img->PixelAddress(x, y) = (unsigned char)((x * 7 + y * 3) & 0x3f);
    return img;
}

// Adds a constant to every sample; reads its input at the same coordinates.
class AddStage : public RenderStage
{
public:
    AddStage(RenderPipeline* p, const QString& n, int add, int key = 0) : RenderStage(p, n, 0, true), amount(add)
    {
        if (key)
            parameterKeys.append(key);
    }
    class Task : public TileRenderStageTask
    {
    public:
        Task(RenderStage* s, RenderParameters* p, std::shared_ptr<KSImageBuffer> t, int i, int n, int add)
            : TileRenderStageTask(s, p, std::move(t), i, n), amount(add)
        {}
        void Run() override
        {
            parameters->abortTester->CheckAbort();
            const KSImageBuffer& in = *parameters->input;
            for (int y = tile->bounds.top; y < tile->bounds.bottom; ++y)
                for (int x = tile->bounds.left; x < tile->bounds.right; ++x)
                    *tile->PixelAddress(x, y) = (unsigned char)(*in.PixelAddress(x, y) + amount);
            progressSink->SetProgress(1.0);
        }
        int amount;
    };
    RenderTaskList DivideIntoTasks(int n, RenderParameters* p) override
    {
        ++runs;
        if (!p->output) {
            p->output = std::make_shared<KSImageBuffer>(p->input->organization, p->stageOutputRect, 1, false);
        }
        return makeTileTasks<Task>(static_cast<RenderStage*>(this), p, *p->output,
                                   p->output->bounds.DivideIntoSquares(uint32_t(n)), amount);
    }
    int amount;
    int runs = 0;
};

class TwoStagePipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams&, int) override
    {
        stages.clear();
        first = std::make_shared<AddStage>(this, QStringLiteral("First"), 1, renderParamKey("Frst"));
        second = std::make_shared<AddStage>(this, QStringLiteral("Second"), 10, renderParamKey("Scnd"));
        stages = {first, second};
        NumberStages();
    }
    std::shared_ptr<AddStage> first, second;
};

struct Recorder : ProgressAbortDelegate
{
    void SetProgress(double v) override { last = v; }
    std::atomic<double> last{0.0};
};

KSResult render(const std::shared_ptr<RenderPipeline>& pipe, const std::shared_ptr<KSImageBuffer>& src,
                const std::shared_ptr<KSImageBuffer>& dst, int tiles,
                std::shared_ptr<ProgressAbortDelegate> progress = nullptr,
                ActiveItemRenderCacheInterface* cache = nullptr, const MediaParams& params = MediaParams())
{
    ActiveItemRenderCacheInterface none;
    RenderContext ctx(progress, 1, tiles, params, false, false, true, src->bounds, src->bounds, src->bounds,
                      src->bounds, 1, 0, src, nullptr, dst, cache ? cache : &none);
    std::shared_ptr<RenderPipeline> p = pipe;
    return RunSinglePipeline(ctx, p);
}

} // namespace

TEST(RenderResult, CombinesWorstFirst)
{
    struct Case
    {
        std::vector<KSResult> in;
        KSResult out;
    };
    const Case cases[] = {{{}, 0},
                          {{0, 1, 0}, 1},
                          {{1, -1}, -1},
                          {{-1, 1}, -1},
                          {{-108, -1, 1}, -108},
                          {{1, -108, -1}, -108},
                          {{-1, 1, -108}, -108},
                          {{5}, 0},
                          {{1, 5}, 1}};
    for (const auto& c : cases) {
        KSResult acc = 0;
        for (KSResult r : c.in)
            ReduceTaskResults(acc, r);
        EXPECT_EQ(acc, c.out);
    }
}

TEST(RenderResult, ExceptionsBecomeCodes)
{
    struct Aborted : AbortTester
    {
        bool IsAborted() override { return true; }
    } aborted;
    EXPECT_EQ(runWorkUnit("t", [] { throw std::bad_alloc(); }), -108);
    EXPECT_EQ(runWorkUnit("t", [] { throw std::runtime_error("x"); }), -1);
    EXPECT_EQ(runWorkUnit("t", [] { throw 42; }), -1);
    EXPECT_EQ(runWorkUnit("t", [&] { aborted.CheckAbort(); }), 1);
    DummyAbortTester never;
    EXPECT_EQ(runWorkUnit("t", [&] { never.CheckAbort(); }), 0);
}

TEST(RenderStage, ProcessTasksMapsAndShareSink)
{
    struct Throwing : RenderStageTask
    {
        Throwing(int k) : RenderStageTask(nullptr, nullptr), kind(k) {}
        void Run() override
        {
            if (kind == 1)
                throw std::bad_alloc();
            if (kind == 2)
                throw RenderAbortException();
        }
        int kind;
    };
    struct Stage : RenderStage
    {
        Stage() : RenderStage(nullptr, QStringLiteral("S")) {}
        RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
    } stage;
    auto sink = std::make_shared<DummyProgressUpdateSink>();
    RenderTaskList tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(std::make_shared<Throwing>(i == 3 ? 1 : i == 7 ? 2 : 0));
    EXPECT_EQ(stage.ProcessTasks(sink, ActiveItemRenderCacheInterface(), tasks), -108);
    for (const auto& t : tasks)
        EXPECT_EQ(t->ProgressSink(), sink);
    RenderTaskList one{std::make_shared<Throwing>(2)};
    EXPECT_EQ(stage.ProcessTasks(sink, ActiveItemRenderCacheInterface(), one), 1);
    RenderTaskList none;
    EXPECT_EQ(stage.ProcessTasks(sink, ActiveItemRenderCacheInterface(), none), 0);
}

TEST(RenderPipelineRunner, TiledOutputEqualsWholeImage)
{
    const IntRect r(0, 0, 37, 23);
    auto src = greyImage(r);
    auto whole = std::make_shared<KSImageBuffer>(src->organization, r, 1, false);
    auto tiled = std::make_shared<KSImageBuffer>(src->organization, r, 1, false);
    auto progress = std::make_shared<Recorder>();
    ASSERT_EQ(render(std::make_shared<TwoStagePipeline>(), src, whole, 1), 0);
    ASSERT_EQ(render(std::make_shared<TwoStagePipeline>(), src, tiled, 7, progress), 0);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(*whole->PixelAddress(x, y), *src->PixelAddress(x, y) + 11);
            ASSERT_EQ(*tiled->PixelAddress(x, y), *whole->PixelAddress(x, y));
        }
    EXPECT_DOUBLE_EQ(progress->last, 1.0);
}

TEST(RenderPipelineRunner, AbortStopsBeforeNextStage)
{
    struct Abort : ProgressAbortDelegate
    {};
    auto progress = std::make_shared<Abort>();
    progress->setAborted(true);
    auto pipe = std::make_shared<TwoStagePipeline>();
    auto src = greyImage(IntRect(0, 0, 8, 8));
    auto dst = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
    EXPECT_EQ(render(pipe, src, dst, 4, progress), 1);
    EXPECT_EQ(pipe->first->runs, 1);
    EXPECT_EQ(pipe->second->runs, 0);
}

TEST(RenderPipelineRunner, DestinationOutsideNeededInputFails)
{
    auto pipe = std::make_shared<TwoStagePipeline>();
    auto src = greyImage(IntRect(0, 0, 8, 8));
    auto dst = std::make_shared<KSImageBuffer>(src->organization, IntRect(20, 20, 30, 30), 1, false);
    EXPECT_EQ(render(pipe, src, dst, 1), -1);
    EXPECT_TRUE(pipe->stages.empty());
    // An empty pipeline succeeds.
    EXPECT_EQ(render(std::make_shared<RenderPipeline>(), src,
                     std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false), 1),
              0);
}

TEST(RenderPipelineRunner, EmptySourceOrOutputBoundsFail)
{
    auto src = greyImage(IntRect(0, 0, 8, 8));
    auto dst = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
    const IntRect empty(0, 0, 0, 8);
    for (int which = 0; which < 2; ++which) {
        auto pipe = std::make_shared<TwoStagePipeline>();
        ActiveItemRenderCacheInterface none;
        RenderContext ctx(nullptr, 1, 1, MediaParams(), false, false, true, which == 0 ? empty : src->bounds,
                          src->bounds, src->bounds, which == 1 ? empty : src->bounds, 1, 0, src, nullptr, dst, &none);
        std::shared_ptr<RenderPipeline> p = pipe;
        EXPECT_EQ(RunSinglePipeline(ctx, p), -1) << which;
        EXPECT_TRUE(pipe->stages.empty()) << which;
    }
}

TEST(RenderPipelineRunner, ExceptionBeforeBlocksBecomesCode)
{
    struct Bad : RenderPipeline
    {
        void BuildStages(const MediaParams&, int) override { throw std::bad_alloc(); }
    };
    auto src = greyImage(IntRect(0, 0, 4, 4));
    EXPECT_EQ(render(std::make_shared<Bad>(), src,
                     std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false), 1),
              -108);
}

TEST(RenderInBlocksProgress, WeightsByAreaAndNeverGoesBack)
{
    Recorder target;
    RenderInBlocksProgress p(&target, {IntRect(0, 0, 100, 100), IntRect(0, 0, 300, 100)});
    EXPECT_FLOAT_EQ(p.weight(0), 0.25f);
    EXPECT_FLOAT_EQ(p.weight(1), 0.75f);
    p.SetProgress(1.0);
    p.NextBlock();
    p.SetProgress(0.5);
    EXPECT_FLOAT_EQ(float(target.last), 0.625f);
    p.SetProgress(0.4);
    EXPECT_FLOAT_EQ(float(target.last), 0.625f);
}

TEST(RenderPipelineRunner, TimingLineAndScales)
{
    EXPECT_EQ(renderStageTimingLine(0, 3, QStringLiteral("BasicPanel"), QStringLiteral("false"), 12, 0,
                                    IntRect(0, 0, 640, 480)),
              QStringLiteral("RunSinglePipeline: Layer[ 0] Stage[ 3] Name[          BasicPanel] CacheHit[false] "
                             "Time[  12 ms] Block[ 0: (0x0)-(640,480)]"));
    const auto s = orientedScale(IntRect(0, 0, 4000, 3000), IntRect(0, 0, 1000, 750), 1);
    EXPECT_DOUBLE_EQ(1.0 / ((s.first + s.second) / 2), 4.0);
    const auto q = orientedScale(IntRect(0, 0, 4000, 3000), IntRect(0, 0, 750, 1000), 6);
    EXPECT_DOUBLE_EQ(q.first, 0.25);
    EXPECT_EQ(scaleRectRounded(IntRect(1, 1, 3, 3), 0.5, 0.25), IntRect(1, 0, 2, 1));
}

// A fresh preview cache as the store of stage outputs for each test.
struct FreshCache : MediaCache
{};

class RenderCacheTest : public ::testing::Test
{
protected:
    std::shared_ptr<MediaCache> store = std::make_shared<FreshCache>();
    Service<StageOutputStore>::ScopedOverride installed{store};
    QUuid item = QUuid::createUuid();
};

TEST_F(RenderCacheTest, KeysAndNullItem)
{
    ActiveItemRenderCacheInterface cache(item, 1);
    EXPECT_EQ(cache.makeKey(3, QStringLiteral("BasicPanel0")), QStringLiteral("3-=-BasicPanel0-=-FullResPreview"));
    ActiveItemRenderCacheInterface off;
    auto e = makeRenderCacheEntry(nullptr, {});
    EXPECT_TRUE(e->key.isEmpty());
    EXPECT_FALSE(e->imageMissing);
    EXPECT_EQ(e->lastUse, -1);
    off.store(e, IntRect(0, 0, 1, 1), 0, QStringLiteral("A0"));
    EXPECT_FALSE(off.lookup(IntRect(0, 0, 1, 1), IntRect(0, 0, 1, 1), 0, QStringLiteral("A0")));
    EXPECT_TRUE(off.statusReport().isEmpty());
    // An output without image comes back without image.
    cache.store(e, IntRect(0, 0, 1, 1), 0, QStringLiteral("A0"));
    auto back = cache.lookup(IntRect(0, 0, 1, 1), IntRect(0, 0, 1, 1), 0, QStringLiteral("A0"));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->image);
}

TEST_F(RenderCacheTest, LayersOnlyInRenderAllLayersMode)
{
    ActiveItemRenderCacheInterface one(item, 1), all(item, 11);
    auto e = makeRenderCacheEntry(nullptr, {});
    one.setLayerImage(e, IntRect(), 2);
    EXPECT_FALSE(one.layerImage(IntRect(), IntRect(), 2));
    all.setLayerImage(e, IntRect(), 2);
    EXPECT_EQ(all.layerImage(IntRect(), IntRect(), 2), e);
    EXPECT_FALSE(all.layerImage(IntRect(), IntRect(), 1));
}

TEST_F(RenderCacheTest, RemoveAndDropStale)
{
    ActiveItemRenderCacheInterface cache(item, 1), other(item, 0);
    auto e = makeRenderCacheEntry(nullptr, {});
    const QStringList names = {"A0", "B0", "MaskGen0", "C0", "D0", "E0", "F0", "G0", "H0", "I0", "J0"};
    for (int n = 0; n < names.size(); ++n)
        cache.store(e, IntRect(), n, names[n]);
    other.store(e, IntRect(), 5, QStringLiteral("X0"));
    cache.removeStageEntriesFrom(2, QStringLiteral("MaskGen"));
    QStringList keys = store->activeItemKeys(item);
    EXPECT_TRUE(keys.contains("2-=-MaskGen0-=-FullResPreview"));
    EXPECT_TRUE(keys.contains("1-=-B0-=-FullResPreview"));
    EXPECT_FALSE(keys.contains("3-=-C0-=-FullResPreview"));
    EXPECT_FALSE(keys.contains("10-=-J0-=-FullResPreview"));
    EXPECT_TRUE(keys.contains("5-=-X0-=-FinalRendering"));
    dropStaleStageCache(cache, 0, 8);
    keys = store->activeItemKeys(item);
    EXPECT_EQ(keys, QStringList{"5-=-X0-=-FinalRendering"});
}

TEST_F(RenderCacheTest, StageRestoresWhenParametersUnchanged)
{
    RenderPipeline pipe;
    AddStage stage(&pipe, QStringLiteral("TempTintDetail"), 1);
    stage.layer = 2;
    EXPECT_EQ(stage.cacheKey(), QStringLiteral("TempTintDetail2"));
    const int k[] = {renderParamKey("Aaaa"), renderParamKey("Bbbb"), renderParamKey("Cccc"), renderParamKey("Dddd")};
    stage.parameterKeys = {k[0], k[1], k[2]};
    RenderParameters params;
    params.outputBounds = IntRect(0, 0, 4, 4);
    for (int i = 0; i < 4; ++i)
        params.parameters.setValue(k[i], i);
    ActiveItemRenderCacheInterface cache(item, 1);
    auto img = greyImage(IntRect(0, 0, 4, 4));
    stage.StoreToCache(cache, params, img);
    EXPECT_TRUE(pipe.restoreBlocked);
    std::shared_ptr<ActiveImageCacheEntry> entry;
    EXPECT_FALSE(stage.RestoreFromCache(cache, params, IntRect(0, 0, 4, 4), entry));
    pipe.restoreBlocked = false;
    ASSERT_TRUE(stage.RestoreFromCache(cache, params, IntRect(0, 0, 4, 4), entry));
    EXPECT_EQ(entry->image, img);
    // Four keys now, three kept values: no match.
    stage.parameterKeys.append(k[3]);
    EXPECT_FALSE(stage.RestoreFromCache(cache, params, IntRect(0, 0, 4, 4), entry));
    stage.parameterKeys.removeLast();
    params.parameters.setValue(k[1], 99);
    EXPECT_FALSE(stage.RestoreFromCache(cache, params, IntRect(0, 0, 4, 4), entry));
}

TEST_F(RenderCacheTest, ResumeOrHitOnLastStageStillFillsDestination)
{
    // A pipeline that resumes past all its stages from a kept image.
    struct Resuming : TwoStagePipeline
    {
        Resuming() { resumable = true; }
        void FindResumePoint(ActiveItemRenderCacheInterface&, RenderParameters& p, const std::vector<IntRect>&,
                             int& last, std::shared_ptr<KSImageBuffer>& img, QList<int>& list) override
        {
            last = 1;
            img = kept;
            list.clear();
            (void)p;
        }
        std::shared_ptr<KSImageBuffer> kept;
    };
    auto src = greyImage(IntRect(0, 0, 6, 5));
    auto pipe = std::make_shared<Resuming>();
    pipe->kept = greyImage(IntRect(0, 0, 6, 5));
    *pipe->kept->PixelAddress(2, 2) = 200;
    auto dst = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
    ActiveItemRenderCacheInterface cache(item, 1);
    ASSERT_EQ(render(pipe, src, dst, 2, nullptr, &cache), 0);
    EXPECT_EQ(pipe->first->runs + pipe->second->runs, 0);
    EXPECT_EQ(*dst->PixelAddress(2, 2), 200);

    // Second render of an unchanged pipeline: both stages come from the cache.
    auto plain = std::make_shared<TwoStagePipeline>();
    auto d1 = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
    ASSERT_EQ(render(plain, src, d1, 2, nullptr, &cache), 0);
    auto again = std::make_shared<TwoStagePipeline>();
    auto d2 = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
    std::memset(d2->data, 0, size_t(d2->rowBytes) * 5);
    ActiveItemRenderCacheInterface cache2(item, 1);
    ASSERT_EQ(render(again, src, d2, 2, nullptr, &cache2), 0);
    EXPECT_EQ(again->first->runs, 0);
    EXPECT_EQ(again->second->runs, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(*d2->PixelAddress(x, y), *d1->PixelAddress(x, y));
}

TEST_F(RenderCacheTest, StageTimingSwitchReachesRendersOnWorkerThreads)
{
    // Captures what the process-wide log sends to the system log.
    struct CapturedLog
    {
        CapturedLog()
        {
            ApplicationLog::instance()->setSystemLogSink([this](const QByteArray& entry) { lines.append(entry); });
        }
        ~CapturedLog() { ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog); }
        int timingLines() const
        {
            int n = 0;
            for (const QByteArray& line : lines)
                n += line.contains("RunSinglePipeline: Layer[") ? 1 : 0;
            return n;
        }
        QList<QByteArray> lines;
    };
    testutils::TempDir dir;
    SharedSettings::setFilePath(dir.filePath(QStringLiteral("shared.ini")));
    auto src = greyImage(IntRect(0, 0, 6, 5));
    auto renderOnWorker = [&] {
        KSResult result = -1;
        std::thread worker([&] {
            ActiveItemRenderCacheInterface cache(item, 1);
            auto dst = std::make_shared<KSImageBuffer>(src->organization, src->bounds, 1, false);
            result = render(std::make_shared<TwoStagePipeline>(), src, dst, 2, nullptr, &cache);
        });
        worker.join();
        return result;
    };

    // Written to the store as any editor of the settings would, and through the setter.
    for (bool on : {false, true, false}) {
        {
            SharedSettings settings;
            settings.setValue(QStringLiteral("FilterDialog/Profile RenderStage"), on);
        }
        CapturedLog log;
        ASSERT_EQ(renderOnWorker(), 0);
        EXPECT_EQ(log.timingLines(), on ? 2 : 0) << on;
    }
    setRenderStageProfilingEnabled(true);
    {
        CapturedLog log;
        ASSERT_EQ(renderOnWorker(), 0);
        EXPECT_EQ(log.timingLines(), 2);
    }
    EXPECT_TRUE(renderStageProfilingEnabled());
    SharedSettings::setFilePath(QString());
}
