#include <gtest/gtest.h>

#include <cmath>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

using namespace XML;

namespace {

QXmlStreamReader* atFirstStart(QXmlStreamReader& r)
{
    while (!r.isStartElement() && !r.atEnd())
        r.readNext();
    return &r;
}

template <typename Record, typename Read>
Record readFrom(const QString& xml, Read read, QStringList* messages = nullptr, bool* streamError = nullptr)
{
    QXmlStreamReader r(xml);
    atFirstStart(r);
    XmlParseErrors errors;
    Record record;
    read(record, r, errors);
    if (messages)
        *messages = errors.messages();
    if (streamError)
        *streamError = r.hasError();
    return record;
}

QStringList unexpected(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QStringLiteral("Unexpected element: %1").arg(QLatin1String(n));
    return out;
}

// The calibration that a write followed by a read must give back unchanged.
Calibration writtenCalibration()
{
    Calibration c;
    c.distortionModels.noneDistortionForFocal.insert(14, {});
    c.tcaModels.noneTCAForFocal.insert(16, {});
    c.tcaModels.linearTCAForFocal = {{20, {0.001, 0.012}}, {24, {0.051, 0.013}}};
    c.tcaModels.poly3TCAForFocal = {{30, {0.0134, 0.0135, 0.0136, 0.0137, 0.0138, 0.0139}}};
    c.vignettingModels.noneVignettingForFocalApertureDistance.insert({6.6, 3.6, 10}, {});
    c.vignettingModels.paVignettingForFocalApertureDistance
        = {{{6.6, 3.6, 10}, {0.01, 0.02, 0.03}}, {{6.6, 3.6, 1000}, {0.011, 0.021, 0.031}}};
    c.cropModels.insert(44, {CropRectangle, 0.5, -0.5, 0.4, -0.4});
    c.realFocalForFocal = {{10, 10.02}, {90, 88.35}};
    return c;
}

QByteArray calibrationBytes(const Calibration& c)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    writeCalibration(c, w);
    return bytes;
}

} // namespace

