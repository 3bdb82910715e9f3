#include <gtest/gtest.h>

#include <QDateTime>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "MetadataTestSupport.h"
#include "TestParameters.h"

using P = MediaItemPropertyID;

namespace {

// The XMP as a sidecar holds it: encoded to a packet and parsed back.
Exiv2::XmpData throughPacket(const Exiv2::XmpData& xmp)
{
    std::string packet;
    EXPECT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
    Exiv2::XmpData back;
    EXPECT_EQ(Exiv2::XmpParser::decode(back, packet), 0);
    return back;
}

// The array and the structures of entries 1 to n, as the copy writer lays them out.
void addEntries(Exiv2::XmpData& xmp, std::initializer_list<int> entries)
{
    Exiv2::XmpTextValue array;
    array.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    xmp.add(Exiv2::XmpKey(VirtualCopiesArrayKey.toStdString()), &array);
    for (int k : entries) {
        Exiv2::XmpTextValue entry;
        entry.setXmpStruct();
        xmp.add(Exiv2::XmpKey(VirtualCopyEntryKeyPattern.arg(k).toStdString()), &entry);
    }
}

class VirtualCopyFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureXmpNamespaces();
        declareTestParameters();
    }
    ImageMediaItem master = [] {
        ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/pictures"), QStringLiteral("a.jpg"));
        item.setProperty(P::MPR_Title, QStringLiteral("Master title"));
        VirtualPaths paths;
        paths.insert(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Master"}));
        item.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(paths));
        return item;
    }();
};

} // namespace

TEST_F(VirtualCopyFieldsTest, FieldAccessors)
{
    EXPECT_EQ(virtualCopyFieldKey(P::MPR_StarRating, 12),
              QByteArray("Xmp.kessrowstrovan.virtualcopies[12]/stVC:rating"));

    Exiv2::XmpData xmp;
    addEntries(xmp, {1});
    QString text = QStringLiteral("kept");
    int32_t number = 77;
    EXPECT_FALSE(readVirtualCopyField(P::MPR_Title, xmp, 1, text));
    EXPECT_FALSE(readVirtualCopyField(P::MPR_StarRating, xmp, 1, number));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(number, 77);

    writeVirtualCopyField(P::MPR_StarRating, xmp, 1, int32_t(4));
    writeVirtualCopyField(P::MPR_PickFlag, xmp, 1, int32_t(-1));
    writeVirtualCopyField(P::MPR_StarRating, xmp, 1, int32_t(5));
    EXPECT_EQ(xmp.count(), 4);
    EXPECT_EQ(xmp[virtualCopyFieldKey(P::MPR_PickFlag, 1).toStdString()].toString(), "-1");
    ASSERT_TRUE(readVirtualCopyField(P::MPR_StarRating, xmp, 1, number));
    EXPECT_EQ(number, 5);

    // Texts are stored as they are: a library prefix is no instruction, non-ASCII survives.
    const Exiv2::XmpData back = [&] {
        writeVirtualCopyField(P::MPR_Name, xmp, 1, std::string("type=Bag holiday"));
        writeVirtualCopyField(P::MPR_Title, xmp, 1, std::string("Café, Zürich"));
        writeVirtualCopyField(P::MPR_Description, xmp, 1, std::string());
        return throughPacket(xmp);
    }();
    ASSERT_TRUE(readVirtualCopyField(P::MPR_Name, back, 1, text));
    EXPECT_EQ(text, QStringLiteral("type=Bag holiday"));
    ASSERT_TRUE(readVirtualCopyField(P::MPR_Title, back, 1, text));
    EXPECT_EQ(text, QStringLiteral("Café, Zürich"));
    EXPECT_FALSE(readVirtualCopyField(P::MPR_Description, back, 1, text)); // empty
    EXPECT_FALSE(readVirtualCopyField(P::MPR_LensName, back, 1, text)); // no field of a copy
}

