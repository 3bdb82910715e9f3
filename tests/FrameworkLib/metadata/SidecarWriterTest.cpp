#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/SidecarWriter.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "MetadataTestSupport.h"
#include "TestParameters.h"

using P = MediaItemPropertyID;

namespace {

struct RecordingObserver : SidecarWriteObserver
{
    QStringList events;
    void willWriteSidecar(const QFileInfo& f) override { events.append("will " + f.fileName()); }
    void didWriteSidecar(const QFileInfo& f) override { events.append("did " + f.fileName()); }
};

std::string xmpValue(const QString& sidecar, const char* key)
{
    const ExivImagePtr doc = MetaDataIO::OpenExiv(sidecar);
    if (!doc)
        return "<no document>";
    const auto it = doc->xmpData().findKey(Exiv2::XmpKey(key));
    return it == doc->xmpData().end() ? std::string("<none>") : it->toString();
}

class SidecarWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureXmpNamespaces();
        declareTestParameters();
    }
    ImageMediaItem imageIn(const QString& folder, const char* make = "Canon")
    {
        QDir().mkpath(folder);
        EXPECT_TRUE(writeJpegWithMake(folder + "/IMG_0001.CR2", make));
        ImageMediaItem item(QUuid::createUuid(), folder, QStringLiteral("IMG_0001.CR2"));
        ImageMediaItem::setUncroppedDimensions(item, QSize(8, 8));
        return item;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SidecarWriterTest, SameNamedImagesOfTwoFoldersKeepTheirOwnSidecars)
{
    ImageMediaItem a = imageIn(dir.filePath("a"));
    ImageMediaItem b = imageIn(dir.filePath("b"));
    a.setProperty(P::MPR_Name, QStringLiteral("from a"));
    // Shown upright as 4000 x 6000 through orientation 6: stored 6000 x 4000.
    ImageMediaItem::setUncroppedDimensions(a, QSize(4000, 6000));
    a.setProperty(P::MPR_Orientation, 6);
    b.setProperty(P::MPR_Name, QStringLiteral("from b"));
    int ra = -1, rb = -1;
    std::thread ta([&] { ra = createSidecar(a, nullptr); });
    std::thread tb([&] { rb = createSidecar(b, nullptr); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, SidecarDone);
    EXPECT_EQ(rb, SidecarDone);
    EXPECT_EQ(xmpValue(currentSidecarPath(a), "Xmp.kessrowstrovan.name"), "from a");
    EXPECT_EQ(xmpValue(currentSidecarPath(b), "Xmp.kessrowstrovan.name"), "from b");
    // The new sidecar is what the reader finds first; it carries the image's own Exif as XMP.
    EXPECT_EQ(KSXmpPathInfo(a.filePath()).xmpVersion(), XmpEdition5);
    EXPECT_EQ(xmpValue(currentSidecarPath(a), "Xmp.tiff.Make"), "Canon");
    EXPECT_EQ(xmpValue(currentSidecarPath(a), "Xmp.tiff.Orientation"), "6");
    EXPECT_EQ(xmpValue(currentSidecarPath(a), "Xmp.kessrowstrovan.dimension_x"), "6000");
    EXPECT_EQ(xmpValue(currentSidecarPath(a), "Xmp.kessrowstrovan.dimension_y"), "4000");
}

TEST_F(SidecarWriterTest, StartsFromAnOlderEditionAndLeavesItAlone)
{
    ImageMediaItem item = imageIn(dir.filePath("old"));
    const QString edition3 = KSXmpPathInfo::sidecarPathFor(item.filePath(), XmpEdition3).filePath();
    QDir().mkpath(QFileInfo(edition3).absolutePath());
    {
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.format"] = "from edition 3";
        std::string packet;
        ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
        QFile f(edition3);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packet.c_str());
    }
    QFile before(edition3);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = before.readAll();

    auto observer = std::make_shared<RecordingObserver>();
    EXPECT_EQ(createSidecar(item, observer), SidecarDone);
    EXPECT_EQ(xmpValue(currentSidecarPath(item), "Xmp.dc.format"), "from edition 3");
    QFile after(edition3);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), oldBytes);
    EXPECT_EQ(observer->events, (QStringList{"will IMG_0001.CR2.strovan5", "did IMG_0001.CR2.strovan5"}));
}

TEST_F(SidecarWriterTest, UnreadableSidecarFallsBackToTheImageAndCopiesFollowTheList)
{
    ImageMediaItem item = imageIn(dir.filePath("bad"), "Nikon");
    const QString sidecar = currentSidecarPath(item);
    QDir().mkpath(QFileInfo(sidecar).absolutePath());
    {
        QFile f(sidecar);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no XMP");
    }
    MediaItemWithCopies group{item, {item.createVirtualCopy(), item.createVirtualCopy()}};
    EXPECT_EQ(createSidecar(group, nullptr), SidecarDone);
    EXPECT_EQ(xmpValue(sidecar, "Xmp.tiff.Make"), "Nikon");
    const ExivImagePtr doc = MetaDataIO::OpenExiv(sidecar);
    ASSERT_TRUE(doc);
    EXPECT_EQ(readVirtualCopies(doc->xmpData(), item).size(), 2);

    // Without copies the stored ones go.
    EXPECT_EQ(createSidecar(item, nullptr), SidecarDone);
    const ExivImagePtr again = MetaDataIO::OpenExiv(sidecar);
    ASSERT_TRUE(again);
    EXPECT_TRUE(readVirtualCopies(again->xmpData(), item).isEmpty());
}

TEST_F(SidecarWriterTest, RefusedItemsAndAFailingCommit)
{
    EXPECT_EQ(createSidecar(ImageMediaItem(QUuid::createUuid(), dir.filePath("none"), "absent.jpg"), nullptr),
              SidecarNoMediaFile);
    ImageMediaItem item = imageIn(dir.filePath("fail"));
    // A folder where the sidecar should go: no attempt can put a file there.
    const QString blocked = dir.filePath("fail/blocked.strovan5");
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_EQ(createSidecar(MediaItemWithCopies{item, {}}, blocked, nullptr), SidecarWriteFailed);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST_F(SidecarWriterTest, CropKeysFollowTheEdit)
{
    ImageMediaItem item = imageIn(dir.filePath("crop"));
    ImageMediaItem::setCropRotate(item, QStringLiteral("{2,0.1,0.2,0.9,0.8}"));
    ASSERT_EQ(createSidecar(item, nullptr), SidecarDone);
    const QString sidecar = currentSidecarPath(item);
    const std::pair<const char*, const char*> keys[]
        = {{"Xmp.crs.CropTop", "0.2"},   {"Xmp.crs.CropLeft", "0.1"}, {"Xmp.crs.CropBottom", "0.8"},
           {"Xmp.crs.CropRight", "0.9"}, {"Xmp.crs.CropAngle", "-2"}, {"Xmp.crs.AlreadyApplied", "False"}};
    for (const auto& k : keys)
        EXPECT_EQ(xmpValue(sidecar, k.first), k.second) << k.first;

    // The identity crop erases them from the sidecar the write starts from.
    ImageMediaItem::setCropRotate(item, QString());
    ASSERT_EQ(createSidecar(item, nullptr), SidecarDone);
    for (const auto& k : keys) {
        if (std::string(k.first) != "Xmp.crs.AlreadyApplied") {
            EXPECT_EQ(xmpValue(sidecar, k.first), "<none>") << k.first;
        }
    }
}
