// What a render keeps of its input besides the audio: a Broadcast WAV's
// chunks in WAV and in FLAC output (there as flac --keep-foreign-metadata
// keeps them, judged by the flac tool itself), a FLAC's tags and pictures
// (judged by metaflac and ffprobe), none with --strip-metadata, and a
// damaged chunk or tag left out with a warning while the rest is kept.
#include "renderer/RenderRiff.h"
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

using namespace rendertest;

namespace
{
    constexpr double rate = 44100.0;
    constexpr juce::uint64 timeReference = 172800000;  // an hour and five minutes into the day at 44.1 kHz

    float music (int channel, double t)
    {
        return (float) ((0.2 + 0.15 * std::sin (2.0 * 3.14159265 * 0.5 * t)) * std::sin (2.0 * 3.14159265 * (330.0 + 110.0 * channel) * t));
    }

    juce::MemoryBlock bytesOf (const std::string& text)
    {
        return juce::MemoryBlock (text.data(), text.size());
    }

    std::string textOf (const juce::MemoryBlock& bytes)
    {
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    // A version 2 bext, as a recorder writes it, with its own history line.
    juce::MemoryBlock recordersBext()
    {
        juce::MemoryBlock bext (602, true);
        bext.copyFrom ("Scene 12, take 3", 0, 16);
        bext.copyFrom ("FieldRecorder", 256, 13);
        bext.copyFrom ("2024-06-11", 320, 10);
        bext.copyFrom ("10:00:00", 330, 8);
        bext.copyFrom (littleEndianBytes (timeReference, 8).getData(), 338, 8);
        bext.copyFrom (littleEndianBytes (2, 2).getData(), 346, 2);
        bext.copyFrom (littleEndianBytes ((juce::uint16) -2300, 2).getData(), 412, 2);  // the recording's -23 LUFS
        bext.append ("A=PCM,F=44100,W=24,M=stereo,T=FieldRecorder\r\n", 45);
        return bext;
    }

    struct Bwf
    {
        std::vector<RiffPiece> chunks;
        RiffPiece chunk (const std::string& id, const std::string& kind = {}) const
        {
            for (const auto& c : chunks)
                if (c.id == id && (kind.empty() || c.listKind() == kind))
                    return c;
            return {};
        }
    };

    // A Broadcast WAV of two seconds: bext before the format chunk, iXML
    // after it, then the audio, then the cue points, their labels and
    // LIST-INFO, as recorders and editors lay them out.
    Bwf broadcastWav()
    {
        Scratch scratch;
        const auto plain = scratch.file ("plain.wav");
        writeAudio (plain, generate (2, rate, 2.0, music), rate, 24);
        const auto made = chunksOf (plain);
        plain.deleteFile();

        juce::MemoryOutputStream cue;
        cue.writeInt (2);
        for (const auto& [id, at] : { std::pair (1, 11025), std::pair (2, 66150) })
        {
            cue.writeInt (id);
            cue.writeInt (at);
            cue.write ("data", 4);
            cue.writeInt (0);
            cue.writeInt (0);
            cue.writeInt (at);
        }
        const auto label = [] (int id, const std::string& text) {
            juce::MemoryBlock body = littleEndianBytes ((juce::uint64) id, 4);
            body.append (text.c_str(), text.size() + 1);
            return RiffPiece { "labl", body };
        };
        Bwf bwf;
        bwf.chunks = {
            { "bext", recordersBext() },
            { "fmt ", bodyOf (made, "fmt ") },
            { "iXML", bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>1.61</IXML_VERSION><SCENE>12</SCENE>"
                               "<TAKE>3</TAKE><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT></TRACK_LIST></BWFXML>") },
            { "data", bodyOf (made, "data") },
            { "cue ", cue.getMemoryBlock() },
            { "LIST", listOf ("adtl", { label (1, "Verse"), label (2, "Chorus") }) },
            { "LIST", listOf ("INFO", { { "INAM", rendertest::textOf ("Take three") }, { "IART", rendertest::textOf ("The Band") }, { "IGNR", rendertest::textOf ("Score") }, { "ISFT", rendertest::textOf ("FieldRecorder 2.1") } }) },
        };
        return bwf;
    }

