// Inputs made here from good files: damaged ones (cut off, overwritten, a
// header that announces more than the file holds or contradicts its frames),
// ones that are no file at all, and valid ones in every container variant
// recorders and other programs write. Each either renders exactly as ffmpeg
// decodes it (the judge: its decode, rendered, must give the same bytes) or is
// refused with its name and the real reason, exit status 2 and nothing
// written: never a render padded with silence or made of what is not audio.
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

#include <optional>

#include <unistd.h>

using namespace rendertest;

namespace
{
    constexpr double rate = 44100.0;

    float music (int channel, double t)
    {
        return (float) ((0.3 + 0.2 * std::sin (2.0 * 3.14159265 * 0.7 * t)) * std::sin (2.0 * 3.14159265 * (220.0 + 110.0 * channel) * t));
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

    void writeLittleEndian (juce::MemoryBlock& bytes, size_t at, juce::uint32 value, int size = 4)
    {
        for (int i = 0; i < size; ++i)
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

    // Two seconds of stereo: 24-bit for AIFF and FLAC (FLAC frames of 4096
    // samples), 32-bit float for WAV, or the bits given.
    juce::File writeGood (const ScratchFolder& scratch, const juce::String& format, int bits = 0)
    {
        const auto file = scratch.file ("good." + format);
        writeAudio (file, generate (2, rate, 2.0, music), rate, bits);
        return file;
    }

    juce::MemoryBlock goodBytes (const ScratchFolder& scratch, const juce::String& format, int bits = 0)
    {
        const auto file = writeGood (scratch, format, bits);
        auto bytes = bytesOf (file);
        file.deleteFile();
        return bytes;
    }

    // A WAV's format chunk written anew: plain PCM (tag 1) or
    // WAVE_FORMAT_EXTENSIBLE with PCM samples, valid bits in a container.
    juce::MemoryBlock withFormat (const juce::MemoryBlock& wav, bool extensible, int validBits)
    {
        const auto fmt = chunkAt (wav, "fmt ");
        const auto* data = static_cast<const char*> (wav.getData());
        const auto channels = (int) juce::ByteOrder::littleEndianShort (data + fmt + 10);
        const auto sampleRate = readLittleEndian (wav, fmt + 12);
        const auto container = (int) juce::ByteOrder::littleEndianShort (data + fmt + 22);
        const auto blockAlign = (juce::uint32) (channels * container / 8);

        juce::MemoryBlock body (extensible ? 40 : 16, true);
        writeLittleEndian (body, 0, extensible ? 0xfffe : 1, 2);
        writeLittleEndian (body, 2, (juce::uint32) channels, 2);
        writeLittleEndian (body, 4, sampleRate);
        writeLittleEndian (body, 8, sampleRate * blockAlign);
        writeLittleEndian (body, 12, blockAlign, 2);
        writeLittleEndian (body, 14, (juce::uint32) (extensible ? container : validBits), 2);
        if (extensible)
        {
            writeLittleEndian (body, 16, 22, 2);
            writeLittleEndian (body, 18, (juce::uint32) validBits, 2);
            writeLittleEndian (body, 20, channels == 2 ? 3 : 4);
            const unsigned char pcm[] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            body.copyFrom (pcm, 24, sizeof (pcm));
        }

        juce::MemoryBlock out (data, 12);
        const auto oldSize = readLittleEndian (wav, fmt + 4);
        juce::MemoryBlock header (8, true);
        header.copyFrom ("fmt ", 0, 4);
        writeLittleEndian (header, 4, (juce::uint32) body.getSize());
        out.append (data + 12, fmt - 12);
        out.append (header.getData(), 8);
        out.append (body.getData(), body.getSize());
        out.append (data + fmt + 8 + oldSize, wav.getSize() - (fmt + 8 + oldSize));
        writeLittleEndian (out, 4, (juce::uint32) out.getSize() - 8);
        return out;
    }

    // What a row starts from: one entry in the folder in/ of the scratch folder.
    using Make = std::function<void (const ScratchFolder&)>;

    void put (const ScratchFolder& scratch, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (scratch.file ("in/" + name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    Make damaged (const char* format, std::function<void (juce::MemoryBlock&)> damage, int bits = 0)
    {
        return [=] (const ScratchFolder& scratch) {
            auto bytes = goodBytes (scratch, format, bits);
            damage (bytes);
            put (scratch, juce::String ("damaged.") + format, bytes);
        };
    }

    // A good WAV of these bits (good.wav) made into another by a program
    // that writes it (ffmpeg or sox: the command line up to the output's
    // name), then changed as given.
    Make convertedBy (const juce::String& commandLine, const char* name, int bits = 24,
                      std::function<void (juce::MemoryBlock&)> change = {})
    {
        return [=] (const ScratchFolder& scratch) {
            writeGood (scratch, "wav", bits);
            const auto made = scratch.shell ("exec " + commandLine + " \"in/$1\"", { name });
            ASSERT_EQ (made.exitCode, 0) << made.output;
            scratch.file ("good.wav").deleteFile();
            if (change)
            {
                auto bytes = bytesOf (scratch.file (juce::String ("in/") + name));
                change (bytes);
                put (scratch, name, bytes);
            }
        };
    }

    juce::String ffmpeg (const char* arguments)
    {
        return juce::String ("ffmpeg -v error -y -i good.wav ") + arguments;
    }

    // An entry of some other kind, made by a shell command in in/.
    Make madeBy (const char* commandLine)
    {
        return [=] (const ScratchFolder& scratch) {
            const auto made = scratch.shell (juce::String ("cd in && ") + commandLine);
            ASSERT_EQ (made.exitCode, 0) << made.output;
        };
    }

    struct InputCase
    {
        const char* name;
        Make make;
        const char* refusal;         // what the message says; none: it renders as ffmpeg decodes it
        const char* warning;         // none: it renders without one
        const char* judgeOptions;    // ffmpeg's, before its input
        const char* shownAs;         // the input's name in the messages, where it is not its own
        bool withoutReadPermission;  // the input is readable only to a process that may read anything
    };

    InputCase refused (const char* name, Make make, const char* reason)
    {
        return { name, std::move (make), reason, nullptr, "", nullptr, false };
    }

    InputCase decoded (const char* name, Make make, const char* warning = nullptr, const char* judgeOptions = "")
    {
        return { name, std::move (make), nullptr, warning, judgeOptions, nullptr, false };
    }

    class InputFiles : public ::testing::TestWithParam<InputCase>
    {
    };

    // What ctest shows beside each case's name.
    void PrintTo (const InputCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    std::string withoutExtension (const std::string& name)
    {
        return name.substr (0, name.rfind ('.'));
    }
}

TEST_P (InputFiles, RenderAsFfmpegDecodesThemOrAreRefusedWithTheirNameAndTheRealReason)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.file ("in").createDirectory());
    c.make (scratch);
    const auto inputs = scratch.names ("in");
    ASSERT_EQ (inputs.size(), 1u);
    const auto name = inputs[0];
    if (c.withoutReadPermission)
    {
        ASSERT_EQ (::chmod ((scratch.path + "/in/" + name).c_str(), 0), 0);
    }

    // Rendered as the user names it; a process of root's reads any file, so
    // there it runs without that power.
    const auto asTheUser = c.withoutReadPermission && ::geteuid() == 0 ? juce::String ("setpriv --bounding-set=-dac_override,-dac_read_search ") : juce::String();
    if (c.refusal != nullptr)
    {
        const auto run = scratch.shell ("exec " + asTheUser + "\"$1\" --float in/*", { testpaths::renderExe });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        // One line says it all: the file and the reason.
        const auto lines = juce::StringArray::fromLines (run.output);
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line) {
            return line.startsWith ("zevo-render: ") && line.contains ("in/" + juce::String (c.shownAs != nullptr ? c.shownAs : name.c_str()))
                   && line.contains (c.refusal);
        })) << run.output;
        EXPECT_EQ (scratch.names ("in"), std::vector<std::string> { name });
        EXPECT_EQ (scratch.names(), std::vector<std::string> { "in" });
        return;
    }

    const auto judge = scratch.shell (juce::String ("exec ffmpeg -v error ") + c.judgeOptions + " -i in/* -c:a pcm_f32le -f wav judge.wav");
    ASSERT_EQ (judge.exitCode, 0) << judge.output;
    const auto run = scratch.shell ("exec " + asTheUser + "\"$1\" --float in/*", { testpaths::renderExe });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("in/" + juce::String (c.shownAs != nullptr ? c.shownAs : name.c_str()))) << run.output;
    if (c.warning != nullptr)
    {
        EXPECT_TRUE (run.output.contains ("zevo-render: warning: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.warning)) << run.output;
    }
    else
    {
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
    }
    const auto stem = withoutExtension (name);
    std::vector<std::string> expected { name, stem + "-umbra.png", stem + "-umbra.wav" };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (scratch.names ("in"), expected);

    // The same audio: the metadata each carries (what ffmpeg or sox wrote
    // into the file) may differ.
    const auto judged = scratch.shell ("exec \"$1\" --float --no-picture judge.wav", { testpaths::renderExe });
    ASSERT_EQ (judged.exitCode, 0) << judged.output;
    const auto same = scratch.shell ("ffmpeg -v error -i judge-umbra.wav -f f32le judge.raw && ffmpeg -v error -i in/*-umbra.wav -f f32le rendered.raw"
                                     " && exec cmp judge.raw rendered.raw");
    EXPECT_EQ (same.exitCode, 0) << same.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, InputFiles, ::testing::Values (
    // Cut short or overwritten.
    refused ("WavCutInHalf", damaged ("wav", [] (auto& b) { cutTo (b, 0.5); }), "ends early"),
    refused ("WavOneByteShort", damaged ("wav", [] (auto& b) { b.setSize (b.getSize() - 1); }), "ends early"),
    refused ("WavHeaderAnnouncesMore",
             damaged ("wav", [] (auto& b) { const auto at = chunkAt (b, "data") + 4; writeLittleEndian (b, at, readLittleEndian (b, at) + 4800 * 8); }),
             "ends early: its header announces 2.11 s of audio, the file holds 2.00 s"),
    refused ("AiffCutAtATenth", damaged ("aiff", [] (auto& b) { cutTo (b, 0.1); }), "ends early"),
    refused ("AiffHeaderAnnouncesMoreFrames",
             damaged ("aiff", [] (auto& b) { writeBigEndian (b, chunkAt (b, "COMM") + 10, 88200 + 4410); }), "announces 2.10 s"),
    refused ("FlacCutAtATenth", damaged ("flac", [] (auto& b) { cutTo (b, 0.1); }), "is damaged or incomplete"),
    refused ("FlacCutInHalf", damaged ("flac", [] (auto& b) { cutTo (b, 0.5); }), "of the 2.00 s its header announces"),
    refused ("FlacOneByteShort", damaged ("flac", [] (auto& b) { b.setSize (b.getSize() - 1); }), "is damaged"),
    refused ("FlacCutInsideItsHeader", damaged ("flac", [] (auto& b) { b.setSize (30); }), "cannot read"),
    refused ("FlacFramesOverwritten",
             damaged ("flac", [] (auto& b) { for (size_t i = b.getSize() / 2; i < b.getSize() / 2 + 300; ++i) b[i] = (char) (b[i] ^ 0x5a); }),
             "is damaged"),
    refused ("FlacOneBitFlipped", damaged ("flac", [] (auto& b) { b[b.getSize() / 2] = (char) (b[b.getSize() / 2] ^ 0x10); }), "is damaged"),

    // A header that contradicts the frames: one bit flipped in STREAMINFO
    // (bytes 18 to 21 hold the rate, the channels less one and the bits
    // less one: 20, 3 and 5 bits), which only the frame headers tell.
    refused ("FlacStreamInfoSaysMono", damaged ("flac", [] (auto& b) { b[20] = (char) (b[20] ^ 0x02); }),
             "a frame holds 2 channels where its header says 1"),
    refused ("FlacStreamInfoSaysAnotherRate", damaged ("flac", [] (auto& b) { b[19] = (char) (b[19] ^ 0x10); }),
             "a frame is at 44100 Hz where its header says 44356 Hz"),
    refused ("FlacStreamInfoSaysOtherBits", damaged ("flac", [] (auto& b) { b[20] = (char) (b[20] ^ 0x01); }),
             "a frame has 24 bits per sample where its header says 8"),

    // Finalised, and empty: what follows its data is another chunk, not audio.
    refused ("WavEmptyWithAChunkAfterItsData", damaged ("wav", [] (auto& b) {
                 const auto data = chunkAt (b, "data");
                 b.setSize (data + 8);
                 writeLittleEndian (b, data + 4, 0);
                 const char list[] = "LIST\x1a\0\0\0INFOISFT\x0e\0\0\0Lavf58.76.100\0";
                 b.append (list, sizeof (list) - 1);
                 writeLittleEndian (b, 4, (juce::uint32) b.getSize() - 8); }),
             "holds no audio"),

    // Not a file to read.
    refused ("FolderNamedWav", madeBy ("mkdir x.wav"), "is a folder, not an audio file"),
    refused ("FifoNamedWav", madeBy ("mkfifo x.wav"), "is not a regular file"),
    InputCase { "WavWithoutReadPermission", damaged ("wav", [] (auto&) {}), "permission denied", nullptr, "", nullptr, true },

    // Valid bits in a larger container, as recorders and ffmpeg write them.
    decoded ("PlainPcm12BitsIn16", damaged ("wav", [] (auto& b) { b = withFormat (b, false, 12); }, 16)),
    decoded ("PlainPcm20BitsIn24", damaged ("wav", [] (auto& b) { b = withFormat (b, false, 20); }, 24)),
    decoded ("ExtensibleWith12ValidBitsIn16", damaged ("wav", [] (auto& b) { b = withFormat (b, true, 12); }, 16)),
    decoded ("ExtensibleWith20ValidBitsIn24", damaged ("wav", [] (auto& b) { b = withFormat (b, true, 20); }, 24)),

    // Headers a recorder stopped abruptly leaves half written.
    decoded ("RiffSizeZero", damaged ("wav", [] (auto& b) { writeLittleEndian (b, 4, 0); }, 24), "its RIFF size was never written"),
    // ffmpeg takes a ds64 data size of 0 at its word and decodes nothing;
    // told to ignore the length it reads what the file holds, as this does.
    decoded ("Rf64Ds64SizesZero",
             convertedBy (ffmpeg ("-rf64 always -c:a pcm_s24le"), "recording.wav", 24, [] (auto& b) {
                 const auto ds64 = chunkAt (b, "ds64");
                 for (size_t i = ds64 + 8; i < ds64 + 32; ++i) b[i] = 0; }),
             "read to the end of the file (2.00 s)", "-ignore_length 1"),

    // Formats people have.
    decoded ("Float64Wav", convertedBy (ffmpeg ("-c:a pcm_f64le"), "double.wav", 0)),
    decoded ("AifcNoneNamedAifc", convertedBy ("sox good.wav -t aifc", "take.aifc")),
    decoded ("AifcSowt", convertedBy (ffmpeg ("-c:a pcm_s16le -f aiff"), "take.aifc", 16)),
    decoded ("AifcFl32", convertedBy (ffmpeg ("-c:a pcm_f32be -f aiff"), "take.aifc", 0)),
    decoded ("AifcFl64", convertedBy (ffmpeg ("-c:a pcm_f64be -f aiff"), "take.aifc", 0)),
    decoded ("EightBitWav", convertedBy ("sox good.wav -b 8", "eight.wav")),
    decoded ("EightBitAiff", convertedBy ("sox good.wav -b 8", "eight.aiff")),
    decoded ("MuLawWav", convertedBy ("sox good.wav -e u-law", "telephone.wav")),

    // A name that is not UTF-8 (Latin-1, from an old archive), shown escaped.
    InputCase { "Latin1Name", [] (const ScratchFolder& scratch) {
                    writeGood (scratch, "wav", 24);
                    const auto moved = scratch.shell ("exec mv good.wav \"in/$(printf 'caf\\351.wav')\"");
                    ASSERT_EQ (moved.exitCode, 0) << moved.output; },
                nullptr, nullptr, "", "caf\\xe9.wav", false }),
    rendertest::caseName<InputCase>);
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

    void PrintTo (const Unfinished& c, std::ostream* out)
    {
        *out << c.name;
    }
}

TEST_P (UnfinishedWav, IsReadToItsEndWithAWarningAndRendersAsTheFinishedOne)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    auto bytes = bytesOf (writeGood (scratch, "wav"));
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
    EXPECT_TRUE (sameBytes (scratch.file ("unfinished.wav"), scratch.file ("finished.wav")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, UnfinishedWav, ::testing::Values (
    Unfinished { "SizesZero", 0, 0, 0 },
    Unfinished { "SizesAllOnes", 0xffffffffu, 0xffffffffu, 0 },
    Unfinished { "DataSizeZeroOnly", std::nullopt, 0, 0 },
    Unfinished { "SizesAllOnesAndALastFrameCutShort", 0xffffffffu, 0xffffffffu, 5 }),
    rendertest::caseName<Unfinished>);
// clang-format on

TEST (UnfinishedFlac, WithoutItsLengthIsCountedAndRendersAsTheWholeOne)
{
    ScratchFolder scratch;
    auto bytes = bytesOf (writeGood (scratch, "flac"));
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
    EXPECT_TRUE (sameBytes (scratch.file ("live.wav"), scratch.file ("whole.wav")));
}
