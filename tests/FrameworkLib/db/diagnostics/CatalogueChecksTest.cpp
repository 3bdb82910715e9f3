#include "FrameworkLib/db/diagnostics/CatalogueChecks.h"

#include "DiagnosticsTestSupport.h"
#include "FrameworkLib/folders/VolumeList.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "db/DBTestSupport.h"
#include "metadata/MetadataTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace CatalogueChecks;
using diagtest::RawCatalogue;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool logHas(const dbtest::CapturedLog& log, const QString& text, int from = 0)
{
    const QList<QByteArray> lines = log.lines().mid(from);
    for (const QByteArray& line : lines)
        if (line.contains(text.toUtf8()))
            return true;
    return false;
}

class CatalogueChecksTest : public ::testing::Test
{
protected:
    CatalogueChecksTest() { ensureXmpNamespaces(); }
    QString root() const { return home_.filePath(QStringLiteral("pictures/")); }
    // Options: the picture root and one group for the check.
    void options(const QString& group, const QByteArray& keys) const
    {
        home_.writeOptions("pictureRoot=" + QFile::encodeName(root())
                           + "\npictureFolder=" + QFile::encodeName(root() + QStringLiteral("dst")) + "\n["
                           + group.toUtf8() + "]\n" + keys + "\n");
    }
    QByteArray pathOption(const QStringList& folders) const
    {
        QStringList quoted;
        for (const QString& f : folders)
            quoted << QLatin1Char('"') + f + QLatin1Char('"');
        return "path=" + quoted.join(QLatin1String(", ")).toUtf8();
    }
    qint64 catalogued(const QString& where = QString()) const
    {
        RawCatalogue raw(home_.mainPath());
        return raw.count(QStringLiteral("SELECT count(*) FROM Edits E, FolderEdits FE, Folders F WHERE E.Id = "
                                        "FE.EditId AND FE.FolderId = F.Id")
                         + (where.isEmpty() ? QString() : QStringLiteral(" AND F.Path = '%1'").arg(where)));
    }

    diagtest::DataHome home_;
    dbtest::CapturedLog log_;
};