TEST(LensProfileXml, SampleDocumentRoundTrip)
{
    LensDatabase db;
    db.version = 1;
    db.mounts.push_back(std::make_unique<Mount>(Mount{"Nikon F", {}, {"Nikon F AI", "Nikon F AI-S"}}));
    db.mounts.push_back(std::make_unique<Mount>(Mount{"Nikon F AI", {}, {"Nikon F", "Nikon F AI-S"}}));
    db.cameras.push_back(
        std::make_unique<Camera>(Camera{"Kodak", {}, "DCS Pro 14N", {}, "DCS-14n", "Nikon F AF", 1.0}));
    db.cameras.push_back(std::make_unique<Camera>(
        Camera{"Nikon Corporation", {{"en", "Nikon"}}, "Nikon D40", {{"en", "D40"}}, "", "Nikon F AF", 1.525}));
    auto lens1 = std::make_unique<Lens>();
    lens1->maker = "Nikon";
    lens1->model = "Nikon AF Zoom-Nikkor 18-35mm f/3.5-4.5D IF-ED";
    lens1->modelForLang.insert("en", "Nikkor AF 18-35mm f/3.5-4.5D IF-ED");
    lens1->cropFactor = 1.528;
    DistortionModels& d = lens1->calibration.distortionModels;
    d.noneDistortionForFocal.insert(14, {});
    d.poly3DistortionForFocal = {{20, {0.005657}}, {24, {0.006557}}};
    d.poly5DistortionForFocal = {{24, {0.12, 0.23}}};
    d.ptlensDistortionForFocal = {{12, {0.3, 0.35, 0.53}}};
    db.lensProfiles.push_back(std::move(lens1));
    auto lens2 = std::make_unique<Lens>();
    lens2->maker = "Canon";
    lens2->type = LensFisheye;
    lens2->focal = {18, 70, 0};
    lens2->aperture = {3.5, 29, 0};
    lens2->mounts = QStringList{"Nikon F AF"};
    lens2->aspectRatio = "16:9";
    lens2->center = QPointF(2.5, -3.3);
    db.lensProfiles.push_back(std::move(lens2));

    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(3);
    w.writeStartDocument();
    writeLensDatabase(db, w);
    w.writeEndDocument();

    QXmlStreamReader r(bytes);
    atFirstStart(r);
    XmlParseErrors errors;
    LensDatabase back;
    readLensDatabase(back, r, errors);
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(errors.messages(), QStringList());
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back.version, 1);

    ASSERT_EQ(back.mounts.size(), 2u);
    EXPECT_EQ(back.mounts[0]->name, "Nikon F");
    EXPECT_EQ(back.mounts[0]->compats, QStringList({"Nikon F AI", "Nikon F AI-S"}));
    EXPECT_EQ(back.mounts[1]->name, "Nikon F AI");
    EXPECT_EQ(back.mounts[1]->compats, QStringList({"Nikon F", "Nikon F AI-S"}));

    ASSERT_EQ(back.cameras.size(), 2u);
    const Camera& c1 = *back.cameras[0];
    EXPECT_EQ(c1.maker, "Kodak");
    EXPECT_EQ(c1.model, "DCS Pro 14N");
    EXPECT_EQ(c1.variant, "DCS-14n");
    EXPECT_EQ(c1.mount, "Nikon F AF");
    EXPECT_TRUE(c1.makerForLang.isEmpty() && c1.modelForLang.isEmpty());
    EXPECT_EQ(c1.cropFactor, 1.0);
    const Camera& c2 = *back.cameras[1];
    EXPECT_EQ(c2.maker, "Nikon Corporation");
    EXPECT_EQ(c2.makerForLang, (QHash<QString, QString>{{"en", "Nikon"}}));
    EXPECT_EQ(c2.model, "Nikon D40");
    EXPECT_EQ(c2.modelForLang, (QHash<QString, QString>{{"en", "D40"}}));
    EXPECT_TRUE(c2.variant.isEmpty());
    EXPECT_EQ(c2.cropFactor, 1.525);

    ASSERT_EQ(back.lensProfiles.size(), 2u);
    const Lens& l1 = *back.lensProfiles[0];
    EXPECT_EQ(l1.maker, "Nikon");
    EXPECT_EQ(l1.model, "Nikon AF Zoom-Nikkor 18-35mm f/3.5-4.5D IF-ED");
    EXPECT_EQ(l1.modelForLang, (QHash<QString, QString>{{"en", "Nikkor AF 18-35mm f/3.5-4.5D IF-ED"}}));
    EXPECT_EQ(l1.type, LensRectilinear);
    EXPECT_EQ(l1.cropFactor, 1.528);
    EXPECT_EQ(l1.cropFactorString, "1.528");
    EXPECT_EQ(l1.aspectRatio, "3:2");
    EXPECT_EQ(l1.aspectRatioAsReal(), 1.5);
    EXPECT_EQ(l1.center, QPointF(0, 0));
    const DistortionModels& bd = l1.calibration.distortionModels;
    EXPECT_EQ(bd.noneDistortionForFocal.keys(), QList<double>({14}));
    ASSERT_EQ(bd.poly3DistortionForFocal.size(), 2);
    EXPECT_EQ(bd.poly3DistortionForFocal[20].k1, 0.005657);
    EXPECT_EQ(bd.poly3DistortionForFocal[24].k1, 0.006557);
    ASSERT_EQ(bd.poly5DistortionForFocal.size(), 1);
    EXPECT_EQ(bd.poly5DistortionForFocal[24].k1, 0.12);
    EXPECT_EQ(bd.poly5DistortionForFocal[24].k2, 0.23);
    ASSERT_EQ(bd.ptlensDistortionForFocal.keys(), QList<double>({12}));
    EXPECT_EQ(bd.ptlensDistortionForFocal[12].a, 0.3);
    EXPECT_EQ(bd.ptlensDistortionForFocal[12].b, 0.35);
    EXPECT_EQ(bd.ptlensDistortionForFocal[12].c, 0.53);

    const Lens& l2 = *back.lensProfiles[1];
    EXPECT_EQ(l2.maker, "Canon");
    EXPECT_EQ(l2.type, LensFisheye);
    EXPECT_EQ(l2.focal.min, 18);
    EXPECT_EQ(l2.focal.max, 70);
    EXPECT_EQ(l2.focal.value, 0);
    EXPECT_EQ(l2.aperture.min, 3.5);
    EXPECT_EQ(l2.aperture.max, 29);
    EXPECT_EQ(l2.aperture.value, 0);
    EXPECT_EQ(l2.mounts, QStringList({"Nikon F AF"}));
    EXPECT_EQ(l2.aspectRatio, "16:9");
    EXPECT_EQ(l2.aspectRatioAsReal(), 16.0 / 9.0);
    EXPECT_EQ(l2.center, QPointF(2.5, -3.3));
}

