#include "FrameworkLib/color/CameraProfileRecord.h"

#include <limits>

#include <QXmlStreamReader>

#include "FrameworkLib/util/XmlParseErrors.h"

using platform::dng::DngMatrix;
using platform::dng::DngVector;

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

QStringRef attr(const QXmlStreamAttributes& a, const char* name)
{
    return a.value(QLatin1String(name));
}

bool has(const QXmlStreamAttributes& a, const char* name)
{
    return a.hasAttribute(QLatin1String(name));
}

// Reads tokens up to the end of the element named `name`, handing each start element to
// `onStart`. Reaching the end of the input first is recorded.
template <class F>
void readElementContent(QXmlStreamReader& xml, XmlParseErrors& errors, const QString& name, F onStart)
{
    while (true) {
        if (xml.atEnd()) {
            errors.prematureEnd();
            return;
        }
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Invalid) {
            errors.prematureEnd();
            return;
        }
        if (t == QXmlStreamReader::EndElement && xml.name() == name)
            return;
        if (t == QXmlStreamReader::StartElement)
            onStart();
    }
}

// An Element's text: the next token when it is character data (then one more token is taken).
void readElementValue(QXmlStreamReader& xml, XmlParseErrors& errors, double& target)
{
    if (xml.readNext() == QXmlStreamReader::Characters) {
        target = errors.toDouble(xml.text());
        xml.readNext();
    }
}

void readCalibration(QXmlStreamReader& xml, XmlParseErrors& errors, DngMatrix& matrix)
{
    const QString name = xml.name().toString();
    const QXmlStreamAttributes a = xml.attributes();
    errors.checkAttributes(a, {QStringLiteral("Rows"), QStringLiteral("Cols")});
    const int rows = errors.toInt(attr(a, "Rows"), 1, DngMatrix::kMaxSize);
    const int cols = errors.toInt(attr(a, "Cols"), 1, DngMatrix::kMaxSize);
    if (rows == 0 || cols == 0) {
        readElementContent(xml, errors, name, [] {});
        return;
    }
    matrix = DngMatrix(rows, cols);
    readElementContent(xml, errors, name, [&] {
        if (xml.name() != QLatin1String("Element"))
            return;
        const QXmlStreamAttributes e = xml.attributes();
        errors.checkAttributes(e, {QStringLiteral("Row"), QStringLiteral("Col")});
        const int r = errors.toInt(attr(e, "Row"), 0, rows - 1);
        const int c = errors.toInt(attr(e, "Col"), 0, cols - 1);
        readElementValue(xml, errors, matrix(r, c));
    });
}

void readAnalogBalance(QXmlStreamReader& xml, XmlParseErrors& errors, DngVector& vector)
{
    const QString name = xml.name().toString();
    const QXmlStreamAttributes a = xml.attributes();
    errors.checkAttributes(a, {QStringLiteral("Elements")});
    const int n = errors.toInt(attr(a, "Elements"), 1, DngVector::kMaxCount);
    if (n == 0) {
        readElementContent(xml, errors, name, [] {});
        return;
    }
    vector = DngVector(n);
    readElementContent(xml, errors, name, [&] {
        if (xml.name() != QLatin1String("Element"))
            return;
        const QXmlStreamAttributes e = xml.attributes();
        errors.checkAttributes(e, {QStringLiteral("Index")});
        const int i = errors.toInt(attr(e, "Index"), 0, n - 1);
        readElementValue(xml, errors, vector[i]);
    });
}

void readProcessingParameters(QXmlStreamReader& xml, XmlParseErrors& errors,
                              CameraProfileRecord::ProcessingParameters& p)
{
    const QString name = xml.name().toString();
    const QXmlStreamAttributes a = xml.attributes();
    errors.checkAttributes(a,
                           {QStringLiteral("Monochrome"), QStringLiteral("ColorChannels"),
                            QStringLiteral("KSNeutralTemperature"), QStringLiteral("KSNeutralTint"),
                            QStringLiteral("KSNeutralExposure"), QStringLiteral("KSNeutralContrast"),
                            QStringLiteral("KSNeutralSaturation"), QStringLiteral("ParametersForISO")});
    if (has(a, "Monochrome"))
        p.monochrome = errors.toBool(attr(a, "Monochrome"));
    if (has(a, "ColorChannels"))
        p.colorChannels = errors.toInt(attr(a, "ColorChannels"), kIntMin, kIntMax);
    const std::pair<const char*, double*> decimals[] = {
        {"KSNeutralTemperature", &p.ksNeutralTemperature}, {"KSNeutralTint", &p.ksNeutralTint},
        {"KSNeutralExposure", &p.ksNeutralExposure},       {"KSNeutralContrast", &p.ksNeutralContrast},
        {"KSNeutralSaturation", &p.ksNeutralSaturation},
    };
    for (const auto& d : decimals) {
        if (has(a, d.first))
            *d.second = errors.toDouble(attr(a, d.first));
    }
    p.parametersForISO.clear();
    readElementContent(xml, errors, name, [&] {
        if (xml.name() != QLatin1String("ParametersForISO"))
            return;
        const QXmlStreamAttributes e = xml.attributes();
        errors.checkAttributes(
            e, {QStringLiteral("ISO"), QStringLiteral("BaselineExposure"), QStringLiteral("ShadowScale")});
        CameraProfileRecord::ParametersForISO entry;
        entry.iso = errors.toDouble(attr(e, "ISO"));
        entry.baselineExposure = errors.toDouble(attr(e, "BaselineExposure"));
        entry.shadowScale = errors.toDouble(attr(e, "ShadowScale"));
        p.parametersForISO.push_back(entry);
        xml.readNext();
    });
}

} // namespace

