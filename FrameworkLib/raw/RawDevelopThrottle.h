#pragma once

#include <memory>

#include <QSemaphore>
#include <QString>

class ProgressAbortDelegate;

// Two process-wide gates that bound how many raw files are inside the decoder's unpack at
// once, and how many are being turned into the program's image. A read holds at most one
// permit at a time, unpack first, so the gates cannot deadlock each other.
class RawDevelopThrottle
{
public:
    struct Profile
    {
        int unpackPermits = 2;
        int conversionPermits = 1;
        int third = 2;
        int fourth = 4;
        bool operator==(const Profile& o) const
        {
            return unpackPermits == o.unpackPermits && conversionPermits == o.conversionPermits && third == o.third
                && fourth == o.fourth;
        }
    };

    static constexpr int kMaxPermits = 64;

    // The profile for a number of processor threads.
    static Profile builtInProfile(int threads);
    // Four comma-separated integers, each above 0, or else the built-in profile; counts above
    // kMaxPermits are lowered to it.
    static Profile profileFromText(const QString& text, int threads);
    // The "RawDevelopManifoldProfile" value of the settings store, else of the environment
    // (an existing empty setting does not fall through), for this machine's thread count.
    static Profile readProfile();

    explicit RawDevelopThrottle(const Profile& profile);
    // The process-wide throttle, made on first use with readProfile(); the profile is read
    // once per process.
    static RawDevelopThrottle& instance();

    const Profile& profile() const { return profile_; }
    QSemaphore& unpackGate() { return unpackGate_; }
    QSemaphore& conversionGate() { return conversionGate_; }

private:
    Profile profile_;
    QSemaphore unpackGate_;
    QSemaphore conversionGate_;
};

// Holds one permit of a gate for its lifetime. Takes it at once when one is free; otherwise
// waits in short steps, checking the read's abort between them, so that a cancelled read
// does not queue behind long unpacks. An abort throws RenderAbortException with no permit
// kept.
class RawThrottleGuard
{
public:
    RawThrottleGuard(QSemaphore& gate, std::shared_ptr<ProgressAbortDelegate> delegate);
    ~RawThrottleGuard();
    RawThrottleGuard(const RawThrottleGuard&) = delete;
    RawThrottleGuard& operator=(const RawThrottleGuard&) = delete;

private:
    QSemaphore& gate_;
    std::shared_ptr<ProgressAbortDelegate> delegate_;
};
