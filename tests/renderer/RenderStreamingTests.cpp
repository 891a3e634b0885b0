// zevo-render streams its input through the plug-in a stretch at a time; what
// it writes must be byte for byte what the whole-file render gives
// (RenderReference.h), at every length, block size, rate, channel count and
// format, at both ends of the latency compensation.
#include "renderer/RenderReference.h"

using namespace rendertest;

namespace
{
    struct StreamingCase
    {
        const char* name;
        const char* format;
        int bits;  // 0: the test support's default for the format
        int channels;
        double rate;
        int samples;
        int block;
        bool asFloat;
        Settings settings;
    };

    // Noise under a slow swell, so the compressor moves all the time.
    float swellingNoise (int channel, double t)
    {
        auto seed = (juce::uint32) (t * 96000.0 + 0.5) * 2654435761u + (juce::uint32) channel * 40503u;
        seed ^= seed >> 13;
        seed *= 0x5bd1e995u;
        seed ^= seed >> 15;
        const auto noise = (float) (seed & 0xffff) / 32768.0f - 1.0f;
        return noise * (float) (0.05 + 0.6 * (0.5 + 0.5 * std::sin (2.0 * 3.14159265 * 1.3 * t)));
    }

    class Streaming : public ::testing::TestWithParam<StreamingCase>
    {
    };

    // What ctest shows beside each case's name.
    void PrintTo (const StreamingCase& c, std::ostream* out)
    {
        *out << c.name;
    }
}

TEST_P (Streaming, WritesTheWholeFileRenderByteForByte)
{
    const auto& c = GetParam();
    Scratch scratch;
    const auto input = scratch.file (juce::String ("take.") + c.format);
    const auto seconds = (double) c.samples / c.rate;
    writeAudio (input, generate (c.channels, c.rate, seconds, swellingNoise), c.rate, c.bits);

    juce::StringArray arguments { input.getFullPathName(), "--no-picture", "--out", scratch.file ("streamed.wav").getFullPathName(),
                                  "--block", juce::String (c.block) };
    if (c.asFloat)
        arguments.add ("--float");
    for (const auto& [name, text] : c.settings)
        arguments.addArray ({ "--set", name.toLowerCase() + "=" + text });
    const auto run = runRender (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The reference reads the file as the framework reads it, whole. For
    // FLAC it reads a WAV twin with the same samples (FLAC is lossless): the
    // framework's FLAC reader shifts negative values left, which the
    // sanitizers stop at.
    auto reference = input;
    if (input.hasFileExtension ("flac"))
    {
        reference = scratch.file ("twin.wav");
        writeAudio (reference, generate (c.channels, c.rate, seconds, swellingNoise), c.rate, c.bits != 0 ? c.bits : 24);
    }
    const auto read = readAudio (reference);
    ASSERT_EQ (read.samples.getNumSamples(), c.samples);
    writeResultWav (scratch.file ("whole.wav"), renderWholeFile (read.samples, c.rate, c.block, c.settings), c.rate, c.asFloat);
    EXPECT_TRUE (scratch.file ("streamed.wav").hasIdenticalContentTo (scratch.file ("whole.wav")));
    EXPECT_EQ (scratch.file ("streamed.wav").getSize(), scratch.file ("whole.wav").getSize());
}

// Lengths around the plug-in's 49 samples of latency, the block size and the
// 16384 samples zevo-render reads at a time.
// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, Streaming, ::testing::Values (
    StreamingCase { "MonoWav44100",                  "wav",  24, 1, 44100.0, 54441, 512,   false, {} },
    StreamingCase { "StereoFlac96000Float",          "flac", 0,  2, 96000.0, 72001, 100,   true,  { { "Input", "40" }, { "Ratio", "ALL" } } },
    StreamingCase { "StereoAiff22050Block4096",      "aiff", 16, 2, 22050.0, 6615,  4096,  false, {} },
    StreamingCase { "ExactlyTwoStretches",           "wav",  0,  2, 48000.0, 32768, 512,   true,  { { "Attack", "300" } } },
    StreamingCase { "OneSampleMoreThanTwoStretches", "wav",  16, 2, 48000.0, 32769, 512,   false, {} },
    StreamingCase { "OddBlockAcrossStretches",       "wav",  0,  2, 48000.0, 50000, 333,   true,  { { "Mix", "60" } } },
    StreamingCase { "BlockLargerThanTheFile",        "flac", 16, 2, 44100.0, 40000, 65536, true,  {} },
    StreamingCase { "ShorterThanTheLatency",         "wav",  24, 1, 48000.0, 30,    512,   true,  {} },
    StreamingCase { "TenSamplesInBlocksOfSeven",     "flac", 0,  2, 44100.0, 10,    7,     false, {} },
    StreamingCase { "BlocksOfOneSample",             "wav",  0,  2, 48000.0, 1000,  1,     true,  { { "Ratio", "20" } } }),
    rendertest::caseName<StreamingCase>);
// clang-format on
