#include "FrameworkLib/db/diagnostics/DBCompareDlg.h"

#include "DiagnosticsTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTextEdit>

#include <gtest/gtest.h>

using diagtest::RawCatalogue;

namespace {

class DBCompareDlgTest : public ::testing::Test
{
protected:
    QLineEdit* edit(const char* name) { return dlg_.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* compareButton() { return dlg_.findChild<QPushButton*>(QStringLiteral("compareButon")); }
    QStringList logLines()
    {
        return dlg_.findChild<QTextEdit*>(QStringLiteral("logTextEdit"))->toPlainText().split(QLatin1Char('\n'));
    }
    void setPaths(const QString& first, const QString& second)
    {
        edit("firstDBLineEdit")->setText(first);
        edit("secondDBLineEdit")->setText(second);
        dlg_.updateLogic();
    }
    // A catalogue copied from the one the manager made in the data folder.
    QString makeCatalogue(const QString& name)
    {
        const QString path = home_.filePath(name);
        EXPECT_TRUE(QFile::copy(home_.mainPath(), path));
        return path;
    }
    void SetUp() override { diagtest::makeCatalogue(); }

    diagtest::DataHome home_;
    DBCompareDlg dlg_;
};

TEST_F(DBCompareDlgTest, CompareIsEnabledOnlyForTwoExistingDifferentFiles)
{
    // The default paths: the data folder's catalogue (made by SetUp after the dialog) and nothing.
    EXPECT_FALSE(compareButton()->isEnabled());
    EXPECT_EQ(edit("secondDBLineEdit")->toolTip(), QStringLiteral("Database path isn't valid or file doesn't exist."));

    const QString a = makeCatalogue(QStringLiteral("a.db"));
    const QString b = makeCatalogue(QStringLiteral("b.db"));
    const QString link = home_.filePath(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(a, link));

    setPaths(a, b);
    EXPECT_TRUE(compareButton()->isEnabled());
    EXPECT_TRUE(edit("firstDBLineEdit")->toolTip().isEmpty());
    setPaths(a, link); // one file by two paths
    EXPECT_FALSE(compareButton()->isEnabled());
    setPaths(a, a);
    EXPECT_FALSE(compareButton()->isEnabled());
}

TEST_F(DBCompareDlgTest, EmptyAgainstFullWritesOneLinePerFolderAndNoItemLines)
{
    const QString empty = makeCatalogue(QStringLiteral("empty.db"));
    const QString full = makeCatalogue(QStringLiteral("full.db"));
    {
        RawCatalogue raw(full);
        raw.addItem(QStringLiteral("/p/a/"), QStringLiteral("1.jpg"), false);
        raw.addItem(QStringLiteral("/p/b/"), QStringLiteral("1.jpg"), false);
        raw.addItem(QStringLiteral("/p/b/"), QStringLiteral("2.jpg"), true);
    }
    setPaths(empty, full);
    dlg_.onCompareClicked();
    const QStringList lines = logLines();
    EXPECT_EQ(lines,
              (QStringList{"DB1 is missing folder /p/a/ : count= 1", "DB1 is missing folder /p/b/ : count= 1",
                           "Deleted - DB2= /p/b/ : 1"}));
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("DB1")));
    EXPECT_TRUE(compareButton()->isEnabled());
}

TEST_F(DBCompareDlgTest, DifferentItemsOfACommonFolderAreNamed)
{
    const QString a = makeCatalogue(QStringLiteral("a.db"));
    const QString b = makeCatalogue(QStringLiteral("b.db"));
    {
        RawCatalogue ra(a), rb(b);
        ra.addItem(QStringLiteral("/p/"), QStringLiteral("both.jpg"), false);
        ra.addItem(QStringLiteral("/p/"), QStringLiteral("only1.jpg"), false);
        rb.addItem(QStringLiteral("/p/"), QStringLiteral("both.jpg"), false);
    }
    setPaths(a, b);
    dlg_.onCompareClicked();
    EXPECT_EQ(logLines(),
              (QStringList{"/p/ : DB1= 2 - DB2= 1", "Comparing media items for folder: /p/", "DB2 misses: /p/only1.jpg",
                           "Comparing deleted media items for folder: /p/"}));
}

TEST_F(DBCompareDlgTest, StopEndsBeforeTheDeletedFoldersAndASecondCompareWaits)
{
    const QString empty = makeCatalogue(QStringLiteral("empty.db"));
    const QString full = makeCatalogue(QStringLiteral("full.db"));
    {
        RawCatalogue raw(full);
        raw.addItem(QStringLiteral("/p/a/"), QStringLiteral("1.jpg"), false);
        raw.addItem(QStringLiteral("/p/b/"), QStringLiteral("1.jpg"), false);
        raw.addItem(QStringLiteral("/p/b/"), QStringLiteral("2.jpg"), true);
    }
    setPaths(full, empty);
    auto* log = dlg_.findChild<QTextEdit*>(QStringLiteral("logTextEdit"));
    bool compareWasEnabled = true;
    QObject::connect(log, &QTextEdit::textChanged, &dlg_, [&] {
        if (!log->toPlainText().contains(QStringLiteral("missing folder /p/a/")))
            return;
        compareWasEnabled = compareButton()->isEnabled();
        dlg_.onCompareClicked(); // a click while one runs starts nothing
        dlg_.onCancelClicked();
    });
    dlg_.onCompareClicked();
    EXPECT_FALSE(compareWasEnabled);
    EXPECT_EQ(logLines(), QStringList{"DB2 is missing folder /p/a/ : count= 1"});
    EXPECT_TRUE(compareButton()->isEnabled());
}

TEST_F(DBCompareDlgTest, AMissingPathCreatesNothing)
{
    const QString a = makeCatalogue(QStringLiteral("a.db"));
    const QString missing = home_.filePath(QStringLiteral("missing.db"));
    setPaths(a, missing);
    EXPECT_FALSE(compareButton()->isEnabled());
    dlg_.onCompareClicked(); // even when called regardless
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(logLines(), QStringList{QString()});
}

} // namespace