CameraProfileRecord::CameraProfileRecord()
{
    clear();
}

void CameraProfileRecord::clear()
{
    supported = false;
    cameraIdentities.clear();
    dngCameraProfile = DNGCameraProfileInfo();
    processingParameters = ProcessingParameters();
    activeArea = IntRect(0, 0, 0, 0);
    imageSizes.clear();
    cameraCalibration1.setIdentity(3);
    cameraCalibration2.setIdentity(3);
    analogBalance.setIdentity(4);
    parseErrors.clear();
}

bool CameraProfileRecord::isValid() const
{
    return !dngCameraProfile.uniqueCameraModel.isEmpty() && !cameraIdentities.empty();
}

bool CameraProfileRecord::parseXML(const QByteArray& bytes)
{
    clear();
    QXmlStreamReader xml(bytes);
    XmlParseErrors errors;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("CameraProfile")) {
            errors.checkAttributes(a, {QStringLiteral("Supported")});
            if (has(a, "Supported"))
                supported = errors.toBool(attr(a, "Supported"));
        } else if (name == QLatin1String("CameraIdentity")) {
            errors.checkAttributes(a, {QStringLiteral("Make"), QStringLiteral("Model")});
            cameraIdentities.push_back({attr(a, "Make").toString(), attr(a, "Model").toString()});
        } else if (name == QLatin1String("DNGCameraProfile")) {
            errors.checkAttributes(a, {QStringLiteral("UniqueCameraModel"), QStringLiteral("ProfileName")});
            dngCameraProfile = {attr(a, "UniqueCameraModel").toString(), attr(a, "ProfileName").toString()};
        } else if (name == QLatin1String("ProcessingParameters")) {
            readProcessingParameters(xml, errors, processingParameters);
        } else if (name == QLatin1String("ActiveArea")) {
            errors.checkAttributes(
                a, {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom")});
            const std::pair<const char*, int*> sides[] = {{"Left", &activeArea.left},
                                                          {"Top", &activeArea.top},
                                                          {"Right", &activeArea.right},
                                                          {"Bottom", &activeArea.bottom}};
            for (const auto& s : sides) {
                if (has(a, s.first))
                    *s.second = errors.toInt(attr(a, s.first), kIntMin, kIntMax);
            }
        } else if (name == QLatin1String("ImageSize")) {
            errors.checkAttributes(a, {QStringLiteral("Width"), QStringLiteral("Height")});
            // A missing dimension reads as 0; raw decoding never fits such a size.
            ImageSize size;
            if (has(a, "Width"))
                size.x = errors.toInt(attr(a, "Width"), kIntMin, kIntMax);
            if (has(a, "Height"))
                size.y = errors.toInt(attr(a, "Height"), kIntMin, kIntMax);
            imageSizes.push_back(size);
        } else if (name == QLatin1String("CameraCalibration1")) {
            readCalibration(xml, errors, cameraCalibration1);
        } else if (name == QLatin1String("CameraCalibration2")) {
            readCalibration(xml, errors, cameraCalibration2);
        } else if (name == QLatin1String("AnalogBalance")) {
            readAnalogBalance(xml, errors, analogBalance);
        }
    }
    if (xml.hasError())
        parseErrors.append(xml.errorString());
    if (errors.hasErrors())
        parseErrors.append(QStringLiteral("Bad Data: ") + errors.messages().join(QStringLiteral(", ")));
    return parseErrors.isEmpty() && isValid();
}

ManagedCameraProfile::ManagedCameraProfile(std::unique_ptr<CameraProfileRecord> record,
                                           std::shared_ptr<const platform::dng::DngCameraProfile> dcp)
    : record_(std::move(record)), dcp_(std::move(dcp))
{
    if (!record_)
        record_ = std::make_unique<CameraProfileRecord>();
    if (!dcp_)
        dcp_ = std::make_shared<const platform::dng::DngCameraProfile>();
}

ManagedCameraProfile::~ManagedCameraProfile() = default;