    juce::String version()
    {
        return runRender ({ "--version" }).output.fromFirstOccurrenceOf ("zevo-render ", false, false).trim();
    }

    juce::StringArray metadataOf (const juce::var& report)
    {
        juce::StringArray names;
        if (const auto* list = report["files"][0]["metadata"].getArray())
            for (const auto& name : *list)
                names.add (name.toString());
        return names;
    }

    juce::StringArray lines (const Run& run)
    {
        juce::StringArray all;
        all.addLines (run.output);
        all.removeEmptyStrings();
        return all;
    }
}

TEST (RenderMetadata, ABroadcastWavKeepsItsChunksInWavAndInFlacAndNoneWhenStripped)
{
    ScratchFolder scratch;
    const auto bwf = broadcastWav();
    const auto input = wavOf (bwf.chunks);
    ASSERT_TRUE (scratch.file ("take.wav").replaceWithData (input.getData(), input.getSize()));

    const auto run = runRender ({ "take.wav", "--no-picture", "--json", "--out", "kept.wav" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto report = jsonOf (run);
    EXPECT_EQ (metadataOf (report), juce::StringArray ({ "bext", "iXML", "cue", "LIST-adtl", "LIST-INFO" }));
    const auto kept = chunksOf (scratch.file ("kept.wav"));
    EXPECT_EQ (layoutOf (kept), "JUNK fmt  bext iXML cue  LIST(adtl) LIST(INFO) data");

    // bext: all of it as it was, TimeReference included, and the render's
    // line after the recorder's; a version 2 bext's loudness is the output's.
    const auto bext = bodyOf (kept, "bext");
    ASSERT_GE (bext.getSize(), 602u);
    const auto before = bwf.chunk ("bext").body;
    EXPECT_EQ (std::memcmp (bext.getData(), before.getData(), 412), 0);
    EXPECT_EQ ((juce::uint64) littleEndian32 (bext, 338) | ((juce::uint64) littleEndian32 (bext, 342) << 32), timeReference);
    EXPECT_EQ (textOf (bext).substr (602),
               "A=PCM,F=44100,W=24,M=stereo,T=FieldRecorder\r\nA=PCM,F=44100,W=24,M=stereo,T=ZEVO DORO UMBRA " + version().toStdString() + "\r\n");
    const auto integrated = (double) report["files"][0]["loudness"]["output"]["integratedLufs"];
    EXPECT_EQ ((juce::int16) juce::ByteOrder::littleEndianShort (static_cast<const char*> (bext.getData()) + 412), (juce::int16) std::lround (integrated * 100.0));

    // The rest byte for byte.
    for (const auto& [id, kind] : { std::pair<std::string, std::string> ("iXML", ""), { "cue ", "" }, { "LIST", "adtl" }, { "LIST", "INFO" } })
    {
        SCOPED_TRACE (id + kind);
        EXPECT_EQ (bodyOf (kept, id, kind), bwf.chunk (id, kind).body);
    }

    // --strip-metadata: the audio alone, the same audio.
    const auto stripped = runRender ({ "take.wav", "--no-picture", "--json", "--strip-metadata", "--out", "stripped.wav" }, scratch.folder);
    ASSERT_EQ (stripped.exitCode, 0) << stripped.output;
    EXPECT_EQ (metadataOf (jsonOf (stripped)), juce::StringArray());
    const auto bare = chunksOf (scratch.file ("stripped.wav"));
    EXPECT_EQ (layoutOf (bare), "JUNK fmt  data");
    EXPECT_EQ (bodyOf (bare, "data"), bodyOf (kept, "data"));

    // FLAC: the LIST-INFO fields as tags, and every chunk as the flac tool
    // keeps them, so that it writes them back.
    const auto flac = runRender ({ "take.wav", "--no-picture", "--json", "--out", "kept.flac" }, scratch.folder);
    ASSERT_EQ (flac.exitCode, 0) << flac.output;
    EXPECT_EQ (metadataOf (jsonOf (flac)), juce::StringArray ({ "VORBIS_COMMENT", "bext", "iXML", "cue", "LIST-adtl", "LIST-INFO" }));
    const auto tested = scratch.shell ("exec flac -s -t kept.flac");
    EXPECT_EQ (tested.exitCode, 0) << tested.output;
    const auto tags = scratch.shell ("exec metaflac --export-tags-to=- kept.flac");
    EXPECT_EQ (lines (tags), juce::StringArray ({ "TITLE=Take three", "ARTIST=The Band", "GENRE=Score" })) << tags.output;
    const auto restored = scratch.shell ("exec flac -s -d --keep-foreign-metadata -o restored.wav kept.flac");
    ASSERT_EQ (restored.exitCode, 0) << restored.output;
    const auto back = chunksOf (scratch.file ("restored.wav"));
    for (const auto& [id, kind] : { std::pair<std::string, std::string> ("bext", ""), { "iXML", "" }, { "cue ", "" }, { "LIST", "adtl" }, { "LIST", "INFO" }, { "data", "" } })
    {
        SCOPED_TRACE (id + kind);
        EXPECT_EQ (bodyOf (back, id, kind), bodyOf (kept, id, kind));
    }
}

TEST (RenderMetadata, ATaggedFlacKeepsItsTagsAndPicturesAsFlacAndGivesItsFieldsToAWav)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("plain.wav"), generate (2, rate, 1.0, music), rate, 24);
    // A 2 x 2 PNG as the cover.
    juce::Image cover (juce::Image::RGB, 2, 2, true);
    cover.setPixelAt (0, 0, juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (cover, png));
    ASSERT_TRUE (scratch.file ("cover.png").replaceWithData (png.getData(), png.getDataSize()));
    const auto made = scratch.shell ("exec flac -s -T TITLE=Song -T ARTIST=Singer -T ARTIST=Guest -T ALBUM=Record -T DATE=2024 "
                                     "-T TRACKNUMBER=3 -T ISRC=XXA012400001 -T REPLAYGAIN_TRACK_GAIN=-6.20dB "
                                     "--picture='3|image/png|Front||cover.png' -o song.flac plain.wav");
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto flac = runRender ({ "song.flac", "--no-picture", "--json", "--format", "flac" }, scratch.folder);
    ASSERT_EQ (flac.exitCode, 0) << flac.output;
    EXPECT_EQ (metadataOf (jsonOf (flac)), juce::StringArray ({ "VORBIS_COMMENT", "PICTURE" }));
    const auto tags = scratch.shell ("exec metaflac --export-tags-to=- song-umbra.flac");
    // Every tag as it was, but the ReplayGain that described the input.
    EXPECT_EQ (lines (tags), juce::StringArray ({ "TITLE=Song", "ARTIST=Singer", "ARTIST=Guest", "ALBUM=Record", "DATE=2024", "TRACKNUMBER=3",
                                                  "ISRC=XXA012400001" }))
        << tags.output;
    const auto picture = scratch.shell ("exec metaflac --export-picture-to=front.png song-umbra.flac");
    ASSERT_EQ (picture.exitCode, 0) << picture.output;
    EXPECT_TRUE (sameBytes (scratch.file ("front.png"), scratch.file ("cover.png")));

    // As WAV: the fields LIST-INFO has, as ffprobe reads them; it says what
    // it could not keep.
    const auto wav = runRender ({ "song.flac", "--no-picture" }, scratch.folder);
    ASSERT_EQ (wav.exitCode, 0) << wav.output;
    EXPECT_TRUE (wav.output.contains ("ISRC")) << wav.output;
    EXPECT_TRUE (wav.output.contains ("its pictures are not kept")) << wav.output;
    const auto probe = scratch.shell ("exec ffprobe -v error -show_entries format_tags -of json song-umbra.wav");
    ASSERT_EQ (probe.exitCode, 0) << probe.output;
    const auto found = juce::JSON::parse (probe.output)["format"]["tags"];
    EXPECT_EQ (found["title"].toString(), "Song");
    EXPECT_EQ (found["artist"].toString(), "Singer; Guest");
    EXPECT_EQ (found["album"].toString(), "Record");
    EXPECT_EQ (found["date"].toString(), "2024");
    EXPECT_EQ (found["track"].toString(), "3");
}

