#include "Rendering/Halide/ShadowHighlightFilters.h"

#include <cstdlib>
#include <mutex>

#include <QString>
#include <QThreadPool>

#include "FrameworkLib/core/ApplicationLog.h"
#include "Rendering/Halide/ShadowHighlightFilterBodies.h"

namespace shadowhighlight {

namespace {

// The runtime's report of a failed call (a bad argument, a failed allocation, a refused
// scalar); the filter returns the matching code to its caller as well.
void logFilterError(void* /*userContext*/, const char* message)
{
    logMessage(QStringLiteral("[Warning] - Shadow and highlight filter: %1").arg(QString::fromUtf8(message).trimmed()));
}

void shutDownFilterThreads()
{
    halide_shutdown_thread_pool();
}

// Once per process, before the first filter call. Installing the handler on every call would
// race with calls already running on other threads.
void setUpRuntime()
{
    halide_set_error_handler(logFilterError);
    // The filters run their loops on the runtime's own pool, beside the global pool that runs
    // the render stages' tiles; both get the same budget.
    halide_set_num_threads(QThreadPool::globalInstance()->maxThreadCount());
    std::atexit(shutDownFilterThreads);
}

const ShadowHighlightFilters kFilters = {
    {"shadowHighlightFilterParallel",
     shadowHighlightFilterParallel,
     shadowHighlightFilterParallel_argv,
     shadowHighlightFilterParallel_metadata,
     {{{ProcessorLevel::Avx2, shadowHighlightFilterParallel_x86_64_linux_avx2,
        shadowHighlightFilterParallel_x86_64_linux_avx2_argv, shadowHighlightFilterParallel_x86_64_linux_avx2_metadata},
       {ProcessorLevel::Avx, shadowHighlightFilterParallel_x86_64_linux_avx,
        shadowHighlightFilterParallel_x86_64_linux_avx_argv, shadowHighlightFilterParallel_x86_64_linux_avx_metadata},
       {ProcessorLevel::Plain, shadowHighlightFilterParallel_x86_64_linux,
        shadowHighlightFilterParallel_x86_64_linux_argv, shadowHighlightFilterParallel_x86_64_linux_metadata}}}},
    {"shadowHighlightFilterSerial",
     shadowHighlightFilterSerial,
     shadowHighlightFilterSerial_argv,
     shadowHighlightFilterSerial_metadata,
     {{{ProcessorLevel::Avx2, shadowHighlightFilterSerial_x86_64_linux_avx2,
        shadowHighlightFilterSerial_x86_64_linux_avx2_argv, shadowHighlightFilterSerial_x86_64_linux_avx2_metadata},
       {ProcessorLevel::Avx, shadowHighlightFilterSerial_x86_64_linux_avx,
        shadowHighlightFilterSerial_x86_64_linux_avx_argv, shadowHighlightFilterSerial_x86_64_linux_avx_metadata},
       {ProcessorLevel::Plain, shadowHighlightFilterSerial_x86_64_linux, shadowHighlightFilterSerial_x86_64_linux_argv,
        shadowHighlightFilterSerial_x86_64_linux_metadata}}}},
};

} // namespace

const ShadowHighlightFilters& shadowHighlightFilters()
{
    static std::once_flag once;
    std::call_once(once, setUpRuntime);
    return kFilters;
}

} // namespace shadowhighlight
