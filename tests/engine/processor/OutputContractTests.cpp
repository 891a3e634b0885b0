// What the plug-in writes against what the compressor as written would
// write. The reference runs the core's per-sample steps (processSample,
// double precision throughout, the library's exp, log10 and tanh) inside the
// same oversampler and dry path, which give the framework's bits; the
// processor runs the core's chunk loops with their own exp, log and tanh.
//
// Every float sample the processor writes must lie within two float steps of
// the reference's, counted at the loudest level nearby, of the reference's
// output or of what its core wrote, and never less than two steps just below
// full scale: 2^-23, one step of a 24-bit file. Why two: the core hands the downsampler floats, and
// wherever the two cores' doubles, however close, fall on either side of a
// float's rounding boundary, their floats differ by a step at the core's
// level. The downsampler carries that to some 40 outputs, and its partial
// sums, which can run a binade above the output they end in, round it to
// their own step: one such sample moved an output at 0.81 by two of its
// steps, and a float step moved at random in 60000 blocks of noise, tones
// and near-constant signals never moved an output by more than two. No
// approximation avoids these; a closer one makes them rarer, and the error
// budget keeps them rare enough (a few in a million samples) that two never
// meet in one output.
//
// Each case runs minutes of one material through both, with the material
// repeating so that every minute holds the same audio, and the last minute
// must meet the bound as the first does: the core's approximations sit inside
// feedback loops (gain computer, program memory, DC blocker), and a
// difference the loops let grow would show there. engine/ErrorBudget.md gives
// the error budget and says why they cannot.
#include "../FrameworkSignalPath.h"
#include "../LongSignals.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
    using longsignal::Material;

    constexpr double fullScaleStep = 1.0 / 16777216.0;  // 2^-24

    struct ContractSettings
    {
        float input, output, ratio, attack, release, mix;
        bool trim, active;
    };

    // A schedule that moves MIX, the on/off switch, TRIM, INPUT and OUTPUT
    // through one minute, the same in every minute.
    ContractSettings automated (const ContractSettings& base, double secondOfMinute)
    {
        ContractSettings s = base;
        const int twelfth = static_cast<int> (secondOfMinute / 5.0);  // twelve steps a minute
        static constexpr float mixes[] = { 1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 1.0f, 0.8f, 1.0f, 0.0f, 0.6f, 1.0f, 1.0f };
        static constexpr float inputMoves[] = { 0.0f, 0.0f, 6.0f, 12.0f, -6.0f, 0.0f, 18.0f, -12.0f, 0.0f, 6.0f, 0.0f, 0.0f };
        static constexpr float outputMoves[] = { 0.0f, -6.0f, 0.0f, 6.0f, 0.0f, 0.0f, -12.0f, 0.0f, 12.0f, 0.0f, 0.0f, 3.0f };
        s.mix = mixes[twelfth];
        s.input = std::clamp (base.input + inputMoves[twelfth], 0.0f, 60.0f);
        s.output = std::clamp (base.output + outputMoves[twelfth], -24.0f, 24.0f);
        s.trim = (twelfth % 3 == 2) ? ! base.trim : base.trim;
        s.active = twelfth != 7;
        return s;
    }

    struct ContractCase
    {
        const char* name;
        Material material;
        double rate;
        int channels, blockSize;
        ContractSettings settings;
        bool automate;
        int minutes;
    };

    // What one minute of the comparison found.
    struct MinuteStats
    {
        double worst = 0.0;         // largest |ours - reference|
        double worstOfBound = 0.0;  // largest |ours - reference| / bound
        double sumOfErrors = 0.0;   // of |ours - reference|
        long long differing = 0;    // samples whose bits differ
        long long outside = 0;      // samples beyond the bound
        long long samples = 0;
        float loudest = 0.0f;  // of the reference
    };

    // One channel's samples, ours and the reference's, judged in tiles of 64
    // once the next tile is known: the bound for a sample is two float steps
    // at the loudest level in its tile and the two beside it (the
    // downsampler reaches 20 samples either way), and never less than 2^-23.
    class ChannelJudge
    {
    public:
        static constexpr int tile = 64;

        // coreLevel: what the reference's core wrote for this sample.
        void add (float ours, float reference, float coreLevel, MinuteStats& minute)
        {
            current.ours[filled] = ours;
            current.reference[filled] = reference;
            current.minute[filled] = &minute;
            current.peak = std::max ({ current.peak, std::abs (reference), coreLevel });
            if (++filled == tile)
                finishTile();
        }

        // Judges what is left at the end of the stream.
        void finish()
        {
            std::fill (current.ours.begin() + filled, current.ours.end(), 0.0f);
            current.count = filled;
            judge (previous, std::max ({ beforePeak, previous.peak, current.peak }));
            judge (current, std::max (previous.peak, current.peak));
        }

    private:
        struct Tile
        {
            std::array<float, tile> ours {}, reference {};
            std::array<MinuteStats*, tile> minute {};
            float peak = 0.0f;
            int count = 0;
        };

        void finishTile()
        {
            current.count = tile;
            judge (previous, std::max ({ beforePeak, previous.peak, current.peak }));
            beforePeak = previous.peak;
            previous = current;
            current.peak = 0.0f;
            filled = 0;
        }

        static void judge (const Tile& t, float nearbyPeak)
        {
            const double stepThere = std::nextafter (nearbyPeak, std::numeric_limits<float>::infinity()) - nearbyPeak;
            const double bound = 2.0 * std::max (fullScaleStep, stepThere);
            for (int i = 0; i < t.count; ++i)
            {
                auto& m = *t.minute[i];
                const double error = std::abs (static_cast<double> (t.ours[i]) - static_cast<double> (t.reference[i]));
                m.worst = std::max (m.worst, error);
                m.worstOfBound = std::max (m.worstOfBound, error / bound);
                m.sumOfErrors += error;
                m.differing += t.ours[i] != t.reference[i] ? 1 : 0;
                m.outside += error <= bound ? 0 : 1;
                m.samples += 1;
                m.loudest = std::max (m.loudest, std::abs (t.reference[i]));
            }
        }

        Tile previous, current;
        float beforePeak = 0.0f;
        int filled = 0;
    };

    void setAll (VodeZeroAudioProcessor& processor, const ContractSettings& s)
    {
        harness::setPlain (processor, "input", s.input);
        harness::setPlain (processor, "output", s.output);
        harness::setPlain (processor, "ratio", s.ratio);
        harness::setPlain (processor, "attack", s.attack);
        harness::setPlain (processor, "release", s.release);
        harness::setPlain (processor, "mix", s.mix);
        harness::setPlain (processor, "trim", s.trim ? 1.0f : 0.0f);
        harness::setPlain (processor, "active", s.active ? 1.0f : 0.0f);
    }

    std::vector<MinuteStats> compareOverMinutes (const ContractCase& c)
    {
        const longsignal::Loop loop (c.material, c.rate);
        VodeZeroAudioProcessor processor;
        harness::useChannels (processor, c.channels);
        oracle::LiteralCoreSignalPath reference (oracle::CoreSteps::literal);
        setAll (processor, c.settings);
        processor.prepareToPlay (c.rate, c.blockSize);
        reference.prepare (c.rate, c.blockSize, c.channels);

        const auto perMinute = static_cast<long long> (60.0 * c.rate);
        const auto total = perMinute * c.minutes;
        std::vector<MinuteStats> minutes (static_cast<size_t> (c.minutes));
        std::vector<ChannelJudge> judges (static_cast<size_t> (c.channels));
        juce::AudioBuffer<float> ours (c.channels, c.blockSize), theirs (c.channels, c.blockSize);
        juce::MidiBuffer midi;

        for (long long start = 0; start < total; start += c.blockSize)
        {
            const auto len = static_cast<int> (std::min<long long> (c.blockSize, total - start));
            if (c.automate)
                setAll (processor, automated (c.settings, static_cast<double> (start % perMinute) / c.rate));

            ours.setSize (c.channels, len, false, false, true);
            theirs.setSize (c.channels, len, false, false, true);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < len; ++i)
                    ours.setSample (ch, i, loop.at (ch, static_cast<std::uint64_t> (start + i)));
            theirs.makeCopyOf (ours, true);

            processor.processBlock (ours, midi);
            reference.process (theirs, c.channels, oracle::settingsOf (processor));

            for (int ch = 0; ch < c.channels; ++ch)
            {
                const float* x = ours.getReadPointer (ch);
                const float* r = theirs.getReadPointer (ch);
                for (int i = 0; i < len; ++i)
                    judges[(size_t) ch].add (x[i], r[i], reference.coreLevel (ch, i), minutes[(size_t) ((start + i) / perMinute)]);
            }
        }
        for (auto& judge : judges)
            judge.finish();
        return minutes;
    }

    class OutputContract : public ::testing::TestWithParam<ContractCase>
    {
    };

    // Defaults are the plug-in's: INPUT 28 dB, OUTPUT 0 dB, attack 450 µs,
    // release 450 ms, ratio 4, MIX 100 %, TRIM on, on.
    constexpr ContractSettings defaultSettings { 28.0f, 0.0f, 0.0f, 450.0f, 450.0f, 1.0f, true, true };

    ContractSettings with (ContractSettings s, float input, float output, float ratio, float attack, float release, float mix, bool trim)
    {
        s.input = input;
        s.output = output;
        s.ratio = ratio;
        s.attack = attack;
        s.release = release;
        s.mix = mix;
        s.trim = trim;
        return s;
    }
}

