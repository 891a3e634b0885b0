// Proves the audio thread's promise: processBlock never allocates and never
// takes a lock. The test binary replaces the allocation functions and the
// pthread mutex entry points with counting versions that forward to the real
// ones; counting is armed only on this thread, only around processBlock.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>

namespace
{
    thread_local bool armed = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> locks { 0 };

    void noteAllocation()
    {
        if (armed)
            ++allocations;
    }
    void noteLock()
    {
        if (armed)
            ++locks;
    }

    struct Armed
    {
        Armed() { armed = true; }
        ~Armed() { armed = false; }
    };
}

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

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    // Without this the test below could pass because the counters are blind.
    std::mutex mutex;
    int* leak = nullptr;
    allocations = 0;
    locks = 0;
    {
        Armed scope;
        leak = new int (3);
        void* raw = std::malloc (16);
        std::free (raw);
        std::lock_guard<std::mutex> lock (mutex);
    }
    delete leak;
    EXPECT_GE (allocations.load(), 2);
    EXPECT_GE (locks.load(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int channels : { 1, 2 })
        for (int blockSize : { 1, 32, 512, 4096 })
            for (int ratio = 0; ratio <= 4; ++ratio)
            {
                SCOPED_TRACE (juce::String (channels) + " channels, block " + juce::String (blockSize) + ", ratio " + juce::String (ratio));
                VodeZeroAudioProcessor processor;
                harness::useChannels (processor, channels);
                harness::setPlain (processor, "ratio", (float) ratio);
                harness::setPlain (processor, "mix", 0.5f);
                // Announce less than the host then sends, so chunking runs too.
                processor.prepareToPlay (48000.0, juce::jmax (1, blockSize / 2));

                auto buffer = harness::testSignal (channels, blockSize);
                // Negative zeros and denormals take the dry path's exact,
                // sample-by-sample branch.
                const auto addNegativeZeros = [&] {
                    for (int i = 0; i < blockSize; i += 5)
                        buffer.setSample (0, i, i % 2 == 0 ? -0.0f : -1.0e-40f);
                };
                addNegativeZeros();
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);  // first block, outside the count

                allocations = 0;
                locks = 0;
                for (int i = 0; i < 3; ++i)
                {
                    harness::setPlain (processor, "active", i == 1 ? 0.0f : 1.0f);
                    addNegativeZeros();
                    Armed scope;
                    processor.processBlock (buffer, midi);
                    processor.processBlockBypassed (buffer, midi);
                }
                EXPECT_EQ (allocations.load(), 0);
                EXPECT_EQ (locks.load(), 0);
            }
}

TEST (RealtimeSafety, TheSignalPathResetsAndProcessesWithoutAllocatingOrLocking)
{
    SignalPath path;
    path.prepare ({ 48000.0, 256, 2 });
    auto buffer = harness::testSignal (2, 1024);
    juce::dsp::AudioBlock<float> block (buffer);
    SignalPathSettings settings;
    settings.mix = 0.5f;

    allocations = 0;
    locks = 0;
    for (const bool bypassed : { false, true, false })
    {
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = bypassed;
        Armed scope;
        path.setSettings (settings);
        path.process (context);
        path.reset();
    }
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
