#pragma once

#include <exception>

// Result code of render and image work.
typedef int KSResult;
constexpr KSResult kKSResultSuccess = 0;
constexpr KSResult kKSResultAborted = 1;
constexpr KSResult kKSResultFailure = -1;
constexpr KSResult kKSResultOutOfMemory = -108;

// Receives progress as a fraction from 0 (nothing done) to 1 (all done).
// One sink may be called from several worker threads at once.
class ProgressUpdateSink
{
public:
    virtual void SetProgress(double fraction) = 0;
    // The sink that finally receives the values reported here.
    virtual ProgressUpdateSink* TargetSink() { return this; }
    virtual ~ProgressUpdateSink() = default;
    // A fraction on this sink's scale as a value on the target sink's scale.
    virtual double MapProgress(double fraction) const { return fraction; }
};

// Forwards a sub-step's 0..1 onto a slice of another sink. Holds no mutable state.
class ProgressRange : public ProgressUpdateSink
{
public:
    ProgressRange(ProgressUpdateSink* target, double start, double end)
        : rangeTarget(target), rangeStart(start), rangeEnd(end)
    {}

    // The slice [a, b] of s, pointing straight at s's final sink so that nested
    // ranges never forward through more than one range.
    static ProgressRange Slice(ProgressUpdateSink& s, double a, double b)
    {
        return ProgressRange(s.TargetSink(), s.MapProgress(a), s.MapProgress(b));
    }

    void SetProgress(double fraction) override
    {
        if (rangeTarget)
            rangeTarget->SetProgress(MapProgress(fraction));
    }
    ProgressUpdateSink* TargetSink() override { return rangeTarget; }
    double MapProgress(double fraction) const override { return rangeStart + (rangeEnd - rangeStart) * fraction; }

    ProgressUpdateSink* rangeTarget;
    double rangeStart;
    double rangeEnd;
};

class DummyProgressUpdateSink : public ProgressUpdateSink
{
public:
    void SetProgress(double) override {}
};

// Thrown by CheckAbort to carry an abort out of deep pixel loops; caught at the
// task or render boundary and reported as kKSResultAborted.
class RenderAbortException : public std::exception
{};

// Never deleted through this interface.
class AbortTester
{
public:
    virtual bool IsAborted() = 0;
    virtual void CheckAbort()
    {
        if (IsAborted())
            throw RenderAbortException();
    }

protected:
    ~AbortTester() = default;
};

class DummyAbortTester : public AbortTester
{
public:
    bool IsAborted() override { return false; }
};