TEST(LensProfileXml, SingleRecordCamera)
{
    const Camera camera{"Kodak", {}, "DCS Pro 14N", {}, "DCS-14n", "Nikon F AF", 1.0};
    const QByteArray bytes = cameraRecordBytes(camera);
    EXPECT_EQ(bytes,
              QByteArray("<camera><maker>Kodak</maker><model>DCS Pro 14N</model><variant>DCS-14n</variant>"
                         "<mount>Nikon F AF</mount><cropfactor>1</cropfactor></camera>"));
    const auto back = cameraFromRecordBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->variant, "DCS-14n");
    EXPECT_EQ(cameraRecordBytes(*back), bytes);

    // Nothing before a start tag: the reader is called off a start element.
    for (const QByteArray& broken : {QByteArray(), QByteArray("<?xml"), QByteArray("<<")}) {
        EXPECT_FALSE(cameraFromRecordBytes(broken));
        EXPECT_FALSE(lensFromRecordBytes(broken));
    }
    QStringList messages;
    readFrom<Lens>("", readLens, &messages);
    EXPECT_EQ(messages, QStringList({"Unexpected token type: lens"}));
}

TEST(LensProfileXml, LensWriterRules)
{
    const auto bytesOf = [](const Lens& l) { return QString::fromUtf8(lensRecordBytes(l)); };
    Lens lens;
    lens.type = LensType(0);
    QString text = bytesOf(lens);
    EXPECT_EQ(text,
              "<lens><maker></maker><model></model><type>rectilinear</type><cropfactor>0</cropfactor>"
              "<aspect-ratio></aspect-ratio><calibration/></lens>");
    const auto back = lensFromRecordBytes(lensRecordBytes(lens));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, LensRectilinear);
    EXPECT_EQ(back->aspectRatio, "3:2");
    EXPECT_EQ(back->aspectRatioAsReal(), 1.5);

    const struct
    {
        QPointF center;
        const char* expected; // nullptr: no center element
    } centers[] = {{{0, 0}, nullptr}, {{1e-13, 0}, nullptr}, {{0, 0.5}, "<center x=\"0\" y=\"0.5\"/>"}};
    for (const auto& c : centers) {
        lens.center = c.center;
        text = bytesOf(lens);
        EXPECT_EQ(text.contains("<center"), c.expected != nullptr);
        if (c.expected) {
            EXPECT_TRUE(text.contains(c.expected));
        }
    }

    const struct
    {
        ValueRange focal;
        const char* expected;
    } focals[] = {{{18, 70, 0}, "<focal min=\"18\" max=\"70\"/>"},
                  {{18, 0, 50}, "<focal value=\"50\"/>"},
                  {{0, 0, 0}, nullptr}};
    for (const auto& c : focals) {
        lens.focal = c.focal;
        text = bytesOf(lens);
        EXPECT_EQ(text.contains("<focal"), c.expected != nullptr);
        if (c.expected) {
            EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        }
    }
    lens.focal = {18, 0, 50};
    EXPECT_EQ(lensFromRecordBytes(lensRecordBytes(lens))->focal.min, 0);

    const struct
    {
        QString cropFactorString;
        double cropFactor;
        const char* expected;
    } crops[] = {{"1.611", 1.611, "<cropfactor>1.611</cropfactor>"},
                 {"", 1.528, "<cropfactor>1.528</cropfactor>"},
                 {"", 1.0, "<cropfactor>1</cropfactor>"},
                 {"1.5300", 1.53, "<cropfactor>1.5300</cropfactor>"}};
    for (const auto& c : crops) {
        lens.cropFactorString = c.cropFactorString;
        lens.cropFactor = c.cropFactor;
        EXPECT_TRUE(bytesOf(lens).contains(c.expected)) << c.expected;
    }
    const Lens read = readFrom<Lens>("<lens><cropfactor>1.5300</cropfactor></lens>", readLens);
    EXPECT_EQ(read.cropFactorString, "1.5300");
    EXPECT_EQ(read.cropFactor, 1.53);

    // Language entries come out in code order whatever the table's order, so stored bytes
    // are the same in every process.
    Lens named;
    named.modelForLang = {{"ru", "r"}, {"en", "e"}, {"fr", "f"}, {"de", "d"}};
    EXPECT_TRUE(bytesOf(named).contains("<model></model><model lang=\"de\">d</model><model lang=\"en\">e</model>"
                                        "<model lang=\"fr\">f</model><model lang=\"ru\">r</model>"));
}

