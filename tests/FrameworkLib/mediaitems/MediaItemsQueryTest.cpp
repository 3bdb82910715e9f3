#include <gtest/gtest.h>

#include <ctime>

#include <QDateTime>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

using P = MediaItemPropertyID;
using Term = MediaItemsQuery::Term;

namespace {

constexpr qint64 kStar = 0x65786982;
constexpr qint64 kLabel = 0x65786983;
constexpr qint64 kPick = 0x65786984;
constexpr qint64 kCapture = 0x6578696C;

// Date-time texts carry no offset, so a fixed zone keeps the local times of the cases plain.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

MediaItemsQuery oneTerm(qint64 property, const SearchValue& value, int mode = MediaItemsQuery::AllTerms)
{
    return MediaItemsQuery({Term(property, value)}, mode, QStringLiteral("default"));
}

SearchValue stringValue(const QString& text, StringMatchMode mode)
{
    auto d = std::make_unique<SVDString>();
    d->text = text;
    d->mode = mode;
    return SearchValue(std::move(d));
}

SearchValue intSet(QSet<qint32> values, bool negated)
{
    auto d = std::make_unique<SVDIntSet>();
    d->values = values;
    d->negated = negated;
    return SearchValue(std::move(d));
}

ImageMediaItem beachItem()
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/photos/Beach trip/"),
                        QStringLiteral("IMG_0001-edit v2.final.CR2"));
    item.setProperty(P::MPR_StarRating, 3);
    item.setProperty(P::MPR_ColorLabel, QStringLiteral("Yellow"));
    return item;
}

} // namespace

TEST(MediaItemsQueryTest, TermTextsRoundTripThroughTheirPath)
{
    ScopedTimeZone zone("Europe/Berlin");
    const QDateTime t1(QDate(2018, 7, 27), QTime(7, 24, 42), Qt::LocalTime);
    const QDateTime t2(QDate(2019, 8, 28), QTime(8, 25, 43), Qt::LocalTime);
    const QSet<QString> colours{QStringLiteral("green"), QStringLiteral("blue")};
    struct Case
    {
        qint64 property;
        SearchValue value;
        QString text;
        QVariant v2;
        QVariant v3;
    };
    const QString h = QStringLiteral("0:0.1&+\n%1:");
    QList<Case> cases = {
        {kStar, SearchValue::number(3), h + "s@_/int:3", {}, {}},
        {kStar, SearchValue::simple(3, true), h + "s@!/int:3", {}, {}},
        {kStar, SearchValue::range(3, {}, true, false, false, false), h + "r@/(int:3 , i)", {}, {}},
        {kStar, SearchValue::range(3, {}, true, true, false, false), h + "r@/[int:3 , i)", {}, {}},
        {kStar, SearchValue::range({}, 3, false, false, true, false), h + "r@/(i , int:3)", {}, {}},
        {kStar, SearchValue::range({}, 3, false, false, true, true), h + "r@/(i , int:3]", {}, {}},
        {kStar, SearchValue::range(2, 4, true, false, true, false), h + "r@/(int:2 , int:4)", {}, {}},
        {kStar, SearchValue::range(2, 4, true, true, true, false), h + "r@/[int:2 , int:4)", {}, {}},
        {kStar, SearchValue::range(2, 4, true, false, true, true), h + "r@/(int:2 , int:4]", {}, {}},
        {kStar, SearchValue::range(2, 4, true, true, true, true), h + "r@/[int:2 , int:4]", {}, {}},
        {kPick, SearchValue::number(1), h + "s@_/int:1", {}, {}},
        {kPick, SearchValue::simple(2, true), h + "s@!/int:2", {}, {}},
        {kPick, intSet({0, 1}, false), h + "d@_/0\t1", {}, {}},
        {kPick, intSet({1}, false), h + "d@_/1", {}, {}},
        {kPick, intSet({1, 2}, true), h + "d@!/1\t2", {}, {}},
        {kPick, SearchValue::number(2.8f), h + "s@_/float:%2", 2.8f, {}},
        {kPick, SearchValue::range(2.8f, 5.6f, true, true, true, true), h + "r@/[float:%2 , float:%3]", 2.8f, 5.6f},
        {kPick, SearchValue::range(2.8f, {}, true, true, false, false), h + "r@/[float:%2 , i)", 2.8f, {}},
        {kPick, SearchValue::range({}, 5.6f, false, false, true, true), h + "r@/(i , float:%2]", 5.6f, {}},
        {kCapture, SearchValue::simple(t1), h + "s@_/QDateTime:%2", t1, {}},
        {kCapture, SearchValue::range(t1, t2, true, true, true, true), h + "r@/[QDateTime:%2 , QDateTime:%3]", t1, t2},
    };
    const char* letters = "qdcxse";
    for (int m = 0; m < 6; ++m) {
        const QString letter = QString(QLatin1Char(letters[m]));
        cases.append({kLabel,
                      stringValue(QStringLiteral("yellow"), StringMatchMode(m)),
                      h + "c@c:" + letter + "/yellow",
                      {},
                      {}});
        cases.append({kLabel,
                      SearchValue(std::make_unique<SVDStringSet>(colours, StringMatchMode(m))),
                      h + "e@c:" + letter + "/blue\tgreen",
                      {},
                      {}});
    }
    for (const Case& c : cases) {
        QString expected = c.text;
        expected.replace(QLatin1String("%1"), QString::number(c.property));
        expected.replace(QLatin1String("%2"), c.v2.toString());
        expected.replace(QLatin1String("%3"), c.v3.toString());
        const MediaItemsQuery q = oneTerm(c.property, c.value);
        EXPECT_EQ(q.toText(), expected);
        const VirtualPath path = q.toVirtualPath();
        EXPECT_EQ(path.toString(), QStringLiteral("coll:||default;?:/") + expected + QLatin1Char('|'));
        const MediaItemsQuery back = MediaItemsQuery::fromVirtualPath(VirtualPath::parse(path.toString()));
        EXPECT_EQ(back, q) << qPrintable(expected);
        EXPECT_EQ(back.name(), QStringLiteral("default"));
        VirtualPath saved;
        EXPECT_TRUE(q.writeToVirtualPath(&saved)) << qPrintable(expected);
        EXPECT_EQ(saved, path);
    }
    EXPECT_NE(QVariant(2.8f).toString(), QStringLiteral("2.8")); // the framework's own digits
}

