#include <gtest/gtest.h>

#include "FrameworkLib/color/CameraProfileRecord.h"

using platform::dng::DngMatrix;
using platform::dng::DngVector;

namespace {

QByteArray document(const QByteArray& extra = QByteArray(), const QByteArray& identityAttributes = QByteArray())
{
    return "<?xml version=\"1.0\"?>\n<CameraProfile Supported=\"true\">\n"
           "  <CameraIdentity Make=\"Nikon\" Model=\"Nikon D1\""
        + identityAttributes
        + "/>\n"
          "  <CameraIdentity Make=\"Nikon\" Model=\"D1\"/>\n"
          "  <DNGCameraProfile UniqueCameraModel=\"Nikon D1\" ProfileName=\"Adobe Standard\"/>\n"
        + extra + "</CameraProfile>\n";
}

void expectDefaultsBeyondIdentity(const CameraProfileRecord& r)
{
    EXPECT_FALSE(r.processingParameters.monochrome);
    EXPECT_TRUE(r.processingParameters.parametersForISO.empty());
    EXPECT_EQ(r.processingParameters.colorChannels, 3);
    EXPECT_EQ(r.processingParameters.ksNeutralTemperature, 0.0);
    EXPECT_EQ(r.processingParameters.ksNeutralSaturation, 0.0);
    EXPECT_TRUE(r.activeArea.IsEmpty());
    EXPECT_TRUE(r.imageSizes.empty());
    EXPECT_EQ(r.cameraCalibration1, DngMatrix::identity(3));
    EXPECT_EQ(r.cameraCalibration2, DngMatrix::identity(3));
    EXPECT_EQ(r.analogBalance, DngVector::identity(4));
}

} // namespace

TEST(CameraProfileRecord, MinimalDocumentReadsIdentitiesInOrderAndKeepsDefaults)
{
    CameraProfileRecord r;
    ASSERT_TRUE(r.parseXML(document()));
    EXPECT_TRUE(r.isValid());
    EXPECT_TRUE(r.supported);
    ASSERT_EQ(r.cameraIdentities.size(), 2u);
    EXPECT_EQ(r.cameraIdentities[0].model, "Nikon D1");
    EXPECT_EQ(r.cameraIdentities[1].model, "D1");
    EXPECT_EQ(r.dngCameraProfile.uniqueCameraModel, "Nikon D1");
    EXPECT_EQ(r.dngCameraProfile.profileName, "Adobe Standard");
    EXPECT_TRUE(r.parseErrors.isEmpty());
    expectDefaultsBeyondIdentity(r);

    r.clear();
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r.supported);
    EXPECT_TRUE(r.cameraIdentities.empty());
    EXPECT_TRUE(r.dngCameraProfile.uniqueCameraModel.isEmpty());
    expectDefaultsBeyondIdentity(r);
}

TEST(CameraProfileRecord, FullDocumentReadsEveryField)
{
    const QByteArray extra
        = "  <ProcessingParameters Monochrome=\"true\" ColorChannels=\"4\" KSNeutralTemperature=\"-15.0\"\n"
          "      KSNeutralTint=\"24.0\" KSNeutralExposure=\"0.66\" KSNeutralContrast=\"17.0\" "
          "KSNeutralSaturation=\"100.0\">\n"
          "    <ParametersForISO ISO=\"800\" BaselineExposure=\"0.5\" ShadowScale=\"0.25\"/>\n"
          "  </ProcessingParameters>\n"
          "  <ActiveArea Left=\"10\" Top=\"20\" Right=\"990\" Bottom=\"980\"/>\n"
          "  <ImageSize Width=\"800\" Height=\"600\"/>\n  <ImageSize Width=\"1600\" Height=\"900\"/>\n"
          "  <CameraCalibration1 Rows=\"3\" Cols=\"3\">\n"
          "    <Element Row=\"0\" Col=\"0\">0.75</Element>\n    <Element Row=\"1\" Col=\"2\">1.5</Element>\n"
          "  </CameraCalibration1>\n"
          "  <CameraCalibration2 Rows=\"3\" Cols=\"3\"><Element Row=\"2\" Col=\"2\">0.25</Element>"
          "<Element Row=\"1\" Col=\"0\">1.75</Element><Element Row=\"0\" Col=\"1\"/></CameraCalibration2>\n"
          "  <AnalogBalance Elements=\"4\">\n"
          "    <Element Index=\"0\">4</Element>\n    <Element Index=\"3\">2.25</Element>\n"
          "  </AnalogBalance>\n";
    CameraProfileRecord r;
    ASSERT_TRUE(r.parseXML(document(extra))) << r.parseErrors.join("|").toStdString();
    const auto& p = r.processingParameters;
    EXPECT_TRUE(r.supported);
    EXPECT_TRUE(p.monochrome);
    EXPECT_EQ(p.colorChannels, 4);
    EXPECT_EQ(p.ksNeutralTemperature, -15.0);
    EXPECT_EQ(p.ksNeutralTint, 24.0);
    EXPECT_EQ(p.ksNeutralExposure, 0.66);
    EXPECT_EQ(p.ksNeutralContrast, 17.0);
    EXPECT_EQ(p.ksNeutralSaturation, 100.0);
    ASSERT_EQ(p.parametersForISO.size(), 1u);
    EXPECT_EQ(p.parametersForISO[0].iso, 800.0);
    EXPECT_EQ(p.parametersForISO[0].baselineExposure, 0.5);
    EXPECT_EQ(p.parametersForISO[0].shadowScale, 0.25);
    EXPECT_EQ(r.activeArea, IntRect(10, 20, 990, 980));
    ASSERT_EQ(r.imageSizes.size(), 2u);
    EXPECT_EQ(r.imageSizes[0].x, 800);
    EXPECT_EQ(r.imageSizes[1].y, 900);

    DngMatrix c1(3, 3), c2(3, 3);
    c1(0, 0) = 0.75;
    c1(1, 2) = 1.5;
    c2(2, 2) = 0.25;
    c2(1, 0) = 1.75;
    EXPECT_EQ(r.cameraCalibration1, c1);
    EXPECT_EQ(r.cameraCalibration2, c2);
    DngVector balance(4);
    balance[0] = 4;
    balance[3] = 2.25;
    EXPECT_EQ(r.analogBalance, balance);
}