TEST_F(VirtualCopyFieldsTest, CopiesRoundTripThroughASidecar)
{
    const QDateTime first = QDateTime::currentDateTime();
    const QDateTime second = first.addSecs(3663);
    struct Copy
    {
        const char* label;
        int flag, rating;
        QDateTime time;
        const char* copyright;
    };
    const Copy copies[] = {{"blue", 1, 4, first, "(c) one"}, {"green", 2, 5, second, "(c) two"}};
    QList<MediaItem> list;
    for (const Copy& c : copies) {
        MediaItem copy = master.createVirtualCopy();
        copy.setProperty(P::MPR_ColorLabel, QString::fromLatin1(c.label));
        copy.setProperty(P::MPR_PickFlag, c.flag);
        copy.setProperty(P::MPR_StarRating, c.rating);
        copy.setProperty(P::MPR_EditedCaptureTime, c.time);
        copy.setProperty(P::MPR_CopyrightString, QString::fromLatin1(c.copyright));
        copy.setProperty(P::MPR_ContactEMail, QString::fromLatin1(c.copyright) + QStringLiteral("@mail"));
        list.append(copy);
    }
    MediaParams edited;
    edited.setValue(0x43466578, 1.25); // exposure
    list[1].setHistory(MediaParamsHistory(edited, QStringLiteral("Exposure")));
    Exiv2::XmpData xmp;
    writeVirtualCopies(xmp, list);
    const QList<MediaItem> read = readVirtualCopies(throughPacket(xmp), master);
    ASSERT_EQ(read.size(), 2);
    const char* const labels[] = {"Blue", "Green"};
    for (int i = 0; i < 2; ++i) {
        const MediaItem& r = read[i];
        EXPECT_TRUE(r.isVirtualCopy());
        EXPECT_EQ(r.property(P::MPR_ColorLabel).toString(), QString::fromLatin1(labels[i]));
        EXPECT_EQ(r.property(P::MPR_PickFlag).toInt(), copies[i].flag);
        EXPECT_EQ(r.property(P::MPR_StarRating).toInt(), copies[i].rating);
        const QDateTime time = r.property(P::MPR_EditedCaptureTime).toDateTime();
        EXPECT_EQ(time.timeSpec(), Qt::UTC);
        EXPECT_EQ(time.toSecsSinceEpoch(), copies[i].time.toSecsSinceEpoch());
        EXPECT_EQ(r.property(P::MPR_CopyrightString).toString(), QString::fromLatin1(copies[i].copyright));
        EXPECT_EQ(r.property(P::MPR_ContactEMail).toString(),
                  QString::fromLatin1(copies[i].copyright) + QStringLiteral("@mail"));
    }
    // The edit comes back through the stored record; the first copy keeps default parameters.
    EXPECT_EQ(read[1].currentParams(), edited);
    EXPECT_EQ(read[0].currentParams(), MediaParams());

    // No copies: the array goes, with every entry.
    xmp["Xmp.dc.format"] = "image/jpeg";
    writeVirtualCopies(xmp, {});
    ASSERT_EQ(xmp.count(), 1);
    EXPECT_EQ(xmp.begin()->key(), "Xmp.dc.format");
}

TEST_F(VirtualCopyFieldsTest, RestoringTakesEntriesInARowAndClampsValues)
{
    Exiv2::XmpData xmp;
    addEntries(xmp, {1, 2, 4});
    struct Stored
    {
        int entry, flag, rating, orientation;
    };
    for (const Stored& s : {Stored{1, 3, 9, 6}, Stored{2, -1, -2, 12}, Stored{4, 1, 1, 1}}) {
        writeVirtualCopyField(P::MPR_PickFlag, xmp, s.entry, int32_t(s.flag));
        writeVirtualCopyField(P::MPR_StarRating, xmp, s.entry, int32_t(s.rating));
        writeVirtualCopyField(P::MPR_Orientation, xmp, s.entry, int32_t(s.orientation));
    }
    // (A packet cannot hold the gap: the data is read as it stands.)
    const QList<MediaItem> read = readVirtualCopies(xmp, master);
    ASSERT_EQ(read.size(), 2); // 1 and 2; 4 is past the gap
    EXPECT_EQ(read[0].property(P::MPR_PickFlag).toInt(), 0);
    EXPECT_EQ(read[0].property(P::MPR_StarRating).toInt(), 5);
    EXPECT_EQ(read[0].property(P::MPR_Orientation).toInt(), 6);
    EXPECT_EQ(read[1].property(P::MPR_PickFlag).toInt(), 0);
    EXPECT_EQ(read[1].property(P::MPR_StarRating).toInt(), 0);
    EXPECT_EQ(read[1].property(P::MPR_Orientation).toInt(), 0); // no valid orientation
    // What an entry does not hold starts from defaults, not from the master.
    EXPECT_EQ(read[1].property(P::MPR_Name).toString(), QString());
    EXPECT_EQ(read[1].property(P::MPR_Title).toString(), QString());
    EXPECT_TRUE(read[1].virtualPaths().isEmpty());

    // An array without entry 1 restores nothing.
    Exiv2::XmpData none;
    addEntries(none, {2});
    writeVirtualCopyField(P::MPR_StarRating, none, 2, int32_t(3));
    EXPECT_TRUE(readVirtualCopies(none, master).isEmpty());
}