TEST_P (OutputContract, EverySampleWithinTwoFloatStepsOfTheLiteralCore)
{
    const auto& c = GetParam();
    const auto minutes = compareOverMinutes (c);

    for (size_t k = 0; k < minutes.size(); ++k)
    {
        const auto& m = minutes[k];
        std::printf ("[ contract ] minute %zu: worst %.3g (%.3g of its bound), mean %.3g, %lld of %lld samples "
                     "differ, loudest %.3g\n",
                     k + 1, m.worst, m.worstOfBound, m.sumOfErrors / static_cast<double> (m.samples), m.differing,
                     m.samples, static_cast<double> (m.loudest));
        EXPECT_EQ (m.outside, 0) << "minute " << k + 1;
    }

    // The same audio in the first and the last minute: a difference that the
    // feedback let grow would raise the last minute's mean error. The floor
    // (a ten-thousandth of a float step) stands for the rare samples that fall
    // on the other side of a float's rounding boundary, which come and go.
    const auto& first = minutes.front();
    const auto& last = minutes.back();
    const auto meanError = [] (const MinuteStats& m) { return m.sumOfErrors / static_cast<double> (m.samples); };
    EXPECT_LE (meanError (last), 2.0 * meanError (first) + fullScaleStep / 10000.0);
}

