#pragma once

#include <new>
#include <stdexcept>

#include "kslib/KSTypeDefinitions.h"

// Folds one more result into an accumulator that started at 0, keeping the
// worst of them in the order -108, -1, 1, 0; any other value changes nothing.
void ReduceTaskResults(KSResult& accumulated, const KSResult& next);

// Writes why a unit of work failed; kept out of line so the template below stays light.
void logWorkUnitFailure(const char* where, const char* what);

// Runs one unit of work (a task, a stage, a render) and turns what leaves it
// into a result: normal return 0, abort 1, out of memory -108, anything else -1.
// Nothing escapes, so a worker thread never unwinds past its task.
template <typename Work> KSResult runWorkUnit(const char* where, Work&& work) noexcept
{
    try {
        work();
        return kKSResultSuccess;
    } catch (const RenderAbortException&) {
        return kKSResultAborted;
    } catch (const std::bad_alloc&) {
        return kKSResultOutOfMemory;
    } catch (const std::exception& e) {
        logWorkUnitFailure(where, e.what());
        return kKSResultFailure;
    } catch (...) {
        logWorkUnitFailure(where, nullptr);
        return kKSResultFailure;
    }
}
