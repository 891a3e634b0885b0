// The oversampler's filter runs on every register width this machine has,
// against the one-output-at-a-time loops they stand for: the same bits for
// every run length, so the width chosen at run time never changes the sound.
// (The signal path's oracle test compares the whole path with the
// framework's, on the width the machine chooses.)
#include "engine/stage/HalfBandFilterRunner.h"
#include "support/Bits.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    using testbits::bitsOf;

    void expectSameBits (const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << what << ", output " << i;
    }

    // A filter memory of span values followed by count new ones, all noise.
    std::vector<float> history (juce::Random& random, int span, int count)
    {
        std::vector<float> values ((size_t) (span + count));
        for (auto& v : values)
            v = 2.0f * random.nextFloat() - 1.0f;
        return values;
    }

    // Design coefficients with no symmetry, so a tap read in the wrong place
    // shows.
    template <int taps>
    halfband::Taps<taps> noiseTaps (juce::Random& random)
    {
        float coefficients[taps];
        for (auto& c : coefficients)
            c = random.nextFloat() - 0.5f;
        halfband::Taps<taps> t;
        t.set (coefficients);
        return t;
    }

    std::vector<halfband::Registers> widthsHere()
    {
        std::vector<halfband::Registers> widths { halfband::Registers::baseline };
        if (halfband::widestAvailable() == halfband::Registers::avx)
            widths.push_back (halfband::Registers::avx);
        return widths;
    }
}

TEST (HalfBandFilters, EveryWidthGivesTheOneAtATimeBits)
{
    juce::Random random (17);
    const auto up = noiseTaps<119> (random);
    const auto down = noiseTaps<79> (random);
    constexpr int upSpan = halfband::UpTaps::span, downSpan = halfband::DownTaps::span;

    for (const auto width : widthsHere())
        for (int count : { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 40, 512 })
        {
            SCOPED_TRACE ((width == halfband::Registers::avx ? "AVX, " : "baseline, ") + std::to_string (count) + " outputs");
            const halfband::FilterRunner runner (width);

            // Upsampling, one channel and two.
            const auto hLeft = history (random, upSpan, count), hRight = history (random, upSpan, count);
            std::vector<float> expectedLeft ((size_t) (2 * count)), expectedRight ((size_t) (2 * count));
            for (int i = 0; i < count; ++i)
            {
                halfband::upsampleOne (up, hLeft.data() + upSpan + i, expectedLeft.data() + 2 * i);
                halfband::upsampleOne (up, hRight.data() + upSpan + i, expectedRight.data() + 2 * i);
            }
            std::vector<float> left ((size_t) (2 * count)), right ((size_t) (2 * count));
            runner.upsample (up, hLeft.data() + upSpan, left.data(), count);
            expectSameBits (left, expectedLeft, "upsampling, mono");
            runner.upsample (up, hLeft.data() + upSpan, hRight.data() + upSpan, left.data(), right.data(), count);
            expectSameBits (left, expectedLeft, "upsampling, left");
            expectSameBits (right, expectedRight, "upsampling, right");

            // Downsampling, one channel and two.
            const auto evenLeft = history (random, downSpan, count), evenRight = history (random, downSpan, count);
            const auto oddLeft = history (random, downSpan, count), oddRight = history (random, downSpan, count);
            std::vector<float> expectedDownLeft ((size_t) count), expectedDownRight ((size_t) count);
            for (int i = 0; i < count; ++i)
            {
                const auto at = (size_t) (downSpan + i);
                expectedDownLeft[(size_t) i] = halfband::downsampleOne (down, evenLeft.data() + at, oddLeft.data() + at);
                expectedDownRight[(size_t) i] = halfband::downsampleOne (down, evenRight.data() + at, oddRight.data() + at);
            }
            std::vector<float> downLeft ((size_t) count), downRight ((size_t) count);
            runner.downsample (down, evenLeft.data() + downSpan, oddLeft.data() + downSpan, downLeft.data(), count);
            expectSameBits (downLeft, expectedDownLeft, "downsampling, mono");
            runner.downsample (down, evenLeft.data() + downSpan, oddLeft.data() + downSpan, evenRight.data() + downSpan,
                               oddRight.data() + downSpan, downLeft.data(), downRight.data(), count);
            expectSameBits (downLeft, expectedDownLeft, "downsampling, left");
            expectSameBits (downRight, expectedDownRight, "downsampling, right");
        }
}
