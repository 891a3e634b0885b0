// The 2x stage's filters as the framework designs them, and what the plug-in
// does when a design does not fit the stage's loops: the stage is left
// unused, and the host hears its input unchanged, as late as the latency the
// plug-in reports (never silence, never a filter run past its coefficients;
// the sanitizer build would see that).
#include "engine/stage/HalfBandOversampler.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    using Design = juce::dsp::FilterDesign<float>;

    // Designs the framework makes for other stopbands: shorter and longer
    // filters than the stage's.
    HalfBandDesign shorterFilters()
    {
        return { Design::designFIRLowpassHalfBandEquirippleMethod (0.05f, -60.0f),
                 Design::designFIRLowpassHalfBandEquirippleMethod (0.06f, -60.0f) };
    }

    HalfBandDesign longerFilters()
    {
        return { Design::designFIRLowpassHalfBandEquirippleMethod (0.05f, -110.0f),
                 Design::designFIRLowpassHalfBandEquirippleMethod (0.06f, -90.0f) };
    }

    // The right length up, a wrong one down.
    HalfBandDesign oneFilterOff()
    {
        const auto framework = halfband::designFrameworkFilters();
        return { framework.up, Design::designFIRLowpassHalfBandEquirippleMethod (0.06f, -90.0f) };
    }

    struct Mismatch
    {
        const char* what;
        halfband::Designer design;
    };

    const Mismatch mismatches[] = {
        { "shorter", shorterFilters },
        { "longer", longerFilters },
        { "one filter off", oneFilterOff },
    };
}

TEST (HalfBandDesign, TheFrameworksFiltersFitTheStage)
{
    const auto design = halfband::designFrameworkFilters();
    EXPECT_EQ (design.up->getFilterOrder(), 118u);
    EXPECT_EQ (design.down->getFilterOrder(), 78u);
    EXPECT_TRUE (design.fitsTheStage());
    EXPECT_TRUE (HalfBandOversampler().isUsable());
}

TEST (HalfBandDesign, OtherLengthsLeaveTheStageUnusedWithTheSameLatency)
{
    for (const auto& mismatch : mismatches)
    {
        SCOPED_TRACE (mismatch.what);
        const auto design = mismatch.design();
        EXPECT_FALSE (design.fitsTheStage());

        const HalfBandOversampler stage (design);
        EXPECT_FALSE (stage.isUsable());
        EXPECT_EQ (stage.getLatencyInSamples(), 49.0f);
    }

    EXPECT_FALSE ((HalfBandDesign { nullptr, nullptr }).fitsTheStage());
}

TEST (HalfBandDesign, WithADesignThatDoesNotFitTheHostHearsTheInputDelayedByTheLatency)
{
    for (const auto& mismatch : mismatches)
        for (const int channels : { 1, 2 })
            for (const bool bypassed : { false, true })
            {
                SCOPED_TRACE (std::string (mismatch.what) + ", " + std::to_string (channels) + " channels"
                              + (bypassed ? ", bypassed" : ""));
                VodeZeroAudioProcessor processor (mismatch.design);
                harness::useChannels (processor, channels);
                harness::setPlain (processor, "input", 48.0f);
                processor.prepareToPlay (48000.0, 256);
                const auto latency = processor.getLatencySamples();
                EXPECT_EQ (latency, 49);

                // Blocks longer and shorter than announced.
                const auto input = harness::testSignal (channels, 4000);
                juce::AudioBuffer<float> output (input);
                juce::MidiBuffer midi;
                for (int start = 0, length = 700; start < output.getNumSamples(); start += length, length = length == 700 ? 13 : 700)
                {
                    const auto n = juce::jmin (length, output.getNumSamples() - start);
                    juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, n);
                    if (bypassed)
                        processor.processBlockBypassed (block, midi);
                    else
                        processor.processBlock (block, midi);
                }

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency))
                            << "channel " << c << ", sample " << i;

                EXPECT_EQ (processor.gainReductionMeter.load(), 0.0f);
            }
}
