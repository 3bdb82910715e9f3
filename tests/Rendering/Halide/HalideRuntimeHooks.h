#pragma once

// Test hooks in the Halide runtime that both compiled shadow and highlight filters share: an
// allocator that counts its requests, can refuse the n-th one and tells what is still held; a
// parallel loop that runs its tasks on the runtime's pool, one after the other, in reverse order,
// or refuses the n-th loop; and the error handler, whose reports it keeps. One set of hooks at a
// time; the runtime's previous hooks return when it ends.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <HalideRuntime.h>

class HalideRuntimeHooks
{
public:
    enum class TaskOrder
    {
        Pool,
        Serial,
        Reversed
    };

    HalideRuntimeHooks();
    ~HalideRuntimeHooks();
    HalideRuntimeHooks(const HalideRuntimeHooks&) = delete;
    HalideRuntimeHooks& operator=(const HalideRuntimeHooks&) = delete;

    // The request-th allocation (counted from 1 since the last reset) returns null; 0 refuses none.
    void failAllocation(int request);
    // The loop-th parallel loop returns code without running a task; 0 refuses none.
    void failLoop(int loop, int code);
    void setTaskOrder(TaskOrder order);
    // Forgets the counts, reports and refusals (blocks still held stay held).
    void reset();

    int allocationRequests() const;
    std::size_t liveBlocks() const;
    std::size_t peakBytes() const; // most bytes held at once since the last reset
    int loops() const;
    std::vector<halide_task_t> loopTasks() const; // the task function of each loop, in call order
    std::vector<int> loopSizes() const; // the task count of each loop, in call order
    std::size_t requestedBytes() const; // the sum of every request since the last reset
    std::vector<std::string> errors() const;

private:
    static void* allocate(void* userContext, std::size_t size);
    static void release(void* userContext, void* block);
    static int parallelFor(void* userContext, halide_task_t task, int min, int size, uint8_t* closure);
    static void reportError(void* userContext, const char* message);

    mutable std::mutex mutex_; // the runtime calls the hooks from its pool threads
    int requests_ = 0;
    int failRequest_ = 0;
    std::map<void*, std::size_t> live_;
    std::size_t liveBytes_ = 0;
    std::size_t peakBytes_ = 0;
    int loops_ = 0;
    int failLoop_ = 0;
    int failCode_ = 0;
    TaskOrder order_ = TaskOrder::Pool;
    std::vector<halide_task_t> tasks_;
    std::vector<int> loopSizes_;
    std::size_t requestedBytes_ = 0;
    std::vector<std::string> errors_;

    halide_malloc_t previousMalloc_;
    halide_free_t previousFree_;
    halide_do_par_for_t previousParallelFor_;
    halide_error_handler_t previousErrorHandler_;
};