TEST(MediaItemsQueryTest, DefaultQueryPathIsEmptyNotNull)
{
    const MediaItemsQuery q;
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.toText().isNull());
    const VirtualPath path = q.toVirtualPath();
    EXPECT_EQ(path.toString(), QStringLiteral("coll:||default;?:/|"));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(path.isNull());
    EXPECT_EQ(MediaItemsQuery::fromVirtualPath(VirtualPath(QStringLiteral("kywd:||People|"))), q);
    EXPECT_EQ(MediaItemsQuery::fromVirtualPath(VirtualPath(QStringLiteral("kywd:||People|"))).name(),
              QStringLiteral("default"));
}

TEST(MediaItemsQueryTest, ReadingHeadersAndTermLines)
{
    struct Case
    {
        const char* text;
        int terms;
        int mode;
        int major;
        int minor;
    };
    const Case cases[] = {
        {"0:0.1&*\n1702390146:s@_/int:3", 1, 0, 0, 1},
        {"0:0.1&!\n1702390146:s@_/int:3", 1, 1, 0, 1},
        {"0:2.7&+\n1702390146:s@_/int:3", 1, 1, 2, 7},
        {"0:x.y&*\n1702390146:s@_/int:3", 1, 0, 0, 1},
        {"0:01&*\n1702390146:s@_/int:3", 1, 1, 0, 1}, // no "." in the version: "*" ignored
        {"0:0.1\n1702390146:s@_/int:3", 1, 1, 0, 1},
        {"1702390146:s@_/int:3\n0:0.1&*", 0, 1, 0, 1},
        {"\n\n0:0.1&*\n\n1702390146:s@_/int:3\n\n", 1, 0, 0, 1},
        {"0:0.1&*\nno colon\n-1:s@_/int:3", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const auto q = PropertiesQuery::fromText(QString::fromUtf8(c.text));
        EXPECT_EQ(q->termList().size(), c.terms) << c.text;
        EXPECT_EQ(q->mode(), c.mode) << c.text;
        EXPECT_EQ(q->versionMajor(), c.major) << c.text;
        EXPECT_EQ(q->versionMinor(), c.minor) << c.text;
    }

    const auto q = PropertiesQuery::fromText(QStringLiteral("0:0.1&+\nabc:s@_/int:3\n5:\n6:s@\n7:u@x\n8:q@x"));
    ASSERT_EQ(q->termList().size(), 5);
    EXPECT_EQ(q->termList().at(0).property, 0);
    EXPECT_TRUE(q->termList().at(1).value.isNull());
    EXPECT_EQ(q->termList().at(2).value.type(), SearchValueType::Simple);
    EXPECT_EQ(q->termList().at(3).value.type(), SearchValueType::Undefined);
    EXPECT_EQ(q->termList().at(4).value.type(), SearchValueType::Undefined);
    EXPECT_EQ(q->toString(), QStringLiteral("0:0.1&+\n0:s@_/int:3\n5:\n6:s@_/:\n7:u@\n8:u@"));

    EXPECT_EQ(MediaItemsQuery::fromText(QStringLiteral("0:0.1&+\n1:r@/[int:2,int:4)")).toText(),
              QStringLiteral("0:0.1&+\n1:r@/[int:2 , int:4)"));
    EXPECT_EQ(oneTerm(1, SearchValue::number(1), 2).toText(), QStringLiteral("0:0.1&!\n1:s@_/int:1"));
    EXPECT_EQ(MediaItemsQuery::fromText(oneTerm(1, SearchValue::number(1), 2).toText()).mode(), 1);
}

TEST(MediaItemsQueryTest, WriterRefusesQueriesThatDoNotReadBack)
{
    const MediaItemsQuery good = oneTerm(kLabel, SearchValue::string(QStringLiteral("red")));
    VirtualPath saved;
    ASSERT_TRUE(good.writeToVirtualPath(&saved));
    const VirtualPath previous = saved;

    const QSet<QString> tabbed{QStringLiteral("blue\tsky"), QStringLiteral("green")};
    const MediaItemsQuery withTab
        = oneTerm(kLabel, SearchValue(std::make_unique<SVDStringSet>(tabbed, StringMatchMode::Equal)));
    const MediaItemsQuery withLineFeed
        = oneTerm(qint64(P::MPR_AnySearchableText), SearchValue(std::make_unique<SVDFullText>(QStringLiteral("a\nb"))));
    const MediaItemsQuery withComma = oneTerm(
        qint64(P::MPR_Title), SearchValue::range(QStringLiteral("a,b"), QStringLiteral("c"), true, true, true, true));
    for (const MediaItemsQuery& bad : {withTab, withLineFeed, withComma}) {
        EXPECT_FALSE(bad.writeToVirtualPath(&saved)) << qPrintable(bad.toText());
        EXPECT_EQ(saved, previous);
    }
    // Old texts still read as they are.
    EXPECT_EQ(MediaItemsQuery::fromText(withTab.toText()).terms().at(0).value.as<SVDStringSet>()->strings.size(), 3);
}

TEST(MediaItemsQueryTest, EqualityOfQueries)
{
    const Term a(kStar, SearchValue::number(3));
    const Term b(kLabel, SearchValue::string(QStringLiteral("red")));
    const MediaItemsQuery all({a, b}, 1, QStringLiteral("one"));
    EXPECT_EQ(all, MediaItemsQuery({a, b}, 1, QStringLiteral("two")));
    EXPECT_NE(all, MediaItemsQuery({a, b}, 0, QStringLiteral("one")));
    EXPECT_NE(all, MediaItemsQuery({b, a}, 1, QStringLiteral("one")));
    EXPECT_EQ(all, MediaItemsQuery::fromText(QStringLiteral("0:3.9&+\n") + all.toText().section('\n', 1)));
    // Without terms the mode changes nothing: both match everything and write the same text.
    EXPECT_EQ(MediaItemsQuery({}, 0, QString()), MediaItemsQuery());

    const ImageMediaItem item = beachItem();
    const MediaItem sameData = item;
    const MediaItemsQuery strict(item.sharedData());
    EXPECT_EQ(strict, MediaItemsQuery(sameData.sharedData()));
    EXPECT_NE(strict, MediaItemsQuery(item.cloneIdentity().sharedData()));
    EXPECT_TRUE(strict.name().isEmpty() && !strict.name().isNull());
    const MediaItemsQuery threeStars = oneTerm(kStar, SearchValue::number(3));
    EXPECT_NE(threeStars, strict);
    EXPECT_TRUE(threeStars.matches(strict));
    EXPECT_FALSE(strict.matches(threeStars));
}

TEST(MediaItemsQueryTest, MatchingItems)
{
    ImageMediaItem item = beachItem();
    const MediaItemsQuery strict = item.property(P::MPR_Query).value<MediaItemsQuery>();
    ASSERT_TRUE(strict.isStrict());

    const Term atLeastThree(kStar, SearchValue::range(3, {}, true, true, false, false));
    const Term atLeastFour(kStar, SearchValue::range(4, {}, true, true, false, false));
    const Term yellow(kLabel, SearchValue::string(QStringLiteral("yellow")));
    const Term beach(qint64(P::MPR_AnySearchableText),
                     SearchValue(std::make_unique<SVDFullText>(QStringLiteral("beach"))));
    EXPECT_TRUE(MediaItemsQuery({atLeastThree, yellow, beach}, 1, QString()).matches(strict));
    EXPECT_FALSE(MediaItemsQuery({atLeastFour, yellow}, 1, QString()).matches(strict));
    EXPECT_TRUE(MediaItemsQuery({atLeastFour, yellow}, 0, QString()).matches(strict));
    EXPECT_FALSE(MediaItemsQuery({atLeastFour, Term(kLabel, SearchValue::string(QStringLiteral("red")))}, 0, QString())
                     .matches(strict));
    EXPECT_TRUE(MediaItemsQuery().matches(strict));
    EXPECT_TRUE(MediaItemsQuery({}, 0, QString()).matches(strict));

    // A term on a property the item lacks, or without a value, does not hold.
    EXPECT_FALSE(oneTerm(0x12345678, SearchValue::number(3)).matches(strict));
    EXPECT_FALSE(oneTerm(kStar, SearchValue()).matches(strict));

    // Items that are no images have no searchable text.
    MediaItem plain(std::make_shared<MediaItem::Data>(7, QUuid::createUuid(), QStringLiteral("/photos/Beach/"),
                                                      QStringLiteral("a.jpg")));
    EXPECT_FALSE(MediaItemsQuery({beach}, 1, QString()).matches(plain));
    EXPECT_TRUE(MediaItemsQuery({beach}, 1, QString()).matches(item));

    // The snapshot is taken when the strict query is made.
    item.setProperty(P::MPR_StarRating, 1);
    EXPECT_TRUE(MediaItemsQuery({atLeastThree}, 1, QString()).matches(strict));
    EXPECT_FALSE(MediaItemsQuery({atLeastThree}, 1, QString()).matches(item));

    MediaItemsQuery cleared(item.sharedData());
    EXPECT_FALSE(cleared.isEmpty());
    cleared.query()->clear();
    EXPECT_TRUE(cleared.isEmpty());
    EXPECT_EQ(static_cast<const StrictQuery&>(*cleared.query()).item()->type, MediaItem::NullItemType);
    EXPECT_TRUE(static_cast<const StrictQuery&>(*cleared.query()).properties().isEmpty());
}

TEST(MediaItemsQueryTest, SearchTermsKeepItemProperties)
{
    const MediaItemsQuery q({Term(0, SearchValue::number(1)), Term(kStar, SearchValue::number(2))}, 0, QString());
    const auto terms = q.searchTerms();
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms.at(0).first, P::MPR_StarRating);
    EXPECT_EQ(terms.at(0).second, SearchValue::number(2));
    EXPECT_TRUE(MediaItemsQuery(beachItem().sharedData()).searchTerms().isEmpty());
}

