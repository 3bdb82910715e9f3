#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QList>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"
#include "platform/syslog/SystemLog.h"

// Helpers of the basic stages' tests: float and 16-bit images filled by a function, render
// parameters with a never-aborting tester, a stage that only runs tasks, and a capture of
// the log lines.
namespace stagetest {

// A stage with no work of its own, for running tasks through ProcessTasks.
class TaskStage : public RenderStage
{
public:
    TaskStage() : RenderStage(nullptr, QStringLiteral("Test")) {}
    RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
};

struct Render
{
    DummyAbortTester abort;
    RenderParameters params;
    Render(int tiles = 4)
    {
        params.abortTester = &abort;
        params.tileCount = tiles;
    }
};

inline std::shared_ptr<KSImageBuffer> floatImage(const IntRect& r, int colors, bool alpha, int space)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, colors, alpha, space), r, 4, false);
}

inline float* floatPixel(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

inline uint16_t* shortPixel(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
}

// Fills every sample of a float image with f(x, y, channel).
template <typename F> void fillFloat(KSImageBuffer& image, F f)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            for (int c = 0; c < image.organization.channelCount; ++c)
                floatPixel(image, x, y)[c] = f(x, y, c);
}

// The develop record of a made-up camera whose channels are linear ProPhoto: one D50
// illuminant with ProPhoto's XYZ-to-RGB matrix, the as-shot white at D50. Its colour
// conversion at D50 is the identity up to the layer's rounding.
inline DngInfoRecord proPhotoCameraRecord(double neutralTemperature = 0.0, double neutralTint = 0.0)
{
    using namespace platform::dng;
    DngCameraProfile profile;
    profile.setCalibrationIlluminant1(kIlluminantD50);
    profile.setColorMatrix1(DngProPhotoSpace::fromPCS());
    DngNegative negative;
    negative.setColorChannels(3);
    DngInfoRecord record;
    record.setNegativeInfo(negative);
    record.setCameraProfile(profile);
    record.setWhiteXY(0.3457, 0.3585);
    record.setNeutralTemperature(neutralTemperature);
    record.setNeutralTint(neutralTint);
    return record;
}

inline std::vector<unsigned char> recordBytes(const DngInfoRecord& record)
{
    std::vector<unsigned char> bytes;
    record.toBytes(bytes);
    return bytes;
}

// Lines written to the log while it lives.
struct CapturedLog
{
    QList<QByteArray> lines;
    CapturedLog()
    {
        ApplicationLog::instance()->setSystemLogSink([this](const QByteArray& entry) { lines.append(entry); });
    }
    ~CapturedLog() { ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog); }
    int count(const char* text) const
    {
        int n = 0;
        for (const QByteArray& l : lines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }
};

} // namespace stagetest
