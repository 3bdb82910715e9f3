// Arbitrary bytes read as a lens-profile document, and as one lens and one camera record:
// reading must end without a crash, every number accepted is finite, the lookup answers
// with finite constants, and a record that was read cleanly writes bytes that read back,
// stable from the second writing on (the first rounds numbers to six digits).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"
#include "FuzzCheck.h"

namespace {

void checkLens(const XML::Lens& lens)
{
    FUZZ_CHECK(std::isfinite(lens.cropFactor));
    FUZZ_CHECK(std::isfinite(lens.aspectRatioAsReal()));
    const QByteArray first = XML::lensRecordBytes(lens);
    const auto once = XML::lensFromRecordBytes(first);
    FUZZ_CHECK(once);
    const QByteArray second = XML::lensRecordBytes(*once);
    const auto twice = XML::lensFromRecordBytes(second);
    FUZZ_CHECK(twice);
    FUZZ_CHECK(XML::lensRecordBytes(*twice) == second);

    const LensProfile profile(std::make_shared<const XML::Lens>(lens), 1.0);
    LensProfileModelParameters d, t, v;
    for (float q : {0.0f, 1.0f, 24.0f, 1e30f, -3.0f, std::nanf("")}) {
        profile.modelParameters(d, t, v, q, q, q);
        for (const auto* p : {&d, &t, &v})
            for (double c : p->constants)
                FUZZ_CHECK(std::isfinite(c));
    }
}

void checkCamera(const XML::Camera& camera)
{
    FUZZ_CHECK(std::isfinite(camera.cropFactor));
    const QByteArray first = XML::cameraRecordBytes(camera);
    const auto once = XML::cameraFromRecordBytes(first);
    FUZZ_CHECK(once);
    FUZZ_CHECK(XML::cameraRecordBytes(*once)
               == XML::cameraRecordBytes(*XML::cameraFromRecordBytes(XML::cameraRecordBytes(*once))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    XML::LensDatabase database;
    XmlParseErrors errors;
    if (XML::readLensDatabaseDocument(bytes, database, errors)) {
        for (const auto& lens : database.lensProfiles)
            checkLens(*lens);
        for (const auto& camera : database.cameras)
            checkCamera(*camera);
    }
    if (const auto lens = XML::lensFromRecordBytes(bytes))
        checkLens(*lens);
    if (const auto camera = XML::cameraFromRecordBytes(bytes))
        checkCamera(*camera);
    return 0;
}
