// The sound, pinned across versions: a small table of renders through the
// built VST3, as a host plays it, whose digests and a few sample values are
// kept in tests/fixtures/renders. The oracle tests hold the fast paths to the
// literal core, so a change to both at once would pass them; it fails here
// until the renders are written anew on purpose:
//
//     ZEVO_WRITE_GOLDEN_RENDERS=1 ctest --test-dir build -R GoldenRender
//
// and the commit that keeps the new files says why the sound changed
// (tests/fixtures/renders/README.md).
#include "engine/LongSignals.h"
#include "host/HostFixture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace
{
    using longsignal::Material;

    constexpr int blockSize = 512;
    constexpr int samplesKept = 6;  // per channel, spread over the render

    struct GoldenCase
    {
        const char* name;  // the fixture's name, and the test's
        Material material;
        double rate;
        double seconds;
        // Parameters by the names the host shows, values as the plug-in's
        // own texts (as zevo-render's --set takes them).
        std::vector<std::pair<const char*, const char*>> settings;
    };

    // Every ratio at both rates, each material at both, MIX at 100 % and
    // below, TRIM on and off, and the times and gains moved about.
    const GoldenCase goldenCases[] = {
        // clang-format off
        { "programme_44k_ratio4_mix100_trim_on", Material::programme, 44100.0, 10.0,
          { { "Input", "34" }, { "Ratio", "4" }, { "Mix", "100" }, { "Auto Trim", "On" }, { "Attack", "450" }, { "Release", "450" } } },
        { "bursts_96k_ratio4_mix50_trim_off", Material::bursts, 96000.0, 7.5,
          { { "Input", "30" }, { "Ratio", "4" }, { "Mix", "50" }, { "Auto Trim", "Off" }, { "Attack", "20" }, { "Release", "50" } } },
        { "sweeps_44k_ratio8_mix50_trim_on", Material::sweeps, 44100.0, 12.0,
          { { "Input", "40" }, { "Ratio", "8" }, { "Mix", "50" }, { "Auto Trim", "On" }, { "Attack", "800" }, { "Release", "1100" } } },
        { "programme_96k_ratio8_mix100_trim_off", Material::programme, 96000.0, 10.0,
          { { "Input", "28" }, { "Output", "-6" }, { "Ratio", "8" }, { "Mix", "100" }, { "Auto Trim", "Off" }, { "Attack", "100" }, { "Release", "200" } } },
        { "bursts_44k_ratio12_mix100_trim_off", Material::bursts, 44100.0, 7.5,
          { { "Input", "48" }, { "Output", "-12" }, { "Ratio", "12" }, { "Mix", "100" }, { "Auto Trim", "Off" }, { "Attack", "50" }, { "Release", "300" } } },
        { "sweeps_96k_ratio12_mix30_trim_on", Material::sweeps, 96000.0, 12.0,
          { { "Input", "36" }, { "Ratio", "12" }, { "Mix", "30" }, { "Auto Trim", "On" }, { "Attack", "300" }, { "Release", "700" } } },
        { "programme_44k_ratio20_mix70_trim_off", Material::programme, 44100.0, 10.0,
          { { "Input", "24" }, { "Output", "3" }, { "Ratio", "20" }, { "Mix", "70" }, { "Auto Trim", "Off" }, { "Attack", "200" }, { "Release", "100" } } },
        { "bursts_96k_ratio20_mix100_trim_on", Material::bursts, 96000.0, 7.5,
          { { "Input", "54" }, { "Ratio", "20" }, { "Mix", "100" }, { "Auto Trim", "On" }, { "Attack", "20" }, { "Release", "1100" } } },
        { "sweeps_44k_ratioALL_mix100_trim_on", Material::sweeps, 44100.0, 12.0,
          { { "Input", "44" }, { "Ratio", "ALL" }, { "Mix", "100" }, { "Auto Trim", "On" }, { "Attack", "800" }, { "Release", "450" } } },
        { "programme_96k_ratioALL_mix50_trim_off", Material::programme, 96000.0, 10.0,
          { { "Input", "32" }, { "Output", "-3" }, { "Ratio", "ALL" }, { "Mix", "50" }, { "Auto Trim", "Off" }, { "Attack", "450" }, { "Release", "60" } } },
        // clang-format on
    };

    // FNV-1a over the bits of the samples.
    std::uint64_t digestOf (const juce::AudioBuffer<float>& audio)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (audio.getReadPointer (c));
            for (size_t i = 0; i < (size_t) audio.getNumSamples() * sizeof (float); ++i)
                hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        }
        return hash;
    }

    juce::AudioBuffer<float> inputOf (const GoldenCase& c)
    {
        const longsignal::Loop loop (c.material, c.rate);
        juce::AudioBuffer<float> input (2, (int) std::lround (c.seconds * c.rate));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, loop.at (ch, (std::uint64_t) i));
        return input;
    }

    // As a host plays a project it has just loaded: the settings handed over
    // in one silent block, a prepare that starts from them (no glide, no
    // ramp), then the input in blocks, the output as it comes (the latency
    // included).
    juce::AudioBuffer<float> render (const GoldenCase& c, const juce::AudioBuffer<float>& input)
    {
        auto instance = host::load (c.rate, blockSize);
        if (instance == nullptr)
        {
            ADD_FAILURE() << "cannot load " << host::bundle().getFullPathName();
            return {};
        }
        for (const auto& [name, text] : c.settings)
        {
            auto* parameter = host::parameterNamed (*instance, name);
            if (parameter == nullptr)
            {
                ADD_FAILURE() << "no parameter named " << name;
                return {};
            }
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
        }

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);
        instance->prepareToPlay (c.rate, blockSize);
        block.clear();
        instance->processBlock (block, midi);
        instance->releaseResources();
        instance->prepareToPlay (c.rate, blockSize);

        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, output.getNumSamples() - start));
            instance->processBlock (view, midi);
        }
        instance->releaseResources();
        return output;
    }

    // Where a render was made: the digests hold on any machine with the same
    // maths library (the core's coefficients and its per-sample steps as
    // written call exp, log10, pow and tanh), and may differ in the last
    // bits with another.
    juce::String platform()
    {
        auto text = juce::SystemStats::getOperatingSystemName() + (juce::SystemStats::isOperatingSystem64Bit() ? " 64-bit" : "");
#if defined(__GLIBC__)
        text << ", glibc " << gnu_get_libc_version();
#endif
        return text;
    }

    // What a fixture holds.
    struct Golden
    {
        juce::String platform;
        std::uint64_t input = 0, output = 0;
        std::map<std::pair<int, int>, float> samples;  // (channel, index) -> value
    };

    std::vector<int> keptPositions (int length)
    {
        std::vector<int> positions;
        for (int k = 1; k <= samplesKept; ++k)
            positions.push_back ((int) ((long long) length * k / (samplesKept + 1)));
        return positions;
    }

    Golden goldenOf (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        Golden g { platform(), digestOf (input), digestOf (output), {} };
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i : keptPositions (output.getNumSamples()))
                g.samples[{ ch, i }] = output.getSample (ch, i);
        return g;
    }

    juce::String hex (std::uint64_t x)
    {
        char text[17];
        std::snprintf (text, sizeof text, "%016" PRIx64, x);
        return text;
    }

    juce::File fixtureFor (const GoldenCase& c)
    {
        return juce::File (testpaths::goldenRenders).getChildFile (juce::String (c.name) + ".txt");
    }

    juce::String textOf (const GoldenCase& c, const Golden& g)
    {
        juce::String text;
        text << "# " << c.name << ": " << c.seconds << " s at " << c.rate << " Hz through the VST3, in blocks of "
             << blockSize << " (tests/host/GoldenRenderTests.cpp)\n";
        text << "platform " << g.platform << "\n";
        text << "input " << hex (g.input) << "\n";
        text << "output " << hex (g.output) << "\n";
        for (const auto& [at, value] : g.samples)
        {
            char number[32];
            std::snprintf (number, sizeof number, "%.9g", (double) value);  // enough digits to give the float back
            text << "sample " << at.first << " " << at.second << " " << number << "\n";
        }
        return text;
    }

    bool parse (const juce::String& text, Golden& g)
    {
        bool haveInput = false, haveOutput = false;
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            if (words.isEmpty() || words[0].startsWith ("#"))
                continue;
            if (words[0] == "platform")
                g.platform = line.fromFirstOccurrenceOf (" ", false, false);
            else if (words[0] == "input" && words.size() == 2)
                haveInput = (g.input = words[1].getHexValue64(), true);
            else if (words[0] == "output" && words.size() == 2)
                haveOutput = (g.output = words[1].getHexValue64(), true);
            else if (words[0] == "sample" && words.size() == 4)
                g.samples[{ words[1].getIntValue(), words[2].getIntValue() }] = (float) std::strtod (words[3].toRawUTF8(), nullptr);
            else
                return false;
        }
        return haveInput && haveOutput && ! g.samples.empty();
    }

    // How many float steps apart two samples lie, for a readable report.
    long long floatStepsBetween (float a, float b)
    {
        const auto ordered = [] (float x) {
            std::int32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return bits < 0 ? (long long) std::numeric_limits<std::int32_t>::min() - bits : (long long) bits;
        };
        return std::llabs (ordered (a) - ordered (b));
    }

    class GoldenRender : public ::testing::TestWithParam<GoldenCase>
    {
    };
}