TEST(CameraProfileRecord, FailuresAndTheirMessages)
{
    struct Case
    {
        const char* what;
        QByteArray xml;
        bool validAfter;
        QString message; // empty: none expected; otherwise one line containing it
    };
    const QByteArray oneIdentity = "<CameraProfile><CameraIdentity Make=\"A\" Model=\"B\"/></CameraProfile>";
    const QByteArray onlyDcp = "<CameraProfile><DNGCameraProfile UniqueCameraModel=\"A\" ProfileName=\"B\"/>"
                               "</CameraProfile>";
    const Case cases[] = {
        {"identity only", oneIdentity, false, QString()},
        {"DCP only", onlyDcp, false, QString()},
        {"unknown attribute", document(QByteArray(), " Foo=\"x\""), true, "Bad Data: Foo"},
        {"rows 0",
         document("<CameraCalibration1 Rows=\"0\" Cols=\"3\"><Element Row=\"0\" Col=\"0\">2</Element>"
                  "</CameraCalibration1>"),
         true, "Bad Data: 0"},
        {"rows 5", document("<CameraCalibration2 Rows=\"5\" Cols=\"3\"/>"), true, "Bad Data: 5"},
        {"bad bool", document("<ProcessingParameters Monochrome=\"yes\"/>"), true, "Bad Data: yes"},
        {"missing ISO",
         document("<ProcessingParameters><ParametersForISO BaselineExposure=\"1\" ShadowScale=\"1\"/>"
                  "</ProcessingParameters>"),
         true, "Bad Data: "},
        {"balance index out of range",
         document("<AnalogBalance Elements=\"2\"><Element Index=\"2\">1</Element></AnalogBalance>"), true,
         "Bad Data: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraProfileRecord r;
        EXPECT_FALSE(r.parseXML(c.xml));
        EXPECT_EQ(r.isValid(), c.validAfter);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(r.parseErrors.isEmpty());
        } else {
            ASSERT_EQ(r.parseErrors.size(), 1) << r.parseErrors.join("|").toStdString();
            EXPECT_EQ(r.parseErrors[0], c.message);
        }
    }

    // Rows 0: the matrix keeps its identity.
    CameraProfileRecord r;
    r.parseXML(cases[3].xml);
    EXPECT_EQ(r.cameraCalibration1, DngMatrix::identity(3));
}

TEST(CameraProfileRecord, CutOffAndMalformedDocuments)
{
    CameraProfileRecord r;
    const QByteArray cut = document().left(document().indexOf("</CameraProfile>"))
        + "<ProcessingParameters Monochrome=\"true\"><ParametersForISO ISO=\"1\" BaselineExposure=\"2\" ";
    EXPECT_FALSE(r.parseXML(cut));
    EXPECT_TRUE(r.parseErrors.join("|").contains("Found premature end of stream"));

    EXPECT_FALSE(r.parseXML("<CameraProfile><CameraIdentity Make=\"A\" Model=\"B\"></CameraProfile>"));
    ASSERT_FALSE(r.parseErrors.isEmpty());
    EXPECT_FALSE(r.parseErrors[0].startsWith("Bad Data"));

    // A self-closing element with no attributes changes nothing.
    ASSERT_TRUE(r.parseXML(document("<ProcessingParameters/>")));
    EXPECT_TRUE(r.processingParameters.parametersForISO.empty());
    EXPECT_EQ(r.processingParameters.colorChannels, 3);
}
