// The WAV container, RIFF and RF64: its format chunk, its data chunk, and
// the sizes a recorder writes only when it stops.
#include "metadata/RiffChunks.h"
#include "reading/ChunkReader.h"
#include "Failure.h"
#include "reading/SoundData.h"

#include <cstring>
#include <optional>
#include <utility>

namespace render
{
    namespace
    {
        constexpr juce::uint32 placeholder = 0xffffffffu;

        // WAVE_FORMAT_EXTENSIBLE's sub-formats share these last 14 bytes;
        // their first two give the format tag of the plain chunk.
        constexpr unsigned char subFormatTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

        enum Tag : juce::uint16
        {
            pcm = 1,
            ieeeFloat = 3,
            aLaw = 6,
            muLaw = 7,
            extensible = 0xfffe
        };

        struct Format
        {
            juce::uint16 tag = 0;  // that of the samples, inside WAVE_FORMAT_EXTENSIBLE too
            int channels = 0;
            double rate = 0.0;
            int containerBits = 0;  // what each sample takes
            int signalBits = 0;     // what carries the signal
        };

        Format readFormat (const ChunkReader& chunks, const Chunk& chunk, InputFile& file)
        {
            if (chunk.size < 16)
                throw UserError ("cannot read " + file.name() + ": its format chunk is too short");
            Format format;
            format.tag = chunks.read16 (chunk.body);
            format.channels = chunks.read16 (chunk.body + 2);
            format.rate = (double) chunks.read32 (chunk.body + 4);
            format.containerBits = chunks.read16 (chunk.body + 14);
            format.signalBits = format.containerBits;
            if (format.tag == extensible)
            {
                unsigned char guid[16] {};
                if (chunk.size < 40 || file.read (chunk.body + 24, guid, 16) != 16 || std::memcmp (guid + 2, subFormatTail, 14) != 0)
                    throw UserError ("cannot read " + file.name() + ": its samples are in a format that is not read here");
                format.tag = (juce::uint16) (guid[0] | (guid[1] << 8));
                // wValidBitsPerSample: 20 bits in 24, say, as recorders write them.
                if (const auto valid = (int) chunks.read16 (chunk.body + 18); valid > 0 && valid <= format.containerBits)
                    format.signalBits = valid;
            }
            return format;
        }

        // How the samples are stored, or none for what is not read here.
        std::optional<std::pair<SoundData::Encoding, int>> storageOf (const Format& format)
        {
            using Encoding = SoundData::Encoding;
            const auto bits = format.containerBits;
            switch (format.tag)
            {
                case pcm:
                    if (bits >= 1 && bits <= 8)
                        return std::pair (Encoding::unsignedInteger, 1);
                    if (bits > 8 && bits <= 32)
                        return std::pair (Encoding::signedInteger, (bits + 7) / 8);
                    return std::nullopt;
                case ieeeFloat:
                    if (bits == 32 || bits == 64)
                        return std::pair (Encoding::floatingPoint, bits / 8);
                    return std::nullopt;
                case aLaw:
                case muLaw:
                    if (bits == 8)
                        return std::pair (format.tag == aLaw ? Encoding::aLaw : Encoding::muLaw, 1);
                    return std::nullopt;
                default:
                    return std::nullopt;
            }
        }

        // A chunk of a kind the output keeps, read whole, or left out with
        // the reason: cut short, or larger than metadata ever is.
        void keepChunkOf (InputFile& file, const Chunk& chunk, Metadata& metadata)
        {
            unsigned char kind[4] {};
            file.read (chunk.body, kind, 4);
            const auto name = keptChunkName (chunk.id, kind, chunk.size);
            if (! name.has_value())
                return;
            const auto source = file.name();
            if ((juce::int64) chunk.size > largestKeptChunk)
            {
                metadata.leftOut.add (source + ": its " + *name + " chunk is " + juce::String ((juce::int64) chunk.size)
                                      + " bytes, more than metadata ever is, and is left out");
                return;
            }
            RiffChunk kept { *name, chunk.id, juce::MemoryBlock (chunk.size) };
            if (chunk.body + chunk.size > file.size()
                || file.read (chunk.body, kept.body.getData(), (int) chunk.size) != (int) chunk.size)
            {
                metadata.leftOut.add (source + ": its " + *name + " chunk is cut short by the end of the file and is left out");
                return;
            }
            keepChunk (metadata, std::move (kept), source);
        }