TEST_P (GoldenRender, SoundsAsItDidWhenWritten)
{
    const auto& c = GetParam();
    const auto input = inputOf (c);
    const auto output = render (c, input);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    const auto now = goldenOf (input, output);
    const auto fixture = fixtureFor (c);

    if (const auto* write = std::getenv ("ZEVO_WRITE_GOLDEN_RENDERS"); write != nullptr && juce::String (write) == "1")
    {
        ASSERT_TRUE (fixture.getParentDirectory().createDirectory());
        ASSERT_TRUE (fixture.replaceWithText (textOf (c, now), false, false, "\n")) << fixture.getFullPathName();
        std::printf ("[ written  ] %s\n", fixture.getFullPathName().toRawUTF8());
        return;
    }

    Golden kept;
    ASSERT_TRUE (fixture.existsAsFile()) << fixture.getFullPathName() << " is missing: write it with ZEVO_WRITE_GOLDEN_RENDERS=1";
    ASSERT_TRUE (parse (fixture.loadFileAsString(), kept)) << fixture.getFullPathName() << " cannot be read";

    // The input is made by the test; should it differ, the plug-in is not to blame.
    ASSERT_EQ (hex (now.input), hex (kept.input)) << "the test signal itself differs from the one the fixture was made from";

    for (const auto& [at, value] : kept.samples)
    {
        const auto actual = output.getSample (at.first, at.second);
        EXPECT_EQ (actual, value) << "channel " << at.first << " sample " << at.second << ": " << actual << " where "
                                  << value << " was kept (" << floatStepsBetween (actual, value) << " float steps)";
    }
    EXPECT_EQ (hex (now.output), hex (kept.output))
        << "the output's bits differ from the ones kept in " << fixture.getFullPathName() << " (written on " << kept.platform
        << ", this is " << now.platform << ")";
}

INSTANTIATE_TEST_SUITE_P (, GoldenRender, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& paramInfo) { return std::string (paramInfo.param.name); });
