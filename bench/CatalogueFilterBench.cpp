// CatalogueBench filter: 160,000 items held by the uncommitted-changes cache, one search
// view (two words, an ISO condition, a recursive folder scope) refiltered over all of them,
// and the cost of caching and discarding them all. Writes the same items' folders, ISO values
// and tokens to items.db so that the sqlite3 shell can count the same matches.

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsUncommitedCache.h"
#include "FrameworkLib/db/DBOpsUncommitedCachePrivate.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class IsoEquals : public SearchValueData
{
public:
    explicit IsoEquals(int iso) : iso_(iso) {}
    bool isEmpty() const override { return false; }
    bool matches(const QVariant& v) const override { return v.toInt() == iso_; }
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new IsoEquals(iso_));
    }

private:
    int iso_;
};

MediaList makeItems(int count)
{
    static const char* const makes[] = {"Canon", "Nikon", "Fujifilm", "Sony"};
    static const char* const words[] = {"red", "blue", "green", "car", "tree"};
    MediaList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString folder
            = i % 3 == 0 ? QStringLiteral("/p/b/%1/").arg(i % 40) : QStringLiteral("/p/a/%1/").arg(i % 40);
        const QString name = QStringLiteral("%1 %2 IMG_%3.jpg")
                                 .arg(QLatin1String(words[i % 5]), QLatin1String(words[(i / 5) % 5]))
                                 .arg(i);
        ImageMediaItem item(QUuid::createUuid(), folder, name);
        item.setProperty(MediaItemPropertyID::MPR_CameraMake, QLatin1String(makes[(i / 7) % 4]));
        item.setProperty(MediaItemPropertyID::MPR_ISO, 100 << ((i / 11) % 4));
        items.append(item);
    }
    return items;
}

bool writeItemsDb(const MediaList& items, const QString& file)
{
    QFile::remove(file);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filter_bench"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("CREATE TABLE Items (Folder TEXT, Iso INTEGER, Tokens TEXT)"))
            && q.exec(QStringLiteral("CREATE INDEX IdxItems_Folder ON Items (Folder)")) && db.transaction()
            && q.prepare(QStringLiteral("INSERT INTO Items (Folder, Iso, Tokens) VALUES (?, ?, ?)"));
        for (int i = 0; ok && i < items.size(); ++i) {
            const MediaItem& item = items.at(i);
            q.addBindValue(item.mediaFile().folder().toString());
            q.addBindValue(item.property(MediaItemPropertyID::MPR_ISO));
            q.addBindValue(foldSearchText(imageSearchWords(item).join(QLatin1Char(' '))));
            ok = q.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "items.db: %s\n", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("filter_bench"));
    return ok;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int runFilterBench(int count, const QString& folder)
{
    const MediaList items = makeItems(count);
    if (!writeItemsDb(items, QDir(folder).filePath(QStringLiteral("items.db"))))
        return 1;

    ParsedSearch search;
    search.words = QStringList{QStringLiteral("canon"), QStringLiteral("red")};
    search.conditions.append(SearchCondition(MediaItemPropertyID::MPR_ISO, std::make_shared<IsoEquals>(400)));
    const UniPath scope(VirtualPath(FolderString(QStringLiteral("/p/a/"))), true);

    std::vector<double> refilter;
    std::vector<double> cacheDiscard;
    int matches = -1;
    for (int run = 0; run < 3; ++run) {
        DBOpsUncommitedCache cache(DBOpsUncommitedCache::MemoryStore);
        cache.setEnabled(true);
        QElapsedTimer timer;
        timer.start();
        cache.cacheMediaItemsChange(DBOpAdd, items);
        cache.discardMediaItemsChange(DBOpAdd, items, DBOp::Done);
        cacheDiscard.push_back(timer.nsecsElapsed() / 1e6);

        cache.cacheMediaItemsChange(DBOpAdd, items);
        MediaList ins;
        cache.addSearchFilter(scope, search, &ins, nullptr, QUuid::createUuid());
        matches = ins.size();
        int reported = 0;
        QObject::connect(
            &cache, &DBOpsUncommitedCache::filteredIns,
            [&reported](const UniPath&, const MediaList& mis, const QVariant&) { reported += mis.size(); });
        timer.restart();
        cache.store()->refilterAll();
        refilter.push_back(timer.nsecsElapsed() / 1e6);
        if (reported != matches) {
            std::fprintf(stderr, "refilter reported %d, seeding %d\n", reported, matches);
            return 1;
        }
    }
    std::printf("items: %d matches: %d\n", count, matches);
    std::printf("refilter: %.1f ms (median of 3)\n", medianOf(refilter));
    std::printf("cache+discard: %.1f ms (median of 3)\n", medianOf(cacheDiscard));
    return 0;
}