        juce::String encodingNotRead (const Format& format)
        {
            return "its samples are stored as format 0x" + juce::String::toHexString ((int) format.tag).paddedLeft ('0', 4)
                   + " with " + juce::String (format.containerBits)
                   + " bits; PCM, floating point (32 or 64 bits), A-law and mu-law are read";
        }
    }

    SoundData findWavSoundData (InputFile& file)
    {
        const ChunkReader chunks (file, false);
        const auto kind = chunks.at (0);
        const auto rf64 = kind.has_value() && kind->id == fourCC ("RF64");
        const auto riffSize = kind.has_value() ? kind->size : 0;

        std::optional<Format> format;
        std::optional<Chunk> data;
        juce::int64 ds64 = -1;  // where the ds64 chunk's contents are
        bool lengthNeverWritten = false;
        Metadata metadata;
        // Every chunk, those after the audio too (where many writers put
        // LIST-INFO and cue points), up to a number no real file reaches.
        auto position = (juce::int64) 12;
        for (int count = 0; count < 100000; ++count)
        {
            const auto chunk = chunks.at (position);
            if (! chunk.has_value())
                break;
            position = chunk->next();
            if (rf64 && chunk->id == fourCC ("ds64") && chunk->size >= 24)
            {
                ds64 = chunk->body;
            }
            else if (chunk->id == fourCC ("fmt ") && ! format.has_value())
            {
                format = readFormat (chunks, *chunk, file);
            }
            else if (chunk->id == fourCC ("data") && ! data.has_value())
            {
                data = chunk;
                // A size never written: past it lies nothing but audio,
                // unless what follows an empty data chunk is more chunks.
                const auto sizeZero = rf64 ? ds64 >= 0 && chunks.read64 (ds64 + 8) == 0 : chunk->size == 0;
                lengthNeverWritten = (! rf64 && chunk->size == placeholder) || (sizeZero && ! chunks.onlyChunksFrom (chunk->body));
                if (lengthNeverWritten)
                    break;
                // An RF64's data chunk gives its size in the ds64 chunk.
                if (rf64 && chunk->size == placeholder && ds64 >= 0)
                {
                    const auto bytes = (juce::int64) chunks.read64 (ds64 + 8);
                    position = chunk->body + bytes + (bytes & 1);
                }
            }
            else
            {
                keepChunkOf (file, *chunk, metadata);
            }
        }
        if (! format.has_value() || ! data.has_value())
            throw UserError ("cannot read " + file.name() + ": the audio in it cannot be found");

        const auto storage = storageOf (*format);
        if (! storage.has_value())
            throw UserError ("cannot read " + file.name() + ": " + encodingNotRead (*format));
        if (format->channels < 1 || format->rate <= 0.0)
            throw UserError ("cannot read " + file.name() + ": its format chunk gives " + juce::String (format->channels)
                             + " channels at " + juce::String (format->rate, 0) + " Hz");

        SoundData sound;
        sound.format = "WAV file";
        sound.channels = format->channels;
        sound.sampleRate = format->rate;
        sound.bitsPerSample = format->signalBits;
        sound.encoding = storage->first;
        sound.bytesPerSample = storage->second;
        sound.offset = data->body;
        sound.metadata = std::move (metadata);
        const auto available = juce::jmax ((juce::int64) 0, file.size() - sound.offset) / sound.bytesPerFrame();

        if (lengthNeverWritten)
        {
            sound.frames = available;
            sound.warning = "its header gives no length, as a recorder stopped abruptly leaves it; read to the end of the file ("
                            + secondsOf (available, sound.sampleRate) + ")";
            return sound;
        }

        const auto announcedBytes = rf64 && data->size == placeholder && ds64 >= 0 ? (juce::int64) chunks.read64 (ds64 + 8)
                                                                                   : (juce::int64) data->size;
        const auto announced = announcedBytes / sound.bytesPerFrame();
        checkTheFileHoldsWhatItAnnounces (file, announced, available, sound.sampleRate);
        sound.frames = announced;

        if (! rf64 && (riffSize == 0 || riffSize == placeholder))
        {
            sound.warning = "its RIFF size was never written, as a recorder stopped abruptly leaves it; read to the end of its audio ("
                            + secondsOf (announced, sound.sampleRate) + ")";
        }
        return sound;
    }
}
