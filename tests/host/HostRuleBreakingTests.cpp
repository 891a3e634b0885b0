// Hosts that break their format's rules, through the built bundles: blocks
// longer than the largest one announced, and LV2 audio ports left unconnected.
// The plug-in must neither crash nor corrupt memory (the sanitizer builds run
// these too) and must sound exactly as it does for a host that keeps the
// rules with the same audio.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Drums-like bursts over a steady tone, different in each channel: loud
    // enough to compress hard, with quiet stretches for the release.
    juce::AudioBuffer<float> programme (int channels, int totalSamples, double sampleRate)
    {
        juce::AudioBuffer<float> audio (channels, totalSamples);
        juce::Random random (2612);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < totalSamples; ++i)
            {
                const auto t = i / sampleRate;
                const auto burst = std::fmod (t, 0.1) < 0.02 ? 0.9f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
                audio.setSample (c, i, burst + 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t));
            }
        return audio;
    }

    // The audio sent through the instance in blocks of blockSize (the last
    // one shorter), processed in place and put back together.
    juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize)
    {
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (input.getNumChannels(), length);
            for (int c = 0; c < input.getNumChannels(); ++c)
                block.copyFrom (c, 0, input, c, start, length);
            instance.processBlock (block, midi);
            for (int c = 0; c < input.getNumChannels(); ++c)
                output.copyFrom (c, start, block, c, 0, length);
        }
        return output;
    }

    // The first sample where the two differ, as "channel c, sample i: a vs b",
    // or an empty string when they are the same bits.
    juce::String firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                    return "channel " + juce::String (c) + ", sample " + juce::String (i) + ": "
                           + juce::String (a.getSample (c, i), 9) + " vs " + juce::String (b.getSample (c, i), 9);
        return {};
    }

    std::unique_ptr<juce::AudioPluginInstance> loadCompressing (host::Format format, double rate, int announced)
    {
        auto instance = host::load (rate, announced, format);
        if (instance == nullptr)
            return {};
        if (auto* input = host::parameterNamed (*instance, "Input"))
            input->setValueNotifyingHost (0.8f);  // deep into the limiter
        instance->prepareToPlay (rate, announced);
        return instance;
    }

    struct LongBlockCase
    {
        host::Format format;
        const char* formatName;
        double rate;
        int announced;
        int sent;
    };

    const LongBlockCase longBlockCases[] = {
        // clang-format off
        { host::Format::vst3, "VST3", 48000.0, 512, 1024 },
        { host::Format::vst3, "VST3", 48000.0, 64, 8192 },
        { host::Format::vst3, "VST3", 44100.0, 100, 250 },   // not a multiple
        { host::Format::vst3, "VST3", 96000.0, 1, 64 },
        { host::Format::vst3, "VST3", 48000.0, 0, 64 },       // no size announced at all
        { host::Format::lv2, "LV2", 48000.0, 512, 1024 },
        { host::Format::lv2, "LV2", 48000.0, 64, 8192 },
        // clang-format on
    };

    void PrintTo (const LongBlockCase& c, std::ostream* os)
    {
        *os << c.formatName << ", " << c.sent << " samples after announcing " << c.announced;
    }

    class HostLongerBlocks : public ::testing::TestWithParam<LongBlockCase>
    {
    };
}

// A block longer than announced sounds exactly as the same audio sent in
// blocks of the announced size.
TEST_P (HostLongerBlocks, SoundAsTheSameAudioInAnnouncedBlocks)
{
    const auto& c = GetParam();
    auto breaking = loadCompressing (c.format, c.rate, c.announced);
    auto keeping = loadCompressing (c.format, c.rate, c.announced);
    ASSERT_NE (breaking, nullptr);
    ASSERT_NE (keeping, nullptr);

    // A few long blocks and a tenth of a second at least, ending in a
    // shorter block.
    const auto input = programme (2, 4 * c.sent + (int) (0.1 * c.rate) + 7, c.rate);
    const auto fromLongBlocks = processInBlocks (*breaking, input, c.sent);
    // A host that announced no size is taken at its word as sending one
    // sample at a time.
    const auto fromAnnouncedBlocks = processInBlocks (*keeping, input, juce::jmax (1, c.announced));

    EXPECT_EQ (firstDifference (fromLongBlocks, fromAnnouncedBlocks), juce::String());
    EXPECT_GT (fromLongBlocks.getMagnitude (0, input.getNumSamples()), 0.01f);

    breaking->releaseResources();
    keeping->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (, HostLongerBlocks, ::testing::ValuesIn (longBlockCases),
                          [] (const ::testing::TestParamInfo<LongBlockCase>& row) {
                              return std::string (row.param.formatName) + "_" + std::to_string (row.param.sent) + "_after_"
                                     + std::to_string (row.param.announced);
                          });

// JUCE's LV2 hosting connects no buffer (null) to the ports of channels its
// buffer lacks: a mono buffer, or none at all, on the stereo plug-in. The
// missing inputs are heard as silence and nothing is written for the missing
// outputs; the channels that are there sound as they do beside a silent one,
// and so does everything after.
TEST (HostLv2UnconnectedPorts, MissingChannelsAreSilentAndTheRestSoundsAsBesideSilence)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    for (const int channelsGiven : { 1, 0 })
    {
        SCOPED_TRACE (juce::String (channelsGiven) + " channels given");
        auto partial = loadCompressing (host::Format::lv2, rate, block);
        auto reference = loadCompressing (host::Format::lv2, rate, block);
        ASSERT_NE (partial, nullptr);
        ASSERT_NE (reference, nullptr);

        const auto input = programme (2, 8 * block, rate);
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            // The same audio, with the channels the partial buffer lacks silent.
            juce::AudioBuffer<float> given (channelsGiven, block), full (2, block);
            full.clear();
            for (int c = 0; c < channelsGiven; ++c)
            {
                given.copyFrom (c, 0, input, c, start, block);
                full.copyFrom (c, 0, input, c, start, block);
            }

            partial->processBlock (given, midi);
            reference->processBlock (full, midi);

            for (int c = 0; c < channelsGiven; ++c)
                ASSERT_EQ (std::memcmp (given.getReadPointer (c), full.getReadPointer (c), block * sizeof (float)), 0)
                    << "channel " << c << ", block at " << start;
        }

        // Then the host gives every channel again.
        const auto after = programme (2, 4 * block, rate);
        EXPECT_EQ (firstDifference (processInBlocks (*partial, after, block), processInBlocks (*reference, after, block)),
                   juce::String());

        partial->releaseResources();
        reference->releaseResources();
    }
}
