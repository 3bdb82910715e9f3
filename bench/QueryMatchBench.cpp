// A three-term smart collection (rating 3 or more, label "yellow" without case, text
// "beach") tested against 100,000 image items in memory, each through a fresh strict query
// of the item as the property filters do, so the property snapshots are part of the time.
//   query_match [--threads=N] [--items=N]      prints matches, total ms and snapshot ms
//   query_match --dump=FILE [--items=N]         writes the same rows for sqlite3 (tab-separated)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <QFile>
#include <QTextStream>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

namespace {

using P = MediaItemPropertyID;
using Clock = std::chrono::steady_clock;

std::vector<MediaItem> makeItems(int count)
{
    static const char* const labels[] = {"Yellow", "red", "yellow", "green", ""};
    static const char* const places[] = {"Beach day", "city", "mountains", "beach-volley", "forest", "home"};
    std::vector<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("/photos/%1/%2 %3/").arg(2010 + i % 12).arg(places[i % 6]).arg(i % 97);
        ImageMediaItem item(QUuid::createUuid(), folder, QStringLiteral("IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0')));
        item.setProperty(P::MPR_StarRating, i % 6);
        item.setProperty(P::MPR_ColorLabel, QString::fromLatin1(labels[i % 5]));
        items.push_back(item);
    }
    return items;
}

MediaItemsQuery smartCollection()
{
    using Term = MediaItemsQuery::Term;
    return MediaItemsQuery(
        {Term(qint64(P::MPR_StarRating), SearchValue::range(3, {}, true, true, false, false)),
         Term(qint64(P::MPR_ColorLabel), SearchValue::string(QStringLiteral("yellow"))),
         Term(qint64(P::MPR_AnySearchableText), SearchValue(std::make_unique<SVDFullText>(QStringLiteral("beach"))))},
        MediaItemsQuery::AllTerms, QStringLiteral("bench"));
}

template <typename Work> double timedOverThreads(int threads, int count, Work work)
{
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { work(count * t / threads, count * (t + 1) / threads, t); });
    for (std::thread& th : pool)
        th.join();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 1;
    int count = 100000;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--items=", 8) == 0)
            count = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--dump=", 7) == 0)
            dump = argv[i] + 7;
    }
    registerMediaItemMetaTypes();
    const std::vector<MediaItem> items = makeItems(count);

    if (dump) {
        QFile file(QString::fromLocal8Bit(dump));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QTextStream out(&file);
        for (const MediaItem& item : items)
            out << item.starRating() << '\t' << item.colorLabel() << '\t'
                << imageSearchWords(item).join(QLatin1Char(' ')) << '\n';
        return 0;
    }

    const MediaItemsQuery query = smartCollection();
    std::vector<int> matched(threads, 0);
    const double totalMs = timedOverThreads(threads, count, [&](int begin, int end, int t) {
        for (int i = begin; i < end; ++i)
            if (query.matches(items[i].property(P::MPR_Query).value<MediaItemsQuery>()))
                ++matched[t];
    });
    const double snapshotMs = timedOverThreads(threads, count, [&](int begin, int end, int) {
        for (int i = begin; i < end; ++i)
            (void)items[i].property(P::MPR_Query);
    });
    int total = 0;
    for (int m : matched)
        total += m;
    std::printf("threads %d: matched %d of %d in %.2f ms (snapshots alone %.2f ms)\n", threads, total, count, totalMs,
                snapshotMs);
    return 0;
}
