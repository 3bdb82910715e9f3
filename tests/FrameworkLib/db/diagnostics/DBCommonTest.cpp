#include "FrameworkLib/db/diagnostics/DBCommon.h"

#include "DiagnosticsTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

using diagtest::RawCatalogue;

namespace {

class DBCommonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        diagtest::makeCatalogue();
        raw_ = std::make_unique<RawCatalogue>(home_.mainPath());
        extra_ = std::make_unique<RawCatalogue>(home_.extraPath());
    }

    QStringList foldersUnder(const QString& root)
    {
        QSqlDatabase main = raw_->db(), extra = extra_->db();
        DBCommon::AllItems items;
        EXPECT_TRUE(DBCommon::loadAllMediaItems(main, extra, FolderString(root), items));
        QStringList folders;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            folders << it.key().toString();
        return folders;
    }

    diagtest::DataHome home_;
    std::unique_ptr<RawCatalogue> raw_;
    std::unique_ptr<RawCatalogue> extra_;
};

TEST_F(DBCommonTest, FolderCountsKeepLiveAndDeletedApart)
{
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("1.jpg"), false);
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("2.jpg"), false);
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("3.jpg"), true);
    raw_->addItem(QStringLiteral("/photos/gone/"), QStringLiteral("1.jpg"), true);
    raw_->addItem(QStringLiteral("/photos/gone/"), QStringLiteral("2.jpg"), true);

    QSqlDatabase main = raw_->db();
    DBCommon::FolderCounts counts;
    ASSERT_TRUE(DBCommon::loadFolders(main, counts));
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.value(FolderString(QStringLiteral("/photos/a/"))), qMakePair(2, 1));
    EXPECT_EQ(counts.value(FolderString(QStringLiteral("/photos/gone/"))), qMakePair(0, 2));
}

TEST_F(DBCommonTest, RootIsAnExactPrefixWithItsCaseAndItsWildcardCharacters)
{
    for (const char* folder : {"/photos/a/", "/photos/a/sub/", "/photos/A/", "/photos/Ab/x/", "/photos/ab/", "/p_x/",
                               "/pax/", "/p%y/", "/pzzy/", "/other/"})
        raw_->addItem(QString::fromLatin1(folder), QStringLiteral("f.jpg"), false);

    struct Case
    {
        const char* root;
        QStringList expected;
    };
    const Case cases[] = {
        {"/photos/a/", {"/photos/a/", "/photos/a/sub/"}},
        {"/photos/A/", {"/photos/A/"}},
        {"/p_x/", {"/p_x/"}},
        {"/p%y/", {"/p%y/"}},
        {"/",
         {"/other/", "/p_x/", "/p%y/", "/pax/", "/photos/a/", "/photos/A/", "/photos/a/sub/", "/photos/ab/",
          "/photos/Ab/x/", "/pzzy/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        QStringList got = foldersUnder(QString::fromLatin1(c.root));
        QStringList expected = c.expected;
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DBCommonTest, MasterAndCopyOfOneNameLeaveOneItemAndDeletedFollowsLive)
{
    const QString master = raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("pic.jpg"), false);
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("pic.jpg"), false, master);
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("pic.jpg"), true);
    // Two files whose names differ only in letter case are two files.
    raw_->addItem(QStringLiteral("/photos/a/"), QStringLiteral("PIC.jpg"), false);

    QSqlDatabase main = raw_->db(), extra = extra_->db();
    DBCommon::AllItems items;
    ASSERT_TRUE(DBCommon::loadAllMediaItems(main, extra, FolderString(QStringLiteral("/photos/")), items));
    const auto names = items.value(FolderString(QStringLiteral("/photos/a/")));
    ASSERT_EQ(names.size(), 2);
    const QList<MediaItem> pic = names.value(FileNameString(QStringLiteral("pic.jpg")));
    ASSERT_EQ(pic.size(), 2);
    EXPECT_FALSE(pic.at(0).isDeleted());
    EXPECT_TRUE(pic.at(1).isDeleted());
    EXPECT_EQ(names.value(FileNameString(QStringLiteral("PIC.jpg"))).size(), 1);
}

TEST_F(DBCommonTest, AFailedStatementIsLoggedAndAnswersFalse)
{
    raw_->exec(QStringLiteral("DROP TABLE FolderEdits"));
    QSqlDatabase main = raw_->db();
    DBCommon::FolderCounts counts;
    EXPECT_FALSE(DBCommon::loadFolders(main, counts));
    EXPECT_TRUE(counts.isEmpty());
}

} // namespace
