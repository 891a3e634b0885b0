// Damaged input, made here from good files: cut off, overwritten, or with a
// header that announces more than the file holds. Each is refused with its
// name and the reason, exit status 2 and nothing written: never a render
// padded with silence. A WAV whose length was never written, as a recorder
// stopped abruptly leaves it, is read to its end with a warning.
#include "renderer/RenderTestSupport.h"

#include <optional>

using namespace rendertest;

namespace
{
    constexpr double rate = 44100.0;

    float music (int channel, double t)
    {
        return (float) ((0.3 + 0.2 * std::sin (2.0 * 3.14159265 * 0.7 * t)) * std::sin (2.0 * 3.14159265 * (220.0 + 110.0 * channel) * t));
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Where a chunk's ID first appears after the 12-byte file header.
    size_t chunkAt (const juce::MemoryBlock& bytes, const char* id)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, id, 4) == 0)
                return i;
        ADD_FAILURE() << "no " << id << " chunk";
        return 0;
    }

    juce::uint32 readLittleEndian (const juce::MemoryBlock& bytes, size_t at)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
    }

    void writeLittleEndian (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
    }

    void writeBigEndian (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (char) ((value >> (8 * (3 - i))) & 0xff);
    }

    void cutTo (juce::MemoryBlock& bytes, double fraction)
    {
        bytes.setSize ((size_t) ((double) bytes.getSize() * fraction));
    }

    struct Damage
    {
        const char* name;
        const char* format;
        std::function<void (juce::MemoryBlock&)> damage;
        const char* reason;  // what the message says
    };

    class DamagedInput : public ::testing::TestWithParam<Damage>
    {
    };

    // What ctest shows beside each case's name.
    void PrintTo (const Damage& c, std::ostream* out)
    {
        *out << c.name;
    }

    // Two seconds of stereo: 24-bit for AIFF and FLAC (FLAC frames of 4096
    // samples), 32-bit float for WAV.
    juce::MemoryBlock goodFile (const Scratch& scratch, const juce::String& format)
    {
        const auto file = scratch.file ("good." + format);
        writeAudio (file, generate (2, rate, 2.0, music), rate);
        return bytesOf (file);
    }
}

TEST_P (DamagedInput, IsRefusedWithItsNameAndReasonAndNothingWritten)
{
    const auto& c = GetParam();
    Scratch scratch;
    auto bytes = goodFile (scratch, c.format);
    scratch.file (juce::String ("good.") + c.format).deleteFile();
    c.damage (bytes);
    const auto input = scratch.file (juce::String ("damaged.") + c.format);
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto run = runRender ({ input.getFullPathName(), "--json" }, scratch.folder);
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.contains ("zevo-render: " + input.getFullPathName())
                 || run.output.contains ("zevo-render: cannot read " + input.getFullPathName()))
        << run.output;
    EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
    EXPECT_EQ (scratch.listing(), juce::StringArray { input.getFileName() });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, DamagedInput, ::testing::Values (
    Damage { "WavCutInHalf", "wav", [] (auto& b) { cutTo (b, 0.5); }, "ends early" },
    Damage { "WavOneByteShort", "wav", [] (auto& b) { b.setSize (b.getSize() - 1); }, "ends early" },
    Damage { "WavHeaderAnnouncesMore", "wav",
             [] (auto& b) { const auto at = chunkAt (b, "data") + 4; writeLittleEndian (b, at, readLittleEndian (b, at) + 4800 * 8); },
             "ends early: its header announces 2.11 s of audio, the file holds 2.00 s" },
    Damage { "AiffCutAtATenth", "aiff", [] (auto& b) { cutTo (b, 0.1); }, "ends early" },
    Damage { "AiffHeaderAnnouncesMoreFrames", "aiff",
             [] (auto& b) { writeBigEndian (b, chunkAt (b, "COMM") + 10, 88200 + 4410); }, "announces 2.10 s" },
    Damage { "FlacCutAtATenth", "flac", [] (auto& b) { cutTo (b, 0.1); }, "is damaged or incomplete" },
    Damage { "FlacCutInHalf", "flac", [] (auto& b) { cutTo (b, 0.5); }, "of the 2.00 s its header announces" },
    Damage { "FlacOneByteShort", "flac", [] (auto& b) { b.setSize (b.getSize() - 1); }, "is damaged" },
    Damage { "FlacCutInsideItsHeader", "flac", [] (auto& b) { b.setSize (30); }, "cannot read" },
    Damage { "FlacFramesOverwritten", "flac",
             [] (auto& b) { for (size_t i = b.getSize() / 2; i < b.getSize() / 2 + 300; ++i) b[i] = (char) (b[i] ^ 0x5a); },
             "is damaged" },
    Damage { "FlacOneBitFlipped", "flac", [] (auto& b) { b[b.getSize() / 2] = (char) (b[b.getSize() / 2] ^ 0x10); }, "is damaged" }),
    rendertest::caseName<Damage>);