TEST(LensProfileXml, CalibrationWriteAndReadBack)
{
    const Calibration written = writtenCalibration();
    const QByteArray bytes = calibrationBytes(written);
    EXPECT_TRUE(bytes.contains("<real-focal-length focal=\"10\" real-focal=\"10.02\"/>"));
    EXPECT_TRUE(bytes.contains("<crop model=\"crop_rectangle\" focal=\"44\" left=\"0.5\" right=\"-0.5\" top=\"0.4\" "
                               "bottom=\"-0.4\"/>"));

    QXmlStreamReader r(bytes);
    atFirstStart(r);
    XmlParseErrors errors;
    Calibration c;
    readCalibration(c, r, errors);
    EXPECT_EQ(errors.messages(), QStringList());
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.hasError());

    EXPECT_EQ(c.distortionModels.noneDistortionForFocal.keys(), QList<double>({14}));
    EXPECT_TRUE(c.distortionModels.poly3DistortionForFocal.isEmpty());
    EXPECT_TRUE(c.distortionModels.poly5DistortionForFocal.isEmpty());
    EXPECT_TRUE(c.distortionModels.ptlensDistortionForFocal.isEmpty());
    EXPECT_EQ(c.tcaModels.noneTCAForFocal.keys(), QList<double>({16}));
    ASSERT_EQ(c.tcaModels.linearTCAForFocal.keys(), QList<double>({20, 24}));
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[20].kr, 0.001);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[20].kb, 0.012);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[24].kr, 0.051);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[24].kb, 0.013);
    ASSERT_EQ(c.tcaModels.poly3TCAForFocal.keys(), QList<double>({30}));
    const Poly3TCA p = c.tcaModels.poly3TCAForFocal[30];
    EXPECT_EQ(QList<double>({p.br, p.cr, p.vr, p.bb, p.cb, p.vb}),
              QList<double>({0.0134, 0.0135, 0.0136, 0.0137, 0.0138, 0.0139}));
    const auto& none = c.vignettingModels.noneVignettingForFocalApertureDistance;
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none.firstKey().focal, 6.6);
    EXPECT_EQ(none.firstKey().aperture, 3.6);
    EXPECT_EQ(none.firstKey().distance, 10);
    const auto& pa = c.vignettingModels.paVignettingForFocalApertureDistance;
    ASSERT_EQ(pa.size(), 2);
    EXPECT_EQ(pa.firstKey().distance, 10);
    EXPECT_EQ(pa.first().k1, 0.01);
    EXPECT_EQ(pa.first().k2, 0.02);
    EXPECT_EQ(pa.first().k3, 0.03);
    EXPECT_EQ(pa.lastKey().focal, 6.6);
    EXPECT_EQ(pa.lastKey().distance, 1000);
    EXPECT_EQ(pa.last().k1, 0.011);
    EXPECT_EQ(pa.last().k2, 0.021);
    EXPECT_EQ(pa.last().k3, 0.031);
    ASSERT_EQ(c.cropModels.keys(), QList<double>({44}));
    const CropModel crop = c.cropModels[44];
    EXPECT_EQ(crop.mode, CropRectangle);
    EXPECT_EQ(QList<double>({crop.left, crop.right, crop.top, crop.bottom}), QList<double>({0.5, -0.5, 0.4, -0.4}));
    EXPECT_EQ(c.realFocalForFocal, (QMap<double, double>{{10, 10.02}, {90, 88.35}}));

    // Six significant digits, as the format has always been written.
    Calibration rounded;
    rounded.distortionModels.poly3DistortionForFocal.insert(20, {0.123456789});
    const QByteArray roundedBytes = calibrationBytes(rounded);
    EXPECT_TRUE(roundedBytes.contains("k1=\"0.123457\""));
    const Calibration roundedBack = readFrom<Calibration>(QString::fromUtf8(roundedBytes), readCalibration);
    EXPECT_EQ(roundedBack.distortionModels.poly3DistortionForFocal[20].k1, 0.123457);

    EXPECT_EQ(calibrationBytes(Calibration()), QByteArray("<calibration/>"));
}