INSTANTIATE_TEST_SUITE_P (
    LongSignals, OutputContract,
    ::testing::Values (
        // clang-format off
        ContractCase { "programme_48k_defaults", Material::programme, 48000.0, 2, 512, defaultSettings, false, 2 },
        ContractCase { "programme_44k_ratio8_mix_half_no_trim", Material::programme, 44100.0, 2, 256,
                       with (defaultSettings, 40.0f, -6.0f, 1.0f, 100.0f, 200.0f, 0.5f, false), false, 2 },
        ContractCase { "sweeps_96k_ratio12", Material::sweeps, 96000.0, 2, 512,
                       with (defaultSettings, 34.0f, 0.0f, 2.0f, 20.0f, 1100.0f, 1.0f, true), false, 2 },
        ContractCase { "bursts_192k_ratio20_fast", Material::bursts, 192000.0, 2, 1024,
                       with (defaultSettings, 50.0f, 0.0f, 3.0f, 20.0f, 50.0f, 1.0f, true), false, 2 },
        ContractCase { "programme_48k_all_input_60", Material::programme, 48000.0, 2, 480,
                       with (defaultSettings, 60.0f, 0.0f, 4.0f, 800.0f, 1100.0f, 1.0f, true), false, 2 },
        ContractCase { "bursts_88k_all_input_0_output_24", Material::bursts, 88200.0, 2, 512,
                       with (defaultSettings, 0.0f, 24.0f, 4.0f, 50.0f, 450.0f, 1.0f, false), false, 2 },
        ContractCase { "programme_176k_mono_output_24_no_trim", Material::programme, 176400.0, 1, 512,
                       with (defaultSettings, 48.0f, 24.0f, 0.0f, 300.0f, 100.0f, 1.0f, false), false, 2 },
        ContractCase { "silence_44k_ratio20_long_release", Material::silence, 44100.0, 2, 512,
                       with (defaultSettings, 48.0f, 0.0f, 3.0f, 800.0f, 1100.0f, 1.0f, true), false, 2 },
        ContractCase { "sweeps_192k_mono_all_output_minus_24", Material::sweeps, 192000.0, 1, 512,
                       with (defaultSettings, 44.0f, -24.0f, 4.0f, 450.0f, 450.0f, 1.0f, false), false, 2 },
        ContractCase { "programme_48k_automated", Material::programme, 48000.0, 2, 333,
                       with (defaultSettings, 36.0f, 0.0f, 1.0f, 200.0f, 300.0f, 1.0f, true), true, 2 },
        ContractCase { "bursts_96k_mono_automated", Material::bursts, 96000.0, 1, 64,
                       with (defaultSettings, 40.0f, 6.0f, 2.0f, 20.0f, 50.0f, 1.0f, false), true, 2 }
        // clang-format on
        ),
    [] (const ::testing::TestParamInfo<ContractCase>& param) { return std::string (param.param.name); });
