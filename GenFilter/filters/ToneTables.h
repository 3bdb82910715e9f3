#pragma once

#include <memory>
#include <vector>

// The process-wide default tone table (the encoding curve as 65536 16-bit codes) and its
// inverse. Built once, on first use, under a process-wide mutex; they live until the
// program ends and are only read afterwards, so the pointers may be shared by any thread.
void buildToneTables(std::shared_ptr<const std::vector<int>>& forward,
                     std::shared_ptr<const std::vector<int>>& inverse);
