#include "FrameworkLib/mediaitems/SearchWords.h"

#include "DBOpTestSink.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace {

MediaItem image()
{
    return ImageMediaItem(QUuid::createUuid(), QStringLiteral("/p/"), QStringLiteral("a.jpg"));
}

TEST(SearchTexts, FileNameAndPathWords)
{
    const struct
    {
        const char* name;
        QStringList words;
    } cases[] = {
        {"1.3.IMG_NEW-0001.jpg", {"1.3.IMG_NEW-0001.jpg", "1", "3", "IMG", "NEW", "0001", "jpg", ".jpg"}},
        {"noext", {"noext", "noext"}},
        {"end.", {"end.", "end"}},
        {".hidden", {".hidden", "hidden", ".hidden"}},
        {"a--b_ c.tif", {"a--b_ c.tif", "a", "b", "c", "tif", ".tif"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBSearchTokenizer::tokenizeFileName(FileNameString(QString::fromUtf8(c.name))), c.words) << c.name;
    EXPECT_EQ(DBSearchTokenizer::tokenizePath(FolderString(QStringLiteral("/Users/me/Pictures/Trip 2016/Good/"))),
              (QStringList{"Users", "me", "Pictures", "Trip", "2016", "Good"}));
}

class AttributeWords : public ::testing::Test
{
protected:
    AttributeWords() : previous_(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~AttributeWords() override { QLocale::setDefault(previous_); }
    QLocale previous_;
};

TEST_F(AttributeWords, NumbersInGeneralNotationWithAFullStopWhateverTheCLocale)
{
    const struct
    {
        MediaItemPropertyID id;
        QVariant value;
        int index;
        const char* word;
    } cases[] = {
        {MediaItemPropertyID::MPR_ISO, 200, 10, "200"},
        {MediaItemPropertyID::MPR_FocalLength, 232.0f, 8, "232"},
        {MediaItemPropertyID::MPR_FStop, 2.8f, 11, "2.8"},
        {MediaItemPropertyID::MPR_35mmFocalLength, std::numeric_limits<float>::max(), 7, "3.40282e+38"},
        {MediaItemPropertyID::MPR_FStop, 0.0f, 11, "0"},
        {MediaItemPropertyID::MPR_FocalLength, 1234567.0f, 8, "1.23457e+06"},
    };
    // A comma locale for the C library when the system has one; the words must not change.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        for (const auto& c : cases) {
            MediaItem it = image();
            it.setProperty(c.id, c.value);
            EXPECT_EQ(DBUtil::searchAttributesStringList(it).value(c.index), QString::fromLatin1(c.word))
                << c.word << " in " << locale;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(AttributeWords, DateWordsInTheApplicationLocaleAndNineteenWordsWhenUnset)
{
    MediaItem it = image();
    it.setProperty(MediaItemPropertyID::MPR_EditedCaptureTime,
                   QDateTime(QDate(2019, 3, 5), QTime(14, 5, 9), Qt::LocalTime));
    const QStringList words = DBUtil::searchAttributesStringList(it);
    ASSERT_EQ(words.size(), 19);
    EXPECT_EQ(words.mid(13, 3), (QStringList{"3/5/19", "14:05:09", "Tuesday 5 March 3 19 2019"}));
    // The application's locale decides, not the system's.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DBUtil::searchAttributesStringList(it).mid(13, 3),
              (QStringList{"05.03.19", "14:05:09", QString::fromUtf8("Dienstag 5 März 3 19 2019")}));

    const QString unset = DBUtil::searchAttributesStringList(image()).join(QLatin1Char(' '));
    EXPECT_EQ(unset.count(QLatin1Char(' ')), 18);
    EXPECT_EQ(unset, QStringLiteral("       0 0  0 0       "));
}

// The catalogue's full-text table and what its match texts find.
class FullTextSearch : public ::testing::Test
{
protected:
    FullTextSearch()
    {
        sink_.exec(QStringLiteral("CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, "
                                  "Attributes, VirtualPaths, prefix='1 3', tokenize=\"synonym tokenchars "
                                  "'!@£$%^&()_-+={}[];:''|\\?/`~.,<>'\")"));
        for (const QString& path :
             {QStringLiteral("xyztuv abcdefg"), QStringLiteral("abcz tabcd efg"),
              QString::fromUtf8("!@£$%^&()_-+={}[];:'|?/`~.,<>"), QStringLiteral("it's"), QStringLiteral("'quoted'")}) {
            QSqlQuery insert(sink_.db());
            insert.prepare(QStringLiteral("INSERT INTO EditsSearch (EditId, Path) VALUES ('x', ?)"));
            insert.addBindValue(path);
            EXPECT_TRUE(insert.exec());
        }
    }
    QString rowsOf(const QString& match)
    {
        QSqlQuery q(sink_.db());
        q.prepare(QStringLiteral("SELECT rowid FROM EditsSearch WHERE EditsSearch MATCH ? ORDER BY rowid"));
        q.addBindValue(match);
        if (!q.exec())
            return QStringLiteral("<rejected>");
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    }
    dbtest::SqliteSink sink_;
};

TEST_F(FullTextSearch, ContainsWholeWordAndPhraseSearches)
{
    const struct
    {
        QString match;
        const char* rows;
    } cases[] = {
        {DBUtil::ftsMatchString({QStringLiteral("zt")}, 0), "1"},
        {DBUtil::ftsMatchString({QStringLiteral("bcd")}, 0), "1,2"},
        {DBUtil::ftsMatchString({QStringLiteral("abcd")}, 1), ""},
        {DBUtil::ftsMatchString({QStringLiteral("tabcd")}, 1), "2"},
        {QStringLiteral("\"_xyztuv_ _abcdefg_\""), "1"},
        {DBUtil::ftsMatchString({QStringLiteral("XYZ")}, 0), "1"},
        {DBUtil::ftsMatchString({QString::fromUtf8("!@£$%^&()_-+={}[];:'|?/`~.,<>")}, 0), "3"},
        {DBUtil::ftsMatchString({QStringLiteral("'")}, 0), "3,4,5"},
        {DBUtil::ftsMatchString({QStringLiteral("it's")}, 0), "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsOf(c.match), QString::fromLatin1(c.rows)) << c.match.toStdString();
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("'")}, 0), QStringLiteral("\"'\"*"));
}

} // namespace
