#pragma once
// Counting allocation hooks: while this thread counts, every call of malloc,
// calloc, realloc, free, the aligned allocators and every form of operator
// new and delete is counted. Other threads are never counted.
#include <cstdint>

namespace gnasher::realtime {

void beginCounting();
// Stops counting on this thread and returns the calls seen since beginCounting.
uint64_t endCounting();

// Runs f with counting on and returns the number of allocation calls.
template <typename F>
uint64_t countAllocations(F&& f) {
    beginCounting();
    f();
    return endCounting();
}

}  // namespace gnasher::realtime
