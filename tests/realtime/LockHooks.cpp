// Counts lock calls on the counting thread: the pthread mutex and rwlock
// entry points are replaced here (forwarding to the C library's own entries,
// looked up once before main). The test program exports them, so a plug-in file loaded into
// it binds to these too; a file that never names them cannot take such a lock.
#include "LockHooks.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

namespace gnasher::realtime {
namespace {
__attribute__((tls_model("initial-exec"))) thread_local bool countingLocks = false;
__attribute__((tls_model("initial-exec"))) thread_local uint64_t lockCalls = 0;
}  // namespace

void noteLock() {
    if (countingLocks) ++lockCalls;
}
void beginCountingLocks() {
    lockCalls = 0;
    countingLocks = true;
}
uint64_t endCountingLocks() {
    countingLocks = false;
    return lockCalls;
}

template <typename F>
F next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) std::abort();
    return reinterpret_cast<F>(f);
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwlockCall = int (*)(pthread_rwlock_t*);
struct LockEntries {
    MutexCall lock = next<MutexCall>("pthread_mutex_lock");
    MutexCall trylock = next<MutexCall>("pthread_mutex_trylock");
    RwlockCall rdlock = next<RwlockCall>("pthread_rwlock_rdlock");
    RwlockCall wrlock = next<RwlockCall>("pthread_rwlock_wrlock");
};
// Looked up at the first lock (dlsym itself may lock: not counted then).
const LockEntries& entries() {
    static const LockEntries e;
    return e;
}

}  // namespace gnasher::realtime

using gnasher::realtime::entries;
using gnasher::realtime::noteLock;

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
    noteLock();
    return entries().lock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    noteLock();
    return entries().trylock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    noteLock();
    return entries().rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    noteLock();
    return entries().wrlock(l);
}
}