TEST(MediaItemsQueryTest, SearchableWordsOfAnImage)
{
    EXPECT_EQ(DBSearchTokenizer::tokenizeFileName(FileNameString(QStringLiteral("IMG_0001-edit v2.final.CR2"))),
              QStringList({"IMG_0001-edit v2.final.CR2", "IMG", "0001", "edit", "v2", "final", "CR2", ".CR2"}));
    EXPECT_EQ(DBSearchTokenizer::tokenizeFileName(FileNameString(QStringLiteral("noext"))),
              QStringList({"noext", "noext"}));
    EXPECT_EQ(DBSearchTokenizer::tokenizePath(FolderString(QStringLiteral("/Users/me/Trip 2016/"))),
              QStringList({"Users", "me", "Trip", "2016"}));

    const ImageMediaItem item = beachItem();
    const MediaItemsQuery strict(item.sharedData());
    const auto& snapshot = static_cast<const StrictQuery&>(*strict.query()).properties();
    const QString words = snapshot.value(P::MPR_AnySearchableText).toString();
    EXPECT_TRUE(words.startsWith(QLatin1String("photos Beach trip IMG_0001-edit v2.final.CR2 IMG 0001 edit")))
        << qPrintable(words);
    EXPECT_EQ(snapshot.value(P::MPR_StarRating), QVariant(3));
}
