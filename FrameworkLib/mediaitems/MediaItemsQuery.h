#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

// A named condition on item properties: a smart collection. It travels as the data part of
// a "coll" virtual path ("coll:||name;?:/" + text + "|"), written in the smart-collection
// file and read back from it. Copies share the query object; only the name is copied.
class MediaItemsQuery
{
public:
    // One condition: a property (stored as a signed 64-bit number, written in decimal)
    // and a search value, which may be null.
    struct Term
    {
        qint64 property = 0;
        SearchValue value;

        Term() = default;
        Term(qint64 p, SearchValue v) : property(p), value(std::move(v)) {}
    };
    using Terms = QList<Term>;

    enum Mode
    {
        AnyTerm = 0,
        AllTerms = 1,
    };

    // A PropertiesQuery or a StrictQuery. Callers ask isStrict before casting.
    class Query
    {
    public:
        virtual ~Query() = default;
        virtual bool differs(const Query& other) const = 0;
        // Whether other (an item, as a strict query) satisfies this query, or is the same query.
        virtual bool matches(const Query& other) const = 0;
        virtual bool isStrict() const = 0;
        virtual bool isEmpty() const = 0;
        virtual Terms terms() const = 0;
        virtual int mode() const = 0;
        virtual QString toString() const = 0;
        virtual void clear() = 0;
    };

    // Named "default", with no terms: matches every item.
    MediaItemsQuery();
    explicit MediaItemsQuery(const QString& name);
    MediaItemsQuery(const Terms& terms, int mode, const QString& name);
    // Stands for exactly that item; no name.
    explicit MediaItemsQuery(const std::shared_ptr<MediaItem::Data>& item);

    const QString& name() const { return name_; }
    const std::shared_ptr<Query>& query() const { return query_; }

    bool isEmpty() const { return query_->isEmpty(); }
    bool isStrict() const { return query_->isStrict(); }
    int mode() const { return query_->mode(); }
    Terms terms() const { return query_->terms(); }
    // Whether this query matches other (an item's strict query, or an equal query).
    bool matches(const MediaItemsQuery& other) const { return query_->matches(*other.query_); }
    // Whether the item satisfies this query (strict query: whether it is that item's data).
    bool matches(const MediaItem& item) const;

    // The terms the catalogue can search, ids narrowed to property ids; none for a strict query.
    QList<QPair<MediaItemPropertyID, SearchValue>> searchTerms() const;

    // Equal when the query objects do not differ; names are not compared.
    bool operator==(const MediaItemsQuery& o) const { return !query_->differs(*o.query_); }
    bool operator!=(const MediaItemsQuery& o) const { return !(*this == o); }

    QString toText() const { return query_->toString(); }
    static MediaItemsQuery fromText(const QString& text);

    // The query's "coll" path. Nothing is escaped, so a query whose texts hold a tab or a
    // line feed does not read back as written: save through writeToVirtualPath.
    VirtualPath toVirtualPath() const;
    // Sets *path to this query's path only when that path reads back to an equal query;
    // otherwise logs why and leaves *path as it was.
    bool writeToVirtualPath(VirtualPath* path) const;
    // Any known scheme with a query data part; anything else gives the default query.
    static MediaItemsQuery fromVirtualPath(const VirtualPath& path);

private:
    std::shared_ptr<Query> query_;
    QString name_;
};

Q_DECLARE_METATYPE(MediaItemsQuery)

// Terms combined by "all" or "any"; the text form's version is carried, not compared.
class PropertiesQuery : public MediaItemsQuery::Query
{
public:
    PropertiesQuery() = default;
    PropertiesQuery(const MediaItemsQuery::Terms& terms, int mode) : terms_(terms), mode_(mode) {}

    bool differs(const Query& other) const override;
    bool matches(const Query& other) const override;
    bool isStrict() const override { return false; }
    bool isEmpty() const override { return terms_.isEmpty(); }
    MediaItemsQuery::Terms terms() const override { return terms_; }
    int mode() const override { return mode_; }
    QString toString() const override;
    void clear() override;

    // Reads the text form; never fails (malformed pieces fall back, see the .cpp).
    static std::shared_ptr<PropertiesQuery> fromText(const QString& text);

    // Whether an item with these property values satisfies the terms.
    bool matchesProperties(const MediaItemProperties_t& properties) const;

    int versionMajor() const { return major_; }
    int versionMinor() const { return minor_; }
    const MediaItemsQuery::Terms& termList() const { return terms_; }

private:
    MediaItemsQuery::Terms terms_;
    int major_ = 0;
    int minor_ = 1;
    int mode_ = MediaItemsQuery::AllTerms;
};

// Exactly one item: equal only to a strict query over the same item data. Its property
// snapshot, with the image's searchable words, is taken once at construction under the
// handlers' send lock, because the pool's thread may be writing the item meanwhile.
class StrictQuery : public MediaItemsQuery::Query
{
public:
    explicit StrictQuery(std::shared_ptr<MediaItem::Data> item);

    bool differs(const Query& other) const override;
    bool matches(const Query& other) const override { return !differs(other); }
    bool isStrict() const override { return true; }
    bool isEmpty() const override { return !item_ || item_->id.isNull(); }
    MediaItemsQuery::Terms terms() const override { return {}; }
    int mode() const override { return MediaItemsQuery::AllTerms; }
    QString toString() const override { return QString(); }
    void clear() override;

    const std::shared_ptr<MediaItem::Data>& item() const { return item_; }
    const MediaItemProperties_t& properties() const { return snapshot_; }

    // The item's property table plus, for an image, its searchable words joined with blanks.
    static MediaItemProperties_t takeSnapshot(const std::shared_ptr<MediaItem::Data>& item);

private:
    std::shared_ptr<MediaItem::Data> item_;
    MediaItemProperties_t snapshot_;
};