TEST_F(CatalogueChecksTest, OptionsDecideWhetherAndWhatIsScanned)
{
    const QString a = root() + QStringLiteral("a");
    const QString b = root() + QStringLiteral("b");
    writeSampleJpegs(a, 0, 3, false);
    writeSampleJpegs(b, 3, 3, false);
    const QString g = QStringLiteral("Checks.Populate");
    const diagtest::UserSettingsHome settings;
    struct Case
    {
        const char* name;
        QByteArray keys; // null: no options file
        const char* found; // null: the procedure does nothing
        const char* valid;
        QStringList bookmarks{};
    };
    const Case cases[] = {
        {"no file", QByteArray(), nullptr, nullptr},
        {"no path", "maxscans=3", nullptr, nullptr},
        {"maxscans 0", "maxscans=0\n" + pathOption({a}), nullptr, nullptr},
        {"maxscans not a number", "maxscans=x\n" + pathOption({a}), nullptr, nullptr},
        {"5 over 3+3", "maxscans=5\n" + pathOption({a, b}), "6 files found.", "Valid: 5 "},
        {"trailing slash twice", pathOption({a, a + QLatin1Char('/')}), "6 files found.", "Valid: 6 "},
        {"same folder once", pathOption({a, a}), "3 files found.", "Valid: 3 "},
        {"no bookmarks", pathOption({"<Bookmarks>"}), nullptr, nullptr},
        {"a bookmark also listed", pathOption({"<Bookmarks>", a}), "3 files found.", "Valid: 3 ", {a}},
        {"a bookmark beside a folder", pathOption({b, "<Bookmarks>"}), "6 files found.", "Valid: 6 ", {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBookmarks(c.bookmarks);
        QFile::remove(home_.filePath(QStringLiteral("tests.config")));
        if (!c.keys.isNull())
            options(g, c.keys);
        const int before = log_.lines().size();
        const CheckReport report = populateCatalogueTimed(g);
        EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
        if (!c.found) {
            EXPECT_EQ(log_.lines().size(), before);
            continue;
        }
        EXPECT_TRUE(logHas(log_, QString::fromLatin1(c.found), before));
        EXPECT_TRUE(logHas(log_, QString::fromLatin1(c.valid), before));
    }
}

TEST_F(CatalogueChecksTest, PopulateAddsInBatchesOfAThousandAndWaitsForThem)
{
    const QString dst = root() + QStringLiteral("dst");
    ASSERT_EQ(writeSampleJpegs(dst, 0, 2500, false).size(), 2500);
    options(QStringLiteral("Checks.Populate"), pathOption({dst}));
    const CheckReport report = populateCatalogueTimed(QStringLiteral("Checks.Populate"));
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(logHas(log_, QStringLiteral("Files left to process: 1500")));
    EXPECT_TRUE(logHas(log_, QStringLiteral("Files left to process: 500")));
    EXPECT_TRUE(logHas(log_, QStringLiteral("Processed - Valid: 2500 Invalid: 0")));
    EXPECT_EQ(catalogued(), 2500);
}

// A catalogue of the "dst" tree, then new files beside it: two of one content, one with a
// sidecar, one whose destination is taken.
class NewImagesTest : public CatalogueChecksTest
{
protected:
    void SetUp() override
    {
        dst_ = root() + QStringLiteral("dst");
        incoming_ = root() + QStringLiteral("in");
        writeSampleJpegs(dst_, 0, 3, true);
        options(QStringLiteral("Checks.Populate"), pathOption({dst_}));
        ASSERT_TRUE(populateCatalogueTimed(QStringLiteral("Checks.Populate")).failures.isEmpty());
        ASSERT_EQ(catalogued(), 3);

        writeSampleJpegs(incoming_, 10, 1, true); // img10.jpg with its sidecar
        writeSampleJpegs(incoming_ + QStringLiteral("/twins"), 20, 1, false);
        QFile::copy(incoming_ + QStringLiteral("/twins/img20.jpg"), incoming_ + QStringLiteral("/twins/same.jpg"));
        writeSampleJpegs(incoming_ + QStringLiteral("/taken"), 30, 1, false);
        writeSampleJpegs(dst_ + QStringLiteral("/in/taken"), 31, 1, false);
        QFile::rename(dst_ + QStringLiteral("/in/taken/img31.jpg"), dst_ + QStringLiteral("/in/taken/img30.jpg"));
        // Already catalogued content under another name is not new.
        QFile::copy(dst_ + QStringLiteral("/img0.jpg"), incoming_ + QStringLiteral("/old.jpg"));
        options(QStringLiteral("Checks.New"), pathOption({incoming_}));
    }
    QString dst_, incoming_;
};

TEST_F(NewImagesTest, TheLoaderFindsWhatTheDstTreeHoldsAndNoMore)
{
    // The tree now also holds dst/in/taken/img30.jpg, which the catalogue lacks.
    CheckReport report = checkLoaderAgainstFolder();
    EXPECT_EQ(report.failures.size(), 2) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(report.failures.contains(QStringLiteral("notindb_media_items.isEmpty()")));
    QFile::remove(dst_ + QStringLiteral("/in/taken/img30.jpg"));
    report = checkLoaderAgainstFolder();
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
}

// The check's pool is its own: the process's choice of pool stays as it was.
TEST_F(NewImagesTest, APoolOfItsOwnYieldsTheDstTree)
{
    const QString boundBefore = PoolBinding::current()->boundBy();
    const CheckReport report = checkPoolLoadsFolder();
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(logHas(log_, QStringLiteral("Pool loaded %1: 3 items.").arg(withTrailingSlash(dst_))));
    EXPECT_EQ(PoolBinding::current()->boundBy(), boundBefore);
    EXPECT_FALSE(DBManager::isOpen());
}

TEST_F(CatalogueChecksTest, APoolOverAnUncataloguedTreeYieldsNothing)
{
    writeSampleJpegs(root() + QStringLiteral("dst"), 0, 2, false);
    options(QStringLiteral("Unused"), QByteArray());
    diagtest::makeCatalogue();
    const CheckReport report = checkPoolLoadsFolder();
    EXPECT_EQ(report.failures, QStringList{"mis.isEmpty()"});
    EXPECT_FALSE(report.ended);
}

TEST_F(NewImagesTest, SearchListsNewFilesByHashAndMovesNothing)
{
    const CheckReport report = searchNewImages(QStringLiteral("Checks.New"));
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(logHas(log_, QStringLiteral("Database loaded - elapsed: ")));
    EXPECT_TRUE(logHas(log_, QStringLiteral("Valid: 5 Invalid: 0 New: 4 ")));
    EXPECT_EQ(log_.count(" Count: 2"), 1);
    EXPECT_TRUE(QFileInfo::exists(incoming_ + QStringLiteral("/twins/same.jpg")));
    EXPECT_TRUE(QFileInfo::exists(incoming_ + QStringLiteral("/img10.jpg")));
}

TEST_F(NewImagesTest, ImportMovesPhotosWithSidecarsNeverReplacesAndRecordsTheDestination)
{
    const QByteArray taken = fileBytes(dst_ + QStringLiteral("/in/taken/img30.jpg"));
    const QByteArray incoming = fileBytes(incoming_ + QStringLiteral("/taken/img30.jpg"));
    ASSERT_NE(taken, incoming);

    const CheckReport report = importNewImages(QStringLiteral("Checks.New"));
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();

    // The photo and its sidecar went together; the catalogue names where they are now.
    EXPECT_FALSE(QFileInfo::exists(incoming_ + QStringLiteral("/img10.jpg")));
    EXPECT_FALSE(QFileInfo::exists(incoming_ + QStringLiteral("/img10.jpg.xmp")));
    EXPECT_TRUE(QFileInfo::exists(dst_ + QStringLiteral("/in/img10.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dst_ + QStringLiteral("/in/img10.jpg.xmp")));
    EXPECT_EQ(catalogued(withTrailingSlash(dst_ + QStringLiteral("/in"))), 1);
    EXPECT_EQ(catalogued(withTrailingSlash(incoming_)), 0);

    // Of two files of one content only the first moved.
    const bool firstMoved = QFileInfo::exists(dst_ + QStringLiteral("/in/twins/img20.jpg"));
    const bool secondMoved = QFileInfo::exists(dst_ + QStringLiteral("/in/twins/same.jpg"));
    EXPECT_NE(firstMoved, secondMoved);

    // A taken destination: nothing moved, both files as they were, nothing catalogued.
    EXPECT_TRUE(
        logHas(log_, QStringLiteral("----NOT moved from: %1").arg(incoming_ + QStringLiteral("/taken/img30.jpg"))));
    EXPECT_EQ(fileBytes(dst_ + QStringLiteral("/in/taken/img30.jpg")), taken);
    EXPECT_EQ(fileBytes(incoming_ + QStringLiteral("/taken/img30.jpg")), incoming);
    EXPECT_EQ(catalogued(withTrailingSlash(dst_ + QStringLiteral("/in/taken"))), 0);
    EXPECT_EQ(catalogued(), 3 + 2);
}

TEST_F(CatalogueChecksTest, SetAsideMovesUnsupportedFilesButNeverSidecars)
{
    const QString folder = root() + QStringLiteral("mixed");
    writeSampleJpegs(folder, 0, 1, true);
    QDir().mkpath(root() + QStringLiteral("_unsupported/mixed"));
    QFile::copy(folder + QStringLiteral("/img0.jpg"), folder + QStringLiteral("/notes.txt"));
    QFile(folder + QStringLiteral("/README")).open(QIODevice::WriteOnly);
    QFile taken(root() + QStringLiteral("_unsupported/mixed/README"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("older");
    taken.close();
    QFile::copy(folder + QStringLiteral("/img0.jpg.xmp"), folder + QStringLiteral("/img0.XMP"));

    options(QStringLiteral("Checks.Aside"), pathOption({folder}));
    const CheckReport report = setAsideUnsupportedFiles(QStringLiteral("Checks.Aside"));
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_TRUE(logHas(log_, QStringLiteral("1 supported files found. 2 unsupported files found.")));
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("_unsupported/mixed/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/img0.jpg.xmp")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/img0.XMP")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/README")));
    EXPECT_EQ(fileBytes(root() + QStringLiteral("_unsupported/mixed/README")), QByteArray("older"));
}

TEST(CatalogueChecksPaths, DestinationReplacesTheRootOnceAsAPrefix)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/r/a/x.jpg", "/r/dst/a/x.jpg"},
        {"/r/a/r/x.jpg", "/r/dst/a/r/x.jpg"},
        {"/other/r/x.jpg", "/other/r/x.jpg"},
        {"/R/x.jpg", "/R/x.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(destinationPath(QString::fromLatin1(c.path), QStringLiteral("/r/"), QStringLiteral("dst/")),
                  QString::fromLatin1(c.expected))
            << c.path;
}

TEST(CatalogueChecksPaths, MoveRefusesAnExistingDestinationAndMakesFolders)
{
    testutils::TempDir dir;
    const QString a = dir.writeFile(QStringLiteral("a"), "one");
    const QString b = dir.writeFile(QStringLiteral("b"), "two");
    QString why;
    EXPECT_FALSE(moveFileNoReplace(a, b, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(fileBytes(a), QByteArray("one"));
    EXPECT_EQ(fileBytes(b), QByteArray("two"));
    EXPECT_TRUE(moveFileNoReplace(a, dir.filePath(QStringLiteral("x/y/a"))));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("x/y/a"))), QByteArray("one"));
}

TEST(CatalogueChecksPaths, MoveAcrossFileSystemsCopiesThenRemoves)
{
    testutils::TempDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/strovan-move-XXXXXX"));
    struct stat a
    {
    }, b{};
    if (!other.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    const QString from = dir.writeFile(QStringLiteral("photo.jpg"), "pixels");
    const QString to = other.filePath(QStringLiteral("sub/photo.jpg"));
    EXPECT_TRUE(moveFileNoReplace(from, to));
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(fileBytes(to), QByteArray("pixels"));
    const QString again = dir.writeFile(QStringLiteral("photo.jpg"), "other");
    EXPECT_FALSE(moveFileNoReplace(again, to));
    EXPECT_EQ(fileBytes(again), QByteArray("other"));
    EXPECT_EQ(fileBytes(to), QByteArray("pixels"));
}

TEST(CatalogueChecksGuard, TheUsersDataFolderAndOutsidePicturesAreRefused)
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_HOME"); // the user's own data folder
    const CheckReport refused = populateCatalogueTimed(QStringLiteral("Any.Group"));
    const CheckReport refusedToo = populateFromPictureFolder();
    if (had)
        qputenv("XDG_DATA_HOME", old);
    EXPECT_TRUE(refused.ended);
    EXPECT_TRUE(refusedToo.ended);
    EXPECT_FALSE(DBManager::exists());

    diagtest::DataHome home;
    testutils::TempDir outside;
    home.writeOptions("pictureFolder=" + QFile::encodeName(outside.path()) + "\n");
    const CheckReport outsideRefused = populateFromPictureFolder();
    EXPECT_TRUE(outsideRefused.ended);
    EXPECT_FALSE(QFileInfo::exists(home.mainPath()));
}

TEST(CatalogueChecksGuard, EnteringATemporaryDataFolderMakesItSafe)
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    ASSERT_TRUE(enterTemporaryDataFolder());
    EXPECT_TRUE(dataFolderRefusal().isEmpty());
    EXPECT_TRUE(dataFolder().startsWith(QDir::tempPath()));
    if (had)
        qputenv("XDG_DATA_HOME", old);
    else
        qunsetenv("XDG_DATA_HOME");
}

// --- catalogue against folders ---------------------------------------------------------

class FolderCheckTest : public CatalogueChecksTest
{
protected:
    void SetUp() override { diagtest::makeCatalogue(); }
    CheckReport check()
    {
        return checkCatalogueAgainstFolder(home_.mainPath(), home_.extraPath(), FolderString(root()));
    }
    static QString utcText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }
};

