#pragma once

// Counts what the audio thread must never do. A program that links
// realtime/Counting.cpp has the allocation functions and the pthread mutex
// entry points replaced with versions that count and forward to the real
// ones: every allocation and lock of the process, the plug-in modules it
// loads included. Only the calls of a thread holding an Armed are counted.
#include <atomic>

namespace realtimecount
{
    extern std::atomic<int> allocations;
    extern std::atomic<int> locks;

    // Counting on for the calling thread while it lives.
    struct Armed
    {
        Armed();
        ~Armed();
        Armed (const Armed&) = delete;
        Armed& operator= (const Armed&) = delete;
    };
}  // namespace realtimecount
