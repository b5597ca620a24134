#pragma once
// Counting lock hooks: while this thread counts, every pthread mutex lock or
// trylock and every rwlock read or write lock is counted. Other threads are
// never counted.
#include <cstdint>

namespace gnasher::realtime {

void beginCountingLocks();
// Stops counting on this thread and returns the lock calls seen.
uint64_t endCountingLocks();

}  // namespace gnasher::realtime
