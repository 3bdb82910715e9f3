// Reads arbitrary bytes as a camera-profile XML document: the reader must finish, never throw
// and leave every matrix and vector within its bounds.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "FrameworkLib/color/CameraProfileRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CameraProfileRecord record;
    const bool ok = record.parseXML(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    double sum = 0.0;
    for (const auto* m : {&record.cameraCalibration1, &record.cameraCalibration2}) {
        for (int r = 0; r < m->rows(); ++r)
            for (int c = 0; c < m->cols(); ++c)
                sum += (*m)(r, c);
    }
    for (int i = 0; i < record.analogBalance.count(); ++i)
        sum += record.analogBalance[i];
    (void)sum;
    (void)ok;
    return 0;
}
