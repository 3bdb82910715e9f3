// Writes a camera profile (XML record and single-illuminant DCP) for every camera of the raw
// decoder's camera list that the decoder holds a colour matrix for. The matrices are the
// decoder's own XYZ-to-camera data for daylight; nothing is estimated here.
//
// Usage: strovan-camera-profiles <output folder>
// The folder is the generator's own: profiles and DCPs left there by an earlier run are
// removed first, so a camera the decoder no longer lists disappears.

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamWriter>

#include <libraw/libraw.h>
#include <strings.h>

#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngMatrix.h"
#include "platform/dng/DngProfileWriter.h"

namespace {

const char kProfileName[] = "Camera Matrix";

struct Camera
{
    std::string make;
    std::string model;
    platform::dng::DngMatrix colorMatrix; // XYZ to camera, 3 or 4 rows
};

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// The decoder's maker index whose name is the longest prefix of the list entry (followed by
// a blank); 0 when no maker fits.
unsigned makerOf(const std::string& entry, size_t* makeLength)
{
    unsigned best = 0;
    size_t bestLength = 0;
    for (unsigned m = 1; m < LIBRAW_CAMERAMAKER_TheLastOne; ++m) {
        const char* name = LibRaw::cameramakeridx2maker(m);
        if (!name || !*name)
            continue;
        const size_t n = std::strlen(name);
        if (n > bestLength && entry.size() > n + 1 && entry[n] == ' ' && strncasecmp(entry.c_str(), name, n) == 0) {
            best = m;
            bestLength = n;
        }
    }
    *makeLength = bestLength;
    return best;
}

// The cameras with a colour matrix, once per make and model (compared without case).
std::vector<Camera> camerasWithMatrices(int* listed)
{
    std::vector<Camera> cameras;
    std::set<std::string> seen;
    LibRaw decoder;
    const char** list = LibRaw::cameraList();
    *listed = LibRaw::cameraCount();
    for (int i = 0; i < *listed && list[i]; ++i) {
        const std::string entry = list[i];
        size_t makeLength = 0;
        const unsigned maker = makerOf(entry, &makeLength);
        if (!maker)
            continue;
        Camera c;
        c.make = LibRaw::cameramakeridx2maker(maker);
        c.model = trimmed(entry.substr(makeLength + 1));
        if (c.model.empty())
            continue;
        std::string key = c.make + ' ' + c.model;
        for (char& ch : key)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (!seen.insert(key).second)
            continue;

        // The matrix lookup fills cam_xyz only for a camera it knows; start from zeros to tell.
        std::memset(decoder.imgdata.color.cam_xyz, 0, sizeof(decoder.imgdata.color.cam_xyz));
        decoder.imgdata.idata.colors = 3;
        decoder.adobe_coeff(maker, c.model.c_str(), 1);
        const auto& m = decoder.imgdata.color.cam_xyz;
        bool any = false, fourth = false;
        for (int k = 0; k < 3; ++k) {
            any = any || m[0][k] != 0 || m[1][k] != 0 || m[2][k] != 0;
            fourth = fourth || m[3][k] != 0;
        }
        if (!any)
            continue;
        const int rows = fourth ? 4 : 3;
        c.colorMatrix = platform::dng::DngMatrix(rows, 3);
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < 3; ++k)
                c.colorMatrix(j, k) = m[j][k];
        cameras.push_back(c);
    }
    return cameras;
}

// A file name from the camera's name: letters, digits, '-' and '.', anything else '_'.
QString baseFileName(const std::string& uniqueModel, std::set<QString>& used)
{
    QString base;
    for (unsigned char ch : uniqueModel)
        base += (std::isalnum(ch) || ch == '-' || ch == '.') ? QChar(ch) : QChar('_');
    QString name = base;
    for (int n = 2; !used.insert(name.toLower()).second; ++n)
        name = base + QStringLiteral("_%1").arg(n);
    return name;
}

QByteArray profileXml(const Camera& c, const std::string& uniqueModel)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CameraProfile"));
    xml.writeAttribute(QStringLiteral("Supported"), QStringLiteral("true"));
    xml.writeEmptyElement(QStringLiteral("CameraIdentity"));
    xml.writeAttribute(QStringLiteral("Make"), QString::fromStdString(c.make));
    xml.writeAttribute(QStringLiteral("Model"), QString::fromStdString(c.model));
    xml.writeEmptyElement(QStringLiteral("DNGCameraProfile"));
    xml.writeAttribute(QStringLiteral("UniqueCameraModel"), QString::fromStdString(uniqueModel));
    xml.writeAttribute(QStringLiteral("ProfileName"), QLatin1String(kProfileName));
    xml.writeEmptyElement(QStringLiteral("ProcessingParameters"));
    xml.writeAttribute(QStringLiteral("ColorChannels"), QString::number(c.colorMatrix.rows()));
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    QDir dir(folder);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "could not create %s\n", argv[1]);
        return 1;
    }
    for (const QString& old :
         dir.entryList({QStringLiteral("*.cameraProfile"), QStringLiteral("*.dcp")}, QDir::Files | QDir::Hidden)) {
        if (!dir.remove(old)) {
            std::fprintf(stderr, "could not remove %s\n", qPrintable(dir.filePath(old)));
            return 1;
        }
    }

    int listed = 0;
    const std::vector<Camera> cameras = camerasWithMatrices(&listed);
    std::set<QString> used;
    for (const Camera& c : cameras) {
        const std::string uniqueModel = c.make + ' ' + c.model;
        platform::dng::DngCameraProfile dcp;
        dcp.setName(kProfileName);
        dcp.setUniqueCameraModelRestriction(uniqueModel);
        dcp.setCalibrationIlluminant1(platform::dng::kIlluminantD65);
        dcp.setColorMatrix1(c.colorMatrix);
        const std::vector<uint8_t> dcpBytes = platform::dng::writeCameraProfileFile(dcp);

        const QString base = baseFileName(uniqueModel, used);
        if (!writeFile(dir.filePath(base + QStringLiteral(".cameraProfile")), profileXml(c, uniqueModel))
            || !writeFile(dir.filePath(base + QStringLiteral(".dcp")),
                          QByteArray(reinterpret_cast<const char*>(dcpBytes.data()), int(dcpBytes.size()))))
            return 1;
    }
    std::printf("%zu camera profiles of %d listed cameras written to %s\n", cameras.size(), listed, argv[1]);
    return 0;
}
