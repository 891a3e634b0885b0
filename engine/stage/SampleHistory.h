#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

// The memory of one channel of a filter or delay: the newest values with a
// fixed number of older ones (the span) always contiguous in front of them,
// so a filter reads every window it needs straight from memory.
//
// New values are written one after the other along a buffer of span + room
// slots. Only when the end is reached are the last span values moved to the
// front, once every `room` values, instead of shifting the whole memory
// along for every sample.
class SampleHistory
{
public:
    // Allocates and clears; the earlier values start as zeros. Not for the
    // audio thread.
    void prepare (int spanToKeep, int roomForNewValues)
    {
        span = std::max (0, spanToKeep);
        room = std::max (1, roomForNewValues);
        values.assign (static_cast<size_t> (span + room), 0.0f);
        position = span;
    }

    void clear()
    {
        std::fill (values.begin(), values.end(), 0.0f);
        position = span;
    }

    // The most values one append can take.
    int getRoom() const noexcept { return room; }

    // Makes space for count (at most getRoom()) new values and returns where
    // the first goes. The span values written before it stay readable just in
    // front of it (p[-span] to p[-1]); the caller writes p[0] to p[count - 1].
    // The pointer stays valid until the next append.
    float* append (int count) noexcept
    {
        if (position + count > span + room)
        {
            std::memmove (values.data(), values.data() + position - span, static_cast<size_t> (span) * sizeof (float));
            position = span;
        }

        float* first = values.data() + position;
        position += count;
        return first;
    }

private:
    std::vector<float> values;
    int span = 0, room = 1, position = 0;
};
