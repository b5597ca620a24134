// Replaces the C allocation functions (forwarding to glibc's own entry
// points) and the C++ operators new and delete. A plug-in file that carries
// its own C++ runtime still calls malloc from the C library, which resolves
// to these.
#include "AllocationHooks.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// The replacements below must call these names, since calling malloc or free from inside them
// would recurse.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace gnasher::realtime {
namespace {

// The initial-exec model reaches the variable at a fixed offset from the thread pointer. Other
// models may allocate on first access, which would re-enter malloc. Being thread-local, the count
// covers only the thread that called beginCounting.
__attribute__((tls_model("initial-exec"))) thread_local bool counting = false;
__attribute__((tls_model("initial-exec"))) thread_local uint64_t calls = 0;

inline void note() {
    if (counting) ++calls;
}

void* alignedAllocation(size_t alignment, size_t size) {
    note();
    // A zero size becomes one byte, so a null result means failure.
    return __libc_memalign(alignment, size == 0 ? 1 : size);
}

void* newAllocation(size_t size) {
    note();
    // Going straight to glibc rather than through malloc makes one new count once, not twice.
    void* p = __libc_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    // Freeing null does no work and is not counted.
    if (p != nullptr) note();
    __libc_free(p);
}

}  // namespace

void beginCounting() {
    calls = 0;
    counting = true;
}

uint64_t endCounting() {
    // The total includes releases as well as allocations: one new and its delete give 2.
    counting = false;
    return calls;
}

}  // namespace gnasher::realtime

using gnasher::realtime::alignedAllocation;
using gnasher::realtime::newAllocation;
using gnasher::realtime::note;
using gnasher::realtime::release;

extern "C" {
void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    // A realloc counts as one call, whether it moves the block or not.
    note();
    return __libc_realloc(p, size);
}
void free(void* p) { release(p); }
void* memalign(size_t alignment, size_t size) { return alignedAllocation(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return alignedAllocation(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = alignedAllocation(alignment, size);
    // The result is an error code, and on failure *out is left untouched.
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

void* operator new(size_t size) { return newAllocation(size); }
void* operator new[](size_t size) { return newAllocation(size); }
// This cannot use newAllocation, whose bad_alloc would end the program when it left a noexcept
// function.
void* operator new(size_t size, const std::nothrow_t&) noexcept { note(); return __libc_malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { note(); return __libc_malloc(size == 0 ? 1 : size); }
void* operator new(size_t size, std::align_val_t a) { return alignedAllocation(static_cast<size_t>(a), size); }
void* operator new[](size_t size, std::align_val_t a) { return alignedAllocation(static_cast<size_t>(a), size); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocation(static_cast<size_t>(a), size); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocation(static_cast<size_t>(a), size); }
// Every form of delete can share release, because all blocks come from glibc's heap and its free
// needs neither size nor alignment.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
