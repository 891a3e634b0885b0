// The counting versions of the allocation functions and the pthread mutex
// entry points (realtime/Counting.h).
#include "realtime/Counting.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

std::atomic<int> realtimecount::allocations { 0 };
std::atomic<int> realtimecount::locks { 0 };

namespace
{
    thread_local bool armed = false;

    void noteAllocation()
    {
        if (armed)
            ++realtimecount::allocations;
    }
    void noteLock()
    {
        if (armed)
            ++realtimecount::locks;
    }
}

realtimecount::Armed::Armed() { armed = true; }
realtimecount::Armed::~Armed() { armed = false; }

namespace
{
    using MutexFunction = int (*) (pthread_mutex_t*);
    std::atomic<MutexFunction> realLock { nullptr };
    std::atomic<MutexFunction> realTryLock { nullptr };

    // Looked up on first use without a function-local static, whose guard
    // could itself take a lock while we are inside one.
    MutexFunction realMutexFunction (std::atomic<MutexFunction>& slot, const char* name)
    {
        auto f = slot.load();
        if (f == nullptr)
        {
            f = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
            slot.store (f);
        }
        return f;
    }
}

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        return realMutexFunction (realLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        noteLock();
        return realMutexFunction (realTryLock, "pthread_mutex_trylock") (m);
    }
}

void* operator new (size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size ? size : 1);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size ? size : 1);
}
void* operator new (size_t size, std::align_val_t a)
{
    noteAllocation();
    if (auto* p = __libc_memalign ((size_t) a, size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size, std::align_val_t a)
{
    noteAllocation();
    if (auto* p = __libc_memalign ((size_t) a, size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
