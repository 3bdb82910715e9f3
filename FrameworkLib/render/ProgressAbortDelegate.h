#pragma once

#include <atomic>

#include "kslib/KSTypeDefinitions.h"

// Base of every owner of a progress display and an abort request (export,
// import, preview-cache jobs). The owner sets the flag from any thread; the
// render's workers read it.
class ProgressAbortDelegate : public AbortTester, public ProgressUpdateSink
{
public:
    ProgressAbortDelegate() = default;
    virtual ~ProgressAbortDelegate() = default;

    bool IsAborted() override { return aborted.load(std::memory_order_acquire); }
    void SetProgress(double) override {}
    virtual void NotifyAbort(bool) {}

    void setAborted(bool value) { aborted.store(value, std::memory_order_release); }

    std::atomic<bool> aborted{false};
};
