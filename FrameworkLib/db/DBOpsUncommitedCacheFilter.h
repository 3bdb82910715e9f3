#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <memory>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class SearchValueData;

using MediaList = QList<MediaItem>;

// One condition of a view: a property and the matcher its value must satisfy.
using SearchCondition = QPair<MediaItemPropertyID, std::shared_ptr<const SearchValueData>>;

// What the search subsystem hands over of a parsed search text: the loose words, the
// quoted phrases, the property conditions and the virtual paths an item must lie in.
// The search side fills it; the cache only reads it.
struct ParsedSearch
{
    QStringList words;
    QStringList phrases;
    QList<SearchCondition> conditions;
    QList<VirtualPath> virtualPaths;
};

// The catalogue's full-text table folds letter case and diacritics; text matched in
// memory is folded the same way so that an item keeps its place in a view when it commits.
QString foldSearchText(const QString& text);

// Decides whether an item belongs to one open view and tells the view.
class DBOpsUncommitedCacheFilter : public QObject
{
    Q_OBJECT
public:
    enum Kind
    {
        DynamicPathKind = 16,
        SearchKind = 32,
    };

    DBOpsUncommitedCacheFilter(int kind, const UniPath& path, const QVariant& data, QObject* parent = nullptr);
    ~DBOpsUncommitedCacheFilter() override;

    int kind() const { return kind_; }
    const UniPath& path() const { return path_; }
    const QVariant& data() const { return data_; }

    // Whether the item belongs to the view.
    bool takes(const MediaItem& item) const;

    // Emits (or, while collecting, records) one in or one out.
    void filterMediaItem(const MediaItem& item);
    // Never collects: at most one out-list, then at most one in-list.
    void filterMediaItems(const MediaList& items);

    // Controlled by the cache core.
    bool collecting = false;
    MediaList pendingIns;
    MediaList pendingOuts;

    // The list with repeated items (same id) removed, each kept at its last place.
    static MediaList withoutRepeats(const MediaList& items);

signals:
    void filteredOuts(const UniPath& path, const MediaList& mis, const QVariant& data);
    void filteredIns(const UniPath& path, const MediaList& mis, const QVariant& data);

protected:
    QList<SearchCondition> conditions_;
    QStringList words_; // folded
    QList<QStringList> phrases_; // folded tokens of each phrase that has any
    bool matchAll_ = true;

    void setWordsAndPhrases(const QStringList& words, const QStringList& phrases);

private:
    enum TestResult
    {
        NoTerms = 0,
        Inside = 1,
        Outside = 2,
    };
    int scopeTest(const MediaItem& item) const;
    int textTest(const MediaItem& item) const;
    bool conditionHolds(const MediaItem& item, const SearchCondition& condition) const;
    void emitChecked(const UniPath& path, const MediaList& items, bool in);

    int kind_;
    UniPath path_;
    QVariant data_;
};

class DBOpsUncommitedCacheSearchFilter : public DBOpsUncommitedCacheFilter
{
    Q_OBJECT
public:
    DBOpsUncommitedCacheSearchFilter(const UniPath& path, const ParsedSearch& search, const QUuid& id,
                                     QObject* parent = nullptr);

    const ParsedSearch& search() const { return search_; }

private:
    ParsedSearch search_;
};

// A view defined by a virtual path alone; for a smart collection, by the query it carries.
class DBOpsUncommitedCacheDynamicPathFilter : public DBOpsUncommitedCacheFilter
{
    Q_OBJECT
public:
    explicit DBOpsUncommitedCacheDynamicPathFilter(const UniPath& path, QObject* parent = nullptr);
};
