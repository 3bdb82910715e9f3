#include "FrameworkLib/scanners/SidecarFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "common/TestUtils.h"

namespace {

// Stands in for the Trash (a folder of the test) and can make renames cross volumes or fail.
class FakeSidecarFs : public SidecarFileSystem
{
public:
    explicit FakeSidecarFs(QString trash) : trash_(std::move(trash)) {}

    int rename(const QByteArray& from, const QByteArray& to) override
    {
        // The direct rename of a sidecar crosses volumes; the one of the temporary copy does not.
        const bool temporary = QFile::decodeName(from).startsWith(QFile::decodeName(to) + '.');
        if (crossDevice && !temporary)
            return EXDEV;
        if (failPlacingCopy && temporary)
            return EIO;
        return SidecarFileSystem::rename(from, to);
    }
    bool moveToTrash(const QString& path) override
    {
        if (refuseTrash)
            return false;
        trashed.append(path);
        const QString target = trash_ + '/' + QString::number(trashed.size()) + '_' + QFileInfo(path).fileName();
        return QFile::rename(path, target);
    }

    bool crossDevice = false;
    bool failPlacingCopy = false;
    bool refuseTrash = false;
    QStringList trashed;

private:
    QString trash_;
};

QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

QStringList filesUnder(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& i : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        names.append(i.fileName());
    return names;
}

class SidecarFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir().mkpath(dir.filePath("trash")); }
    FilePathString image(const QString& name) { return FilePathString(dir.path() + '/', name); }
    QString sidecar(const QString& name, KSXmpVersion edition = XmpEdition5)
    {
        return KSXmpPathInfo::sidecarPathFor(image(name), edition).filePath();
    }

    testutils::TempDir dir;
    std::shared_ptr<FakeSidecarFs> fs = std::make_shared<FakeSidecarFs>(dir.filePath("trash"));
    Service<SidecarFileSystem>::ScopedOverride override{fs};
};

} // namespace

TEST_F(SidecarFilesTest, EarlierEditionSidecarLandsAtTheCurrentEditionPathOfTheDestination)
{
    const QString old = sidecar("a.jpg", XmpEdition4);
    dir.writeFile(QDir(dir.path()).relativeFilePath(old), "a4");
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(sidecar("b.jpg")).absolutePath()));
    EXPECT_TRUE(moveSidecarOfFile(image("a.jpg"), image("b.jpg"), nullptr));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(read(sidecar("b.jpg")), "a4");
    // No sidecar at all is nothing to do.
    EXPECT_TRUE(moveSidecarOfFile(image("none.jpg"), image("c.jpg"), nullptr));
    EXPECT_TRUE(deleteSidecarOfFile(image("none.jpg"), nullptr));
}

TEST_F(SidecarFilesTest, ReplacedTargetGoesToTheTrashAndARefusalKeepsBothSidecars)
{
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        dir.writeFile(QDir(dir.path()).relativeFilePath(sidecar("a.jpg")), "mine");
        dir.writeFile(QDir(dir.path()).relativeFilePath(sidecar("b.jpg")), "theirs");
        fs->refuseTrash = refuse;
        fs->trashed.clear();
        EXPECT_EQ(moveSidecarOfFile(image("a.jpg"), image("b.jpg"), nullptr), !refuse);
        if (refuse) {
            EXPECT_EQ(read(sidecar("a.jpg")), "mine");
            EXPECT_EQ(read(sidecar("b.jpg")), "theirs");
        } else {
            EXPECT_FALSE(QFileInfo::exists(sidecar("a.jpg")));
            EXPECT_EQ(read(sidecar("b.jpg")), "mine");
            EXPECT_EQ(fs->trashed, QStringList{sidecar("b.jpg")});
        }
        QFile::remove(sidecar("a.jpg"));
        QFile::remove(sidecar("b.jpg"));
    }
}

TEST_F(SidecarFilesTest, DeletingPutsTheSidecarInTheTrashNeverUnlinksIt)
{
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        dir.writeFile(QDir(dir.path()).relativeFilePath(sidecar("a.jpg")), "mine");
        fs->refuseTrash = refuse;
        fs->trashed.clear();
        EXPECT_EQ(deleteSidecarOfFile(image("a.jpg"), nullptr), !refuse);
        EXPECT_EQ(QFileInfo::exists(sidecar("a.jpg")), refuse);
        EXPECT_EQ(fs->trashed.size(), refuse ? 0 : 1);
    }
}

TEST_F(SidecarFilesTest, CrossVolumeMoveCopiesIntoPlaceAndAnInterruptedOneLeavesTheSourceWhole)
{
    const QString target = sidecar("b.jpg");
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted);
        dir.writeFile(QDir(dir.path()).relativeFilePath(sidecar("a.jpg")), "mine");
        fs->crossDevice = true;
        fs->failPlacingCopy = interrupted;
        EXPECT_EQ(moveSidecarOfFile(image("a.jpg"), image("b.jpg"), nullptr), !interrupted);
        if (interrupted) {
            EXPECT_EQ(read(sidecar("a.jpg")), "mine");
            // No partial target and no temporary copy left beside it.
            EXPECT_TRUE(filesUnder(QFileInfo(target).absolutePath()).filter("b.jpg").isEmpty());
        } else {
            EXPECT_FALSE(QFileInfo::exists(sidecar("a.jpg")));
            EXPECT_EQ(read(target), "mine");
            EXPECT_EQ(filesUnder(QFileInfo(target).absolutePath()), QStringList{"b.jpg.strovan5"});
            QFile::remove(target);
        }
    }
}