TEST_F(VirtualCopyFieldsTest, CopyCountIsCapped)
{
    QList<MediaItem> many;
    for (int i = 0; i < 2000; ++i)
        many.append(master.createVirtualCopy());
    Exiv2::XmpData xmp;
    writeVirtualCopies(xmp, many);
    EXPECT_EQ(readVirtualCopies(xmp, master).size(), kMaxVirtualCopies);
}

TEST_F(VirtualCopyFieldsTest, ImageTextProperties)
{
    setLensNameProperty(master, QStringLiteral("24-70mm f/2.8"));
    EXPECT_EQ(setLensNameProperty(master, QStringLiteral("50mm f/1.4")).toString(), QStringLiteral("24-70mm f/2.8"));
    EXPECT_EQ(master.property(P::MPR_LensName).toString(), QStringLiteral("50mm f/1.4"));
    setExposureTimeProperty(master, 125);
    EXPECT_EQ(master.property(P::MPR_ExposureTime).toString(), QStringLiteral("125"));
    setCameraSerialProperty(master, QVariant::fromValue(QSize(1, 2)));
    EXPECT_EQ(master.property(P::MPR_CameraSerial).toString(), QString());
}

TEST(SerializedParamsHistory, TheRecordCarriesBothTextsAsJsonAndTheFlag)
{
    const MediaParamsHistory::Serialized record
        = makeSerializedParamsHistory(QByteArray("{\"ksmphver\":\"2\"}"), QStringLiteral("{}"), 1);
    EXPECT_EQ(record.history, QByteArray("{\"ksmphver\":\"2\"}"));
    EXPECT_EQ(record.renderParams, QStringLiteral("{}"));
    EXPECT_EQ(record.renderParamsFormat, int(ParamsJson));
    EXPECT_TRUE(record.compressed);
    EXPECT_FALSE(makeSerializedParamsHistory(QByteArray(), QString(), 0).compressed);
}

TEST_F(VirtualCopyFieldsTest, ConvertedFieldsReadWhatTheirWritersStore)
{
    Exiv2::XmpData xmp;
    addEntries(xmp, {1, 2});
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    MetaDataIO::writeVirtualCopyEditedCaptureTime(xmp, 1, time);
    VirtualPaths paths;
    paths.insert(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Trip", "Day"}));
    paths.insert(VirtualPath(VirtualPath::CollectionScheme, QStringList{"Best"}));
    MetaDataIO::writeVirtualCopyVirtualPaths(xmp, 1, paths);
    writeVirtualCopyField(P::MPR_RenderParamsHistory, xmp, 1, std::string("{\"ksmphver\":\"2\"}"));
    writeVirtualCopyField(P::MPR_EditedCaptureTime, xmp, 2, std::string("not a time"));
    writeVirtualCopyField(P::MPR_VirtualPaths, xmp, 2, std::string("kywd:Plain"));
    const Exiv2::XmpData read = throughPacket(xmp);

    QDateTime readTime;
    ASSERT_TRUE(MetaDataIO::readVirtualCopyEditedCaptureTime(read, 1, readTime));
    EXPECT_EQ(readTime, time);
    QByteArray history;
    ASSERT_TRUE(MetaDataIO::readVirtualCopyRenderParamsHistory(read, 1, history));
    EXPECT_EQ(history, QByteArray("{\"ksmphver\":\"2\"}"));
    VirtualPaths readPaths;
    ASSERT_TRUE(MetaDataIO::readVirtualCopyVirtualPaths(read, 1, readPaths));
    EXPECT_EQ(readPaths.toSet(), paths.toSet());

    // Entry 2: an unparsable time still answers, a paths text that is no array adds nothing,
    // and a missing field leaves the value as it was.
    readTime = time;
    EXPECT_TRUE(MetaDataIO::readVirtualCopyEditedCaptureTime(read, 2, readTime));
    EXPECT_FALSE(readTime.isValid());
    VirtualPaths untouched = paths;
    EXPECT_TRUE(MetaDataIO::readVirtualCopyVirtualPaths(read, 2, untouched));
    EXPECT_EQ(untouched.toSet(), paths.toSet());
    EXPECT_FALSE(MetaDataIO::readVirtualCopyRenderParamsHistory(read, 2, history));
    EXPECT_EQ(history, QByteArray("{\"ksmphver\":\"2\"}"));
    EXPECT_FALSE(MetaDataIO::readVirtualCopyVirtualPaths(read, 3, untouched));
}
