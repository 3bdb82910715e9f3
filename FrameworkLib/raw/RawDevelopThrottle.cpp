#include "FrameworkLib/raw/RawDevelopThrottle.h"

#include <algorithm>

#include <QSettings>
#include <QStringList>
#include <QThread>

#include "FrameworkLib/render/ProgressAbortDelegate.h"

namespace {
const char kProfileKey[] = "RawDevelopManifoldProfile";
// How long one wait step lasts before the abort is looked at again.
constexpr int kWaitStepMs = 20;
} // namespace

RawDevelopThrottle::Profile RawDevelopThrottle::builtInProfile(int threads)
{
    if (threads <= 4)
        return {2, 1, 2, 4};
    if (threads <= 8)
        return {2, 1, 4, 6};
    if (threads <= 12)
        return {3, 2, 4, 8};
    return {3, 3, 6, 8};
}

RawDevelopThrottle::Profile RawDevelopThrottle::profileFromText(const QString& text, int threads)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return builtInProfile(threads);
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok, 10);
        if (!ok || v[i] <= 0)
            return builtInProfile(threads);
        v[i] = std::min(v[i], kMaxPermits);
    }
    return {v[0], v[1], v[2], v[3]};
}

RawDevelopThrottle::Profile RawDevelopThrottle::readProfile()
{
    const int threads = QThread::idealThreadCount();
    QSettings settings;
    QString text;
    if (settings.contains(QLatin1String(kProfileKey)))
        text = settings.value(QLatin1String(kProfileKey)).toString();
    else
        text = QString::fromLocal8Bit(qgetenv(kProfileKey));
    return profileFromText(text, threads);
}

RawDevelopThrottle::RawDevelopThrottle(const Profile& profile)
    : profile_(profile), unpackGate_(profile.unpackPermits), conversionGate_(profile.conversionPermits)
{}

RawDevelopThrottle& RawDevelopThrottle::instance()
{
    static RawDevelopThrottle throttle(readProfile());
    return throttle;
}

RawThrottleGuard::RawThrottleGuard(QSemaphore& gate, std::shared_ptr<ProgressAbortDelegate> delegate)
    : gate_(gate), delegate_(std::move(delegate))
{
    if (gate_.tryAcquire())
        return;
    for (;;) {
        if (delegate_)
            delegate_->CheckAbort();
        if (gate_.tryAcquire(1, kWaitStepMs))
            break;
    }
    if (delegate_ && delegate_->IsAborted()) {
        gate_.release();
        throw RenderAbortException();
    }
}

RawThrottleGuard::~RawThrottleGuard()
{
    gate_.release();
}