TEST_F(FolderCheckTest, VanishedFoldersFailOnlyForLiveItems)
{
    QDir().mkpath(root());
    {
        RawCatalogue raw(home_.mainPath());
        for (const char* n : {"1.jpg", "2.jpg", "3.jpg"})
            raw.addItem(root() + QStringLiteral("gone/"), QString::fromLatin1(n), false);
        raw.addItem(root() + QStringLiteral("deleted/"), QStringLiteral("1.jpg"), true);
    }
    const CheckReport report = check();
    ASSERT_EQ(report.failures.size(), 1) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(report.failures.first().startsWith(QStringLiteral("0 == alive_count (3)")));
}

TEST_F(FolderCheckTest, SidecarTimesAreComparedWithThePreferredSidecar)
{
    const QString folder = root() + QStringLiteral("a/");
    writeSampleJpegs(folder, 0, 4, false);
    // img0: an edition-5 sidecar and one beside it; the edition-5 one counts.
    const FilePathString media0(folder, QStringLiteral("img0.jpg"));
    const QString edition5 = KSXmpPathInfo::sidecarPathFor(media0, XmpEdition5).filePath();
    QDir().mkpath(QFileInfo(edition5).absolutePath());
    ASSERT_TRUE(writeSampleSidecar(edition5));
    ASSERT_TRUE(writeSampleSidecar(folder + QStringLiteral("img0.jpg.xmp")));
    QFile stamped(edition5);
    ASSERT_TRUE(stamped.open(QIODevice::Append));
    ASSERT_TRUE(stamped.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000), QFileDevice::FileModificationTime));
    stamped.close();
    // img1: a sidecar time recorded with a fraction of a second; listings give whole ones.
    ASSERT_TRUE(writeSampleSidecar(folder + QStringLiteral("img1.jpg.xmp")));
    // A sidecar suffix in capitals is a sidecar, never a photo.
    ASSERT_TRUE(writeSampleSidecar(folder + QStringLiteral("IMG9.XMP")));
    const QDateTime sidecar1 = QFileInfo(folder + QStringLiteral("img1.jpg.xmp")).lastModified();
    {
        RawCatalogue raw(home_.mainPath());
        raw.addItem(folder, QStringLiteral("img0.jpg"), false, QString(),
                    utcText(QDateTime::fromSecsSinceEpoch(1600000000)));
        raw.addItem(folder, QStringLiteral("img1.jpg"), false, QString(),
                    utcText(QDateTime::fromMSecsSinceEpoch(sidecar1.toSecsSinceEpoch() * 1000 + 250)));
        raw.addItem(folder, QStringLiteral("img2.jpg"), false, QString(), utcText(QDateTime::currentDateTime()));
        raw.addItem(folder, QStringLiteral("img3.jpg"), true);
    }
    const MediaFiles files = getMediaFiles(FolderString(root()));
    const auto a = files.value(FolderString(folder));
    EXPECT_EQ(a.size(), 4); // capital XMP files are sidecars, not photos
    EXPECT_EQ(a.value(FileNameString(QStringLiteral("img0.jpg"))).sidecar.path.filePath(), edition5);

    const QStringList failures = check().failures;
    const QStringList expected{"mi.mediaFile().sidecarLastModified() == sidecar_file.modificationTime for " + folder
                                   + "img1.jpg",
                               "mi.mediaFile().sidecarLastModified().isNull() for " + folder + "img2.jpg",
                               "mi.isDeleted() for " + folder + "img3.jpg"};
    EXPECT_EQ(failures, expected) << failures.join(QLatin1Char('|')).toStdString();
}

