// The catalogue diagnostics, run with --gtest. Each check works in a temporary data folder
// of its own below the run's temporary data folder, on a picture tree it generates there:
// the user's catalogue, photos and sidecars are never opened.
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/diagnostics/CatalogueChecks.h"
#include "FrameworkLib/db/diagnostics/DBCompareDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace CatalogueChecks;

namespace {

void report(const CheckReport& r)
{
    for (const QString& failure : r.failures)
        ADD_FAILURE() << failure.toStdString();
}

class CatalogueDiagnostics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        QString why;
        ASSERT_TRUE(enterTemporaryDataFolder(&why)) << why.toStdString();
        folder_ = std::make_unique<QTemporaryDir>(dataFolder() + QStringLiteral("/check-XXXXXX"));
        ASSERT_TRUE(folder_->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder_->path()));
        ASSERT_TRUE(dataFolderRefusal().isEmpty()) << dataFolderRefusal().toStdString();

        root_ = folder_->path() + QStringLiteral("/pictures/");
        ASSERT_EQ(writeSampleJpegs(root_ + QStringLiteral("dst/a"), 0, 3, true).size(), 3);
        ASSERT_EQ(writeSampleJpegs(root_ + QStringLiteral("in"), 10, 2, true).size(), 2);
        QFile::copy(root_ + QStringLiteral("in/img10.jpg"), root_ + QStringLiteral("in/twin.jpg"));
        QFile notes(root_ + QStringLiteral("in/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a photo");
    }

    void TearDown() override
    {
        if (DBManager::exists())
            DBManager::shutdown();
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", oldDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // The options file: the picture folders and the check's group scanning folder.
    void writeOptions(const QString& group, const QString& folder)
    {
        QFile file(QDir(folder_->path()).filePath(QStringLiteral("tests.config")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("pictureRoot=\"" + QFile::encodeName(root_) + "\"\npictureFolder=\""
                   + QFile::encodeName(root_ + QStringLiteral("dst")) + "\"\n[" + group.toUtf8() + "]\npath=\""
                   + QFile::encodeName(folder) + "\"\n");
    }

    QString group() const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    }

    // A catalogue of the dst tree, made by the timed population.
    void populate()
    {
        writeOptions(group(), root_ + QStringLiteral("dst"));
        report(populateCatalogueTimed(group()));
    }

    std::unique_ptr<QTemporaryDir> folder_;
    QString root_;
    QByteArray oldDataHome_;
    bool hadDataHome_ = false;
};

TEST_F(CatalogueDiagnostics, PopulateCatalogueTimed)
{
    populate();
}

TEST_F(CatalogueDiagnostics, CheckLoaderAgainstFolder)
{
    populate();
    report(checkLoaderAgainstFolder());
}

TEST_F(CatalogueDiagnostics, CheckPoolLoadsFolder)
{
    populate();
    report(checkPoolLoadsFolder());
}

TEST_F(CatalogueDiagnostics, SearchNewImages)
{
    populate();
    writeOptions(group(), root_ + QStringLiteral("in"));
    report(searchNewImages(group()));
}

TEST_F(CatalogueDiagnostics, ImportNewImages)
{
    populate();
    writeOptions(group(), root_ + QStringLiteral("in"));
    report(importNewImages(group()));
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("dst/in/img11.jpg.xmp")));
}

TEST_F(CatalogueDiagnostics, SetAsideUnsupportedFiles)
{
    writeOptions(group(), root_ + QStringLiteral("in"));
    report(setAsideUnsupportedFiles(group()));
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("_unsupported/in/notes.txt")));
}

// The generated tree stands in for the bookmarked root, which would be the user's photos.
TEST_F(CatalogueDiagnostics, CheckCatalogueAgainstFolders)
{
    populate();
    const QString db = QDir(dataFolder()).filePath(QStringLiteral("db/"));
    report(checkCatalogueAgainstFolder(db + QStringLiteral("strovan.db"), db + QStringLiteral("extra.db"),
                                       FolderString(root_ + QStringLiteral("dst/"))));
}

TEST_F(CatalogueDiagnostics, PopulateFromPictureFolder)
{
    writeOptions(group(), root_ + QStringLiteral("dst"));
    report(populateFromPictureFolder());
}

// Interactive: it waits for the user to close it. Run it with --gtest_also_run_disabled_tests.
TEST(CatalogueDiagnosticsDialog, DISABLED_CompareCatalogues)
{
    DBCompareDlg dialog(nullptr);
    dialog.exec();
}

} // namespace