TEST(LensProfileXml, CalibrationEntriesUpdateInPlace)
{
    QStringList messages;
    const Calibration c = readFrom<Calibration>(
        "<calibration>"
        "<tca model=\"linear\" focal=\"20\"/>"
        "<tca model=\"linear\" focal=\"24\" kb=\"0.5\"/><tca model=\"linear\" focal=\"24\" kr=\"0.7\"/>"
        "<crop model=\"crop_rectangle\" focal=\"44\" left=\"0.5\" right=\"-0.5\" top=\"0.4\" bottom=\"-0.4\"/>"
        "<crop model=\"no_crop\" focal=\"44\" other=\"1\"/>"
        "<distortion model=\"poly3\" focal=\"10\" k1=\"0.1\" real-focal=\"9.9\"/>"
        "</calibration>",
        readCalibration, &messages);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[20].kr, 1.0);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[20].kb, 1.0);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[24].kr, 0.7);
    EXPECT_EQ(c.tcaModels.linearTCAForFocal[24].kb, 0.5);
    EXPECT_EQ(c.cropModels[44].mode, NoCrop);
    EXPECT_EQ(c.cropModels[44].left, 0.5);
    EXPECT_TRUE(c.realFocalForFocal.isEmpty());
    EXPECT_TRUE(calibrationBytes(c).contains("<crop model=\"no_crop\" focal=\"44\"/>"));
}

TEST(LensProfileXml, ReaderMessages)
{
    // Every problem becomes one message and reading goes on.
    const struct
    {
        const char* name;
        QString xml;
        QStringList messages;
        bool streamError;
    } lensCases[] = {
        {"unknown child with text", "<lens><foo>bar</foo><maker>M</maker></lens>", unexpected({"foo", "", "foo"}),
         false},
        {"extra attribute on maker", "<lens><maker region=\"eu\">M</maker></lens>", {"region"}, false},
        {"crop factor not a number", "<lens><cropfactor>x1</cropfactor></lens>", {"x1"}, false},
        {"crop factor inf", "<lens><cropfactor>inf</cropfactor></lens>", {"inf"}, false},
        {"focal nan", "<lens><focal min=\"nan\" max=\"20\"/></lens>", {"nan"}, false},
        {"comments and blanks", "<lens> <!-- c --> <maker>M</maker>\n<!-- d --></lens>", {}, false},
        {"type text of another case", "<lens><type>Fisheye</type></lens>", {}, false},
        {"stream ends inside", "<lens><maker>M</maker>", {"Found premature end of stream"}, true},
        {"another element", "<camera/>", unexpected({"camera"}), false},
    };
    for (const auto& c : lensCases) {
        QStringList messages;
        bool streamError = false;
        const Lens lens = readFrom<Lens>(c.xml, readLens, &messages, &streamError);
        EXPECT_EQ(messages, c.messages) << c.name;
        EXPECT_EQ(streamError, c.streamError) << c.name;
    }

    const struct
    {
        const char* name;
        QString xml;
        QStringList messages;
    } calibrationCases[] = {
        {"unknown element with an empty child", "<calibration><foo><bar/></foo></calibration>",
         unexpected({"foo", "bar", "bar", "foo"})},
        {"unknown model", "<calibration><distortion model=\"acm\" focal=\"10\"/></calibration>", unexpected({"acm"})},
        {"missing model", "<calibration><tca focal=\"10\"/></calibration>", unexpected({""})},
        {"coefficient not a number",
         "<calibration><distortion model=\"poly3\" focal=\"10\" k1=\"abc\"/></calibration>",
         {"abc"}},
        {"unknown attribute", "<calibration><distortion model=\"poly3\" focal=\"10\" k9=\"1\"/></calibration>", {"k9"}},
        {"message order: key, attribute, coefficients",
         "<calibration><vignetting model=\"pa\" focal=\"x\" aperture=\"2\" distance=\"3\" q=\"1\" k1=\"y\" k3=\"inf\"/>"
         "</calibration>",
         {"x", "q", "y", "inf"}},
        {"k1 inf", "<calibration><distortion model=\"poly3\" focal=\"10\" k1=\"inf\"/></calibration>", {"inf"}},
        {"vignetting key nan",
         "<calibration><vignetting model=\"pa\" focal=\"nan\" aperture=\"2\" distance=\"3\"/></calibration>",
         {"nan"}},
        {"vignetting distance 0",
         "<calibration><vignetting model=\"pa\" focal=\"10\" aperture=\"2\" distance=\"0\"/></calibration>",
         {"0"}},
        {"vignetting distance negative",
         "<calibration><vignetting model=\"none\" focal=\"10\" aperture=\"2\" distance=\"-1\"/></calibration>",
         {"-1"}},
        {"vignetting distance missing",
         "<calibration><vignetting model=\"pa\" focal=\"10\" aperture=\"2\"/></calibration>",
         {"distance"}},
        {"not a start element", "", {"Unexpected token type: calibration"}},
        {"empty element", "<calibration/>", {}},
    };
    for (const auto& c : calibrationCases) {
        QStringList messages;
        readFrom<Calibration>(c.xml, readCalibration, &messages);
        EXPECT_EQ(messages, c.messages) << c.name;
    }

    // An entry element inside an unknown one is still read; its own content is not.
    QStringList messages;
    const Calibration nested = readFrom<Calibration>(
        "<calibration><foo><distortion model=\"poly3\" focal=\"10\" k1=\"0.5\"><x/>t</distortion></foo>"
        "</calibration>",
        readCalibration, &messages);
    EXPECT_EQ(messages, unexpected({"foo", "foo"}));
    EXPECT_EQ(nested.distortionModels.poly3DistortionForFocal.value(10).k1, 0.5);
}