namespace
{
    struct DamageCase
    {
        const char* name;
        std::function<juce::MemoryBlock (const Bwf&)> make;
        const char* warning;  // what the warning says of it
        const char* missing;  // the chunk the output lacks
    };

    Bwf with (Bwf bwf, const std::string& id, const std::string& kind, const std::function<void (juce::MemoryBlock&)>& change)
    {
        for (auto& chunk : bwf.chunks)
            if (chunk.id == id && (kind.empty() || chunk.listKind() == kind))
                change (chunk.body);
        return bwf;
    }
}

TEST (RenderMetadata, ADamagedChunkIsLeftOutWithAWarningAndTheRestIsKept)
{
    const DamageCase cases[] = {
        { "bext shorter than its fixed part", [] (const Bwf& b) { return wavOf (with (b, "bext", "", [] (auto& body) { body.setSize (300); }).chunks); },
          "its bext chunk is damaged", "bext" },
        { "cue that counts more points than it holds",
          [] (const Bwf& b) { return wavOf (with (b, "cue ", "", [] (auto& body) { body[0] = 9; }).chunks); }, "its cue chunk is damaged", "cue " },
        { "LIST-INFO with an entry running past its end",
          [] (const Bwf& b) { return wavOf (with (b, "LIST", "INFO", [] (auto& body) { body[8] = 100; }).chunks); }, "its LIST-INFO chunk is damaged",
          "LIST(INFO)" },
        { "iXML that is no XML", [] (const Bwf& b) { return wavOf (with (b, "iXML", "", [] (auto& body) { body.setSize (40); }).chunks); },
          "its iXML chunk is damaged", "iXML" },
        { "the last chunk cut short by the end of the file",
          [] (const Bwf& b) {
              auto bytes = wavOf (b.chunks);
              bytes.setSize (bytes.getSize() - 10);
              return bytes;
          },
          "its LIST-INFO chunk is cut short", "LIST(INFO)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        const auto bwf = broadcastWav();
        const auto input = c.make (bwf);
        ASSERT_TRUE (scratch.file ("take.wav").replaceWithData (input.getData(), input.getSize()));
        const auto run = runRender ({ "take.wav", "--no-picture" }, scratch.folder);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("zevo-render: warning: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.warning)) << run.output;
        const auto layout = layoutOf (chunksOf (scratch.file ("take-umbra.wav")));
        EXPECT_EQ (layout.find (c.missing), std::string::npos) << layout;
        // Everything else is there.
        const std::string all[] = { "bext", "iXML", "cue ", "LIST(adtl)", "LIST(INFO)" };
        for (const auto& chunk : all)
            if (chunk != c.missing)
                EXPECT_NE (layout.find (chunk), std::string::npos) << chunk << " in " << layout;
    }
}

TEST (RenderMetadata, ADamagedTagIsLeftOutWithAWarningAndTheAudioStillRenders)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("plain.wav"), generate (2, rate, 1.0, music), rate, 24);
    const auto made = scratch.shell ("exec flac -s -T TITLE=Song -T ARTIST=Singer -o song.flac plain.wav");
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto good = bytesOf (scratch.file ("song.flac"));
    const auto at = textOf (good).find ("TITLE=Song");
    ASSERT_NE (at, std::string::npos);

    struct Case
    {
        const char* name;
        size_t offset;
        char value;
        const char* warning;
        juce::StringArray kept;
    };
    const Case cases[] = {
        { "a tag without its '='", at + 5, ' ', "a tag that is not FIELD=value", { "ARTIST=Singer" } },
        { "a tag whose length runs past its block", at - 2, 0x7f, "its tags (VORBIS_COMMENT) are damaged", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = good;
        damaged[c.offset] = c.value;
        ASSERT_TRUE (scratch.file ("damaged.flac").replaceWithData (damaged.getData(), damaged.getSize()));
        const auto run = runRender ({ "damaged.flac", "--no-picture", "--format", "flac" }, scratch.folder);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("zevo-render: warning: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.warning)) << run.output;
        const auto tags = scratch.shell ("exec metaflac --export-tags-to=- damaged-umbra.flac");
        EXPECT_EQ (lines (tags), c.kept) << tags.output;
    }
}
