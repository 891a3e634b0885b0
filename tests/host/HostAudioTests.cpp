// Audio through the built bundle, loaded as a DAW loads it.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace
{
    // Runs an impulse at sample 100 through the instance and returns where the
    // largest output sample landed.
    int impulseArrival (juce::AudioPluginInstance& instance, int blockSize, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int arrival = -1;
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (b * blockSize + i == 100)
                        buffer.setSample (c, i, 0.5f);
            instance.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (buffer.getSample (0, i)) > largest)
                {
                    largest = std::abs (buffer.getSample (0, i));
                    arrival = b * blockSize + i;
                }
        }
        return arrival;
    }
}

TEST (HostAudio, BypassIsDelayedByTheReportedLatency)
{
    auto instance = host::load (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 64);
    EXPECT_EQ (instance->getLatencySamples(), 49);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    // Bypass: the host hears the input unchanged, 49 samples late, so its
    // latency compensation keeps the track in place.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    std::vector<float> heard;
    for (int b = 0; b < 8; ++b)
    {
        buffer.clear();
        if (b == 1)
            buffer.setSample (0, 36, 0.5f), buffer.setSample (1, 36, -0.25f);   // sample 100
        instance->processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
        {
            heard.push_back (buffer.getSample (0, i));
            ASSERT_EQ (buffer.getSample (1, i), b * 64 + i == 149 ? -0.25f : 0.0f) << "sample " << b * 64 + i;
        }
    }
    for (int i = 0; i < (int) heard.size(); ++i)
        ASSERT_EQ (heard[(size_t) i], i == 149 ? 0.5f : 0.0f) << "sample " << i;

    // Processed, the compressor's impulse response peaks near the same place.
    bypass->setValueNotifyingHost (0.0f);
    const auto processedArrival = impulseArrival (*instance, 64, 16);
    EXPECT_NEAR (processedArrival, 149, 2);
    instance->releaseResources();
}