TEST_F(FolderCheckTest, FilesTheCatalogueLacksAndAMissingCatalogue)
{
    writeSampleJpegs(root() + QStringLiteral("new"), 0, 1, false);
    QDir().mkpath(root() + QStringLiteral("only-sidecars"));
    writeSampleSidecar(root() + QStringLiteral("only-sidecars/x.xmp"));
    const QStringList failures = check().failures;
    EXPECT_TRUE(failures.contains(QStringLiteral("media_files.isEmpty()")));
    EXPECT_TRUE(failures.contains(QStringLiteral("!i.value().isEmpty() for ") + root() + "only-sidecars/"));

    const QString missing = home_.filePath(QStringLiteral("db/none.db"));
    const CheckReport report = checkCatalogueAgainstFolder(missing, home_.extraPath(), FolderString(root()));
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.failures, QStringList{"db_main.open( )"});
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The bookmarks as the volume manager keeps them: the list of root folders, and for each
// the name of its volume of record.
TEST(FolderCheckBookmarks, OnlyBookmarksOnAMountedVolumeCount)
{
    testutils::TempDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    saveRootFolders(
        settings,
        {{"/m/photos", "uuid-m", "Disk M"}, {"/n/photos", QString(), QString()}, {"/o/photos", "uuid-o", "Disk O"}});
    EXPECT_EQ(mountedBookmarks(settings, {"Disk M"}), QStringList{"/m/photos"});
    EXPECT_EQ(mountedBookmarks(settings, {"Disk M", "Disk O"}), (QStringList{"/m/photos", "/o/photos"}));
    EXPECT_TRUE(mountedBookmarks(settings, {"Disk X"}).isEmpty());
}

TEST_F(CatalogueChecksTest, PopulationFromThePictureFolderAddsWhatItFinds)
{
    writeSampleJpegs(root() + QStringLiteral("dst/a"), 0, 2, true);
    writeSampleJpegs(root() + QStringLiteral("dst/b"), 2, 1, false);
    options(QStringLiteral("Unused"), QByteArray());
    const CheckReport report = populateFromPictureFolder();
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(QLatin1Char(';')).toStdString();
    EXPECT_FALSE(DBManager::exists());
    EXPECT_EQ(catalogued(), 3);
}

} // namespace
