// The bypass crossfade as the signal path uses it: at every switch the host
// hears the side it left fade into the side it asked for, one equal step per
// sample over 50 ms, and a switch back in the middle of a fade turns the fade
// round where it stands, without a jump.
#include "engine/processor/BypassCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    using Side = BypassCrossfade::Side;

    constexpr double rate = 48000.0;
    constexpr int fadeLength = 2400;  // 50 ms
    constexpr float step = 1.0f / (float) fadeLength;

    // The signal path's two sides held constant, the processed one at 1 and
    // the delayed input at 0, so what the host hears is the processed side's
    // share. Each block goes through the crossfade as the signal path sends
    // it (SignalPath.cpp): the side asked for is faded from the other.
    std::vector<float> heardShares (const std::vector<std::pair<Side, int>>& blocks)
    {
        BypassCrossfade fade;
        fade.prepare ({ rate, 512, 1 });
        std::vector<float> heard;

        for (const auto& [side, length] : blocks)
        {
            std::vector<float> processed ((size_t) length, 1.0f), delayed ((size_t) length, 0.0f);
            auto& asked = side == Side::processed ? processed : delayed;
            const auto& other = side == Side::processed ? delayed : processed;

            float* askedChannel[] = { asked.data() };
            const float* otherChannel[] = { other.data() };
            juce::dsp::AudioBlock<float> into (askedChannel, 1, (size_t) length);
            const juce::dsp::AudioBlock<const float> from (otherChannel, 1, (size_t) length);

            fade.beginBlock (side);
            fade.apply (from, into);
            heard.insert (heard.end(), asked.begin(), asked.end());
        }
        return heard;
    }

    // Blocks of the given length asking for side, covering count samples.
    std::vector<std::pair<Side, int>> blocksOf (Side side, int count, int length)
    {
        std::vector<std::pair<Side, int>> blocks;
        for (int done = 0; done < count; done += length)
            blocks.push_back ({ side, juce::jmin (length, count - done) });
        return blocks;
    }

    std::vector<std::pair<Side, int>> operator+ (std::vector<std::pair<Side, int>> a, const std::vector<std::pair<Side, int>>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // The first sample whose step from the one before is larger than the
    // fade's own step, as "sample i: a -> b", or "" when there is none.
    std::string firstJump (const std::vector<float>& heard)
    {
        for (size_t i = 1; i < heard.size(); ++i)
            if (std::abs (heard[i] - heard[i - 1]) > step + 1.0e-6f)
                return "sample " + std::to_string (i) + ": " + std::to_string (heard[i - 1]) + " -> " + std::to_string (heard[i]);
        return {};
    }
}

TEST (BypassCrossfade, TheFirstBlockAfterAPrepareStartsOnItsSideWithoutAFade)
{
    for (const auto side : { Side::processed, Side::bypassed })
    {
        const auto heard = heardShares (blocksOf (side, 512, 128));
        const auto expected = side == Side::processed ? 1.0f : 0.0f;
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ (heard[i], expected) << "sample " << i;
    }
}

TEST (BypassCrossfade, ASwitchFadesInEqualStepsOver50Milliseconds)
{
    for (const int blockLength : { 1, 256, 700, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockLength));
        constexpr int before = 4096;
        const auto heard = heardShares (blocksOf (Side::processed, before, blockLength)
                                        + blocksOf (Side::bypassed, 2 * fadeLength, blockLength));

        EXPECT_EQ (firstJump (heard), "");
        for (int k = 0; k <= fadeLength; ++k)
            ASSERT_NEAR (heard[(size_t) (before + k)], 1.0f - (float) k * step, 1.0e-5f) << k << " samples into the fade";
        for (size_t i = before + fadeLength; i < heard.size(); ++i)
            ASSERT_EQ (heard[i], 0.0f) << "sample " << i;
    }
}

// Switched back after some of the fade, at a block boundary, the fade turns
// round where it stands: the first sample after the switch is the one the
// fade was about to play, then the share goes back the way it came at the
// same rate, and the side it left is heard alone again as many samples later
// as the fade had run.
TEST (BypassCrossfade, ASwitchReversedInTheMiddleOfAFadeTurnsRoundWithoutAJump)
{
    const struct
    {
        int blockLength, blocksIntoTheFade;
    } cases[] = { { 1, 1 }, { 1, 1200 }, { 1, 2399 }, { 256, 1 }, { 256, 4 }, { 256, 9 }, { 700, 2 }, { 2000, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (c.blockLength) + ", back after " + std::to_string (c.blocksIntoTheFade));
        constexpr int before = 4000;
        const auto faded = c.blockLength * c.blocksIntoTheFade;
        const auto heard = heardShares (blocksOf (Side::processed, before, c.blockLength)
                                        + blocksOf (Side::bypassed, faded, c.blockLength)
                                        + blocksOf (Side::processed, 2 * fadeLength, c.blockLength));

        EXPECT_EQ (firstJump (heard), "");

        // Down one step a sample until the switch, then straight back up.
        const auto turn = (size_t) (before + faded);
        EXPECT_NEAR (heard[turn - 1], 1.0f - (float) (faded - 1) * step, 1.0e-5f);
        EXPECT_NEAR (heard[turn], 1.0f - (float) faded * step, 1.0e-5f);
        for (size_t i = turn + 1; i < turn + (size_t) faded; ++i)
            ASSERT_GT (heard[i], heard[i - 1]) << "sample " << i;
        for (size_t i = turn + (size_t) faded; i < heard.size(); ++i)
            ASSERT_EQ (heard[i], 1.0f) << "sample " << i;
    }
}

// Switched back and forth faster than the fade runs, the share only ever
// moves one step at a time.
TEST (BypassCrossfade, SwitchesFasterThanTheFadeNeverJump)
{
    std::vector<std::pair<Side, int>> blocks;
    juce::Random random (3);
    for (int b = 0; b < 400; ++b)
        blocks.push_back ({ random.nextBool() ? Side::processed : Side::bypassed, 1 + random.nextInt (300) });

    const auto heard = heardShares (blocks);
    EXPECT_EQ (firstJump (heard), "");
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_TRUE (heard[i] >= 0.0f && heard[i] <= 1.0f) << "sample " << i << ": " << heard[i];
}
