#include "HalideRuntimeHooks.h"

#include <algorithm>
#include <cassert>

#include "Rendering/Halide/ShadowHighlightFilters.h"

namespace {

HalideRuntimeHooks* active = nullptr;

} // namespace

HalideRuntimeHooks::HalideRuntimeHooks()
{
    assert(active == nullptr);
    // The filters' own set-up installs its error handler once; it must not replace ours later.
    shadowhighlight::shadowHighlightFilters();
    active = this;
    previousMalloc_ = halide_set_custom_malloc(&HalideRuntimeHooks::allocate);
    previousFree_ = halide_set_custom_free(&HalideRuntimeHooks::release);
    previousParallelFor_ = halide_set_custom_do_par_for(&HalideRuntimeHooks::parallelFor);
    previousErrorHandler_ = halide_set_error_handler(&HalideRuntimeHooks::reportError);
}

HalideRuntimeHooks::~HalideRuntimeHooks()
{
    halide_set_error_handler(previousErrorHandler_);
    halide_set_custom_do_par_for(previousParallelFor_);
    halide_set_custom_free(previousFree_);
    halide_set_custom_malloc(previousMalloc_);
    // Blocks a test left behind go back with the allocator that made them.
    for (const auto& [block, size] : live_)
        halide_default_free(nullptr, block);
    active = nullptr;
}

void HalideRuntimeHooks::failAllocation(int request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failRequest_ = request;
}

void HalideRuntimeHooks::failLoop(int loop, int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failLoop_ = loop;
    failCode_ = code;
}

void HalideRuntimeHooks::setTaskOrder(TaskOrder order)
{
    std::lock_guard<std::mutex> lock(mutex_);
    order_ = order;
}

void HalideRuntimeHooks::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_ = 0;
    failRequest_ = 0;
    peakBytes_ = liveBytes_;
    loops_ = 0;
    failLoop_ = 0;
    failCode_ = 0;
    tasks_.clear();
    loopSizes_.clear();
    requestedBytes_ = 0;
    errors_.clear();
}

int HalideRuntimeHooks::allocationRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t HalideRuntimeHooks::liveBlocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
}

std::size_t HalideRuntimeHooks::peakBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

int HalideRuntimeHooks::loops() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return loops_;
}

std::vector<halide_task_t> HalideRuntimeHooks::loopTasks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_;
}

std::vector<int> HalideRuntimeHooks::loopSizes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return loopSizes_;
}

std::size_t HalideRuntimeHooks::requestedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requestedBytes_;
}

std::vector<std::string> HalideRuntimeHooks::errors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

void* HalideRuntimeHooks::allocate(void* userContext, std::size_t size)
{
    HalideRuntimeHooks& self = *active;
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.requestedBytes_ += size;
    if (++self.requests_ == self.failRequest_)
        return nullptr;
    void* block = halide_default_malloc(userContext, size);
    if (block != nullptr) {
        self.live_[block] = size;
        self.liveBytes_ += size;
        self.peakBytes_ = std::max(self.peakBytes_, self.liveBytes_);
    }
    return block;
}

void HalideRuntimeHooks::release(void* userContext, void* block)
{
    HalideRuntimeHooks& self = *active;
    {
        std::lock_guard<std::mutex> lock(self.mutex_);
        const auto it = self.live_.find(block);
        if (it == self.live_.end()) {
            // A second free, or a block the hooks never handed out: reported, not freed.
            if (block != nullptr)
                self.errors_.push_back("free of a block the hooks did not allocate");
            return;
        }
        self.liveBytes_ -= it->second;
        self.live_.erase(it);
    }
    halide_default_free(userContext, block);
}

int HalideRuntimeHooks::parallelFor(void* userContext, halide_task_t task, int min, int size, uint8_t* closure)
{
    HalideRuntimeHooks& self = *active;
    TaskOrder order;
    {
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.tasks_.push_back(task);
        self.loopSizes_.push_back(size);
        if (++self.loops_ == self.failLoop_)
            return self.failCode_;
        order = self.order_;
    }
    switch (order) {
    case TaskOrder::Pool: return halide_default_do_par_for(userContext, task, min, size, closure);
    case TaskOrder::Serial:
        for (int i = min; i < min + size; ++i)
            if (const int result = task(userContext, i, closure))
                return result;
        return 0;
    case TaskOrder::Reversed:
        for (int i = min + size - 1; i >= min; --i)
            if (const int result = task(userContext, i, closure))
                return result;
        return 0;
    }
    return 0;
}

void HalideRuntimeHooks::reportError(void* /*userContext*/, const char* message)
{
    HalideRuntimeHooks& self = *active;
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.errors_.emplace_back(message);
}
