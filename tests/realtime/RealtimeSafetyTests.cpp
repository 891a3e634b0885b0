// Proves the audio thread's promise: processBlock never allocates and never
// takes a lock. The test binary replaces the allocation functions and the
// pthread mutex entry points with counting versions that forward to the real
// ones (realtime/Counting.h); counting is armed only on this thread, only
// around processBlock.
#include "support/ProcessorHarness.h"
#include "realtime/Counting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using realtimecount::allocations;
using realtimecount::Armed;
using realtimecount::locks;

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    // Without this the test below could pass because the counters are blind.
    // The pointers are volatile so that the compiler, which knows what the
    // standard functions do, cannot leave the allocations out.
    std::mutex mutex;
    int* volatile leak = nullptr;
    allocations = 0;
    locks = 0;
    {
        Armed scope;
        leak = new int (3);
        void* volatile raw = std::malloc (16);
        std::free (raw);
        std::lock_guard<std::mutex> lock (mutex);
    }
    delete leak;
    EXPECT_GE (allocations.load(), 2);
    EXPECT_GE (locks.load(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    // 2 channel counts x 4 block sizes x 5 ratios give 40 combinations, each with a fresh
    // processor.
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
                    // Index 0 gets -0.0, index 5 the denormal, index 10 -0.0 again, on the first
                    // channel only.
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
                    // Passes 0 and 2 run active and pass 1 inactive, so switching off and on again
                    // both happen in counted blocks. Set before arming, so the cost of changing a
                    // parameter isn't counted.
                    harness::setPlain (processor, "active", i == 1 ? 0.0f : 1.0f);
                    // processBlock works in place and has overwritten the values of the pass
                    // before.
                    addNegativeZeros();
                    Armed scope;
                    processor.processBlock (buffer, midi);
                    processor.processBlockBypassed (buffer, midi);
                }
                // Exactly zero over six calls: three passes, each with a normal and a bypassed
                // block.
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
    settings[ParameterTable::mix] = 0.5f;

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