// clang-format on

namespace
{
    struct Unfinished
    {
        const char* name;
        std::optional<juce::uint32> riffSize;  // none: left as written
        juce::uint32 dataSize;
        int extraBytes;  // a sample frame cut short at the end
    };

    class UnfinishedWav : public ::testing::TestWithParam<Unfinished>
    {
    };

    std::string unfinishedName (const ::testing::TestParamInfo<Unfinished>& info)
    {
        return info.param.name;
    }

    void PrintTo (const Unfinished& c, std::ostream* out)
    {
        *out << c.name;
    }
}

TEST_P (UnfinishedWav, IsReadToItsEndWithAWarningAndRendersAsTheFinishedOne)
{
    const auto& c = GetParam();
    Scratch scratch;
    auto bytes = goodFile (scratch, "wav");
    for (int i = 0; i < c.extraBytes; ++i)
        bytes.append ("\x7f", 1);
    if (c.riffSize.has_value())
        writeLittleEndian (bytes, 4, *c.riffSize);
    writeLittleEndian (bytes, chunkAt (bytes, "data") + 4, c.dataSize);
    const auto input = scratch.file ("recording.wav");
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto finished = runRender ({ "good.wav", "--float", "--no-picture", "--out", "finished.wav" }, scratch.folder);
    ASSERT_EQ (finished.exitCode, 0) << finished.output;
    const auto run = runRender ({ "recording.wav", "--float", "--no-picture", "--out", "unfinished.wav" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("zevo-render: warning: " + input.getFullPathName() + ": its header gives no length")) << run.output;
    EXPECT_TRUE (run.output.contains ("read to the end of the file (2.00 s)")) << run.output;
    EXPECT_TRUE (scratch.file ("unfinished.wav").hasIdenticalContentTo (scratch.file ("finished.wav")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, UnfinishedWav, ::testing::Values (
    Unfinished { "SizesZero", 0, 0, 0 },
    Unfinished { "SizesAllOnes", 0xffffffffu, 0xffffffffu, 0 },
    Unfinished { "DataSizeZeroOnly", std::nullopt, 0, 0 },
    Unfinished { "SizesAllOnesAndALastFrameCutShort", 0xffffffffu, 0xffffffffu, 5 }),
    unfinishedName);
// clang-format on

TEST (UnfinishedFlac, WithoutItsLengthIsCountedAndRendersAsTheWholeOne)
{
    Scratch scratch;
    auto bytes = goodFile (scratch, "flac");
    // STREAMINFO's sample count, the low 36 bits of the 8 bytes from 18 on,
    // left at 0 as by an encoder that could not go back to write it.
    bytes[21] = (char) (bytes[21] & 0xf0);
    for (size_t i = 22; i < 26; ++i)
        bytes[i] = 0;
    ASSERT_TRUE (scratch.file ("live.flac").replaceWithData (bytes.getData(), bytes.getSize()));

    const auto whole = runRender ({ "good.flac", "--float", "--no-picture", "--out", "whole.wav" }, scratch.folder);
    ASSERT_EQ (whole.exitCode, 0) << whole.output;
    const auto run = runRender ({ "live.flac", "--float", "--no-picture", "--out", "live.wav" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("its header does not give its length; 2.00 s counted")) << run.output;
    EXPECT_TRUE (scratch.file ("live.wav").hasIdenticalContentTo (scratch.file ("whole.wav")));
}