TEST(LensProfileXml, DocumentAndNamedChildren)
{
    const struct
    {
        const char* name;
        QString xml;
        QStringList messages;
        int version;
    } cases[] = {
        {"version not whole", "<lensdatabase version=\"1.0\"/>", {"1.0"}, 0},
        {"unknown root attribute", "<lensdatabase version=\"2\" date=\"x\"/>", {"date"}, 2},
        {"another root", "<lenses version=\"1\"><lens/></lenses>", unexpected({"lenses"}), 0},
        {"premature end in a lens",
         "<lensdatabase version=\"1\"><lens><maker>M</maker>",
         {"Found premature end of stream", "Found premature end of stream"},
         1},
    };
    for (const auto& c : cases) {
        QStringList messages;
        const LensDatabase db = readFrom<LensDatabase>(c.xml, readLensDatabase, &messages);
        EXPECT_EQ(messages, c.messages) << c.name;
        EXPECT_EQ(db.version, c.version) << c.name;
    }

    LensDatabase db;
    XmlParseErrors errors;
    QString streamError;
    EXPECT_FALSE(readLensDatabaseDocument("<?xml version=\"1.0\"?><lensdatabase><lens><maker>M</maker>", db, errors,
                                          &streamError));
    EXPECT_FALSE(streamError.isEmpty());
    EXPECT_EQ(db.lensProfiles.size(), 1u); // records read before the problem stay; the caller drops them

    QStringList messages;
    const Lens lens = readFrom<Lens>("<lens><maker lang=\"en\">Nikon</maker><model lang=\"\">M</model>"
                                     "<model lang=\"de\">D</model><model lang=\"de\">D2</model>"
                                     "<mount></mount><mount>F</mount><aspect-ratio></aspect-ratio>"
                                     "<type></type><maker lang=\"en\">Nikon &amp; Co</maker></lens>",
                                     readLens, &messages);
    EXPECT_EQ(messages, QStringList());
    EXPECT_TRUE(lens.maker.isEmpty());
    EXPECT_EQ(lens.makerForLang.value("en"), "Nikon & Co");
    EXPECT_EQ(lens.model, "M");
    EXPECT_EQ(lens.modelForLang, (QHash<QString, QString>{{"de", "D2"}}));
    EXPECT_EQ(lens.mounts, QStringList({"F"}));
    EXPECT_EQ(lens.aspectRatio, "3:2");
    EXPECT_EQ(lens.type, LensRectilinear);
    const Lens emptied = readFrom<Lens>("<lens><maker>M</maker><maker/></lens>", readLens);
    EXPECT_TRUE(emptied.maker.isEmpty());

    // A record with an infinite or NaN number is rejected whole.
    const char* rejected[] = {"<lens><cropfactor>inf</cropfactor></lens>",
                              "<lens><calibration><distortion model=\"poly3\" focal=\"10\" k1=\"nan\"/>"
                              "</calibration></lens>",
                              "<lens><calibration><vignetting model=\"pa\" focal=\"10\" aperture=\"inf\" "
                              "distance=\"10\"/></calibration></lens>"};
    for (const char* xml : rejected)
        EXPECT_FALSE(lensFromRecordBytes(xml)) << xml;
    EXPECT_FALSE(cameraFromRecordBytes("<camera><cropfactor>nan</cropfactor></camera>"));
    EXPECT_TRUE(cameraFromRecordBytes("<camera><cropfactor>1.5</cropfactor></camera>"));
}
