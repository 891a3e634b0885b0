// The AIFF container and AIFF-C: the common chunk, the sound data chunk, and
// the compression types that are plain samples.
#include "metadata/RiffChunks.h"
#include "reading/ChunkReader.h"
#include "Failure.h"
#include "reading/SoundData.h"

#include <cmath>
#include <optional>

namespace render
{
    namespace
    {
        // The common chunk's sample rate: an 80-bit IEEE extended number.
        double extendedToDouble (const unsigned char bytes[10])
        {
            const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
            juce::uint64 mantissa = 0;
            for (int i = 2; i < 10; ++i)
                mantissa = (mantissa << 8) | bytes[i];
            if (exponent == 0 && mantissa == 0)
                return 0.0;
            const auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
            return (bytes[0] & 0x80) != 0 ? -value : value;
        }

        // How an AIFF-C compression type that stores plain samples stores
        // each one, with the bits that carry the signal. None for the others.
        struct Storage
        {
            SoundData::Encoding encoding;
            int bytes;
            int bits;
            bool bigEndian;
        };

        std::optional<Storage> storageOf (juce::uint32 compression, int bits)
        {
            using Encoding = SoundData::Encoding;
            const auto is = [&] (const char* a, const char* b) { return compression == fourCC (a) || compression == fourCC (b); };
            if (is ("NONE", "twos") || is ("sowt", "sowt"))
            {
                if (bits < 1 || bits > 32)
                    return std::nullopt;
                return Storage { Encoding::signedInteger, (bits + 7) / 8, bits, ! is ("sowt", "sowt") };
            }
            if (is ("fl32", "FL32"))
                return Storage { Encoding::floatingPoint, 4, 32, true };
            if (is ("fl64", "FL64"))
                return Storage { Encoding::floatingPoint, 8, 64, true };
            if (is ("ulaw", "ULAW"))
                return Storage { Encoding::muLaw, 1, 8, true };
            if (is ("alaw", "ALAW"))
                return Storage { Encoding::aLaw, 1, 8, true };
            return std::nullopt;
        }
    }

    SoundData findAiffSoundData (InputFile& file)
    {
        const ChunkReader chunks (file, true);
        const auto form = chunks.read32 (8);
        const auto compressed = form == fourCC ("AIFC");

        std::optional<Chunk> common;
        juce::int64 soundStart = -1, soundBytes = 0;
        for (auto position = (juce::int64) 12;;)
        {
            const auto chunk = chunks.at (position);
            if (! chunk.has_value())
                break;
            if (chunk->id == fourCC ("COMM") && chunk->size >= 18)
            {
                common = chunk;
            }
            else if (chunk->id == fourCC ("SSND") && chunk->size >= 8)
            {
                // An offset and a block size come before the samples.
                const auto offset = (juce::int64) chunks.read32 (chunk->body);
                soundStart = chunk->body + 8 + offset;
                soundBytes = (juce::int64) chunk->size - 8 - offset;
            }
            position = chunk->next();
        }
        if (! common.has_value())
            throw UserError ("cannot read " + file.name() + ": the audio in it cannot be found");

        SoundData sound;
        sound.format = "AIFF file";
        sound.channels = chunks.read16 (common->body);
        const auto announced = (juce::int64) chunks.read32 (common->body + 2);
        const auto bits = (int) chunks.read16 (common->body + 6);
        unsigned char rate[10] {};
        file.read (common->body + 8, rate, 10);
        sound.sampleRate = extendedToDouble (rate);

        auto compression = fourCC ("NONE");
        if (compressed && common->size >= 22)
            compression = chunks.read32 (common->body + 18);
        const auto storage = storageOf (compression, bits);
        if (! storage.has_value())
            throw UserError ("cannot read " + file.name() + ": its samples are stored as '" + fourCCText (compression) + "' with "
                             + juce::String (bits) + " bits; uncompressed and floating-point AIFF, A-law and mu-law are read");
        if (sound.channels < 1 || ! (sound.sampleRate > 0.0))
            throw UserError ("cannot read " + file.name() + ": its common chunk gives " + juce::String (sound.channels)
                             + " channels at " + juce::String (sound.sampleRate, 0) + " Hz");
        sound.bitsPerSample = storage->bits;
        sound.encoding = storage->encoding;
        sound.bytesPerSample = storage->bytes;
        sound.bigEndian = storage->bigEndian;

        if (announced > 0 && soundStart < 0)
            throw UserError ("cannot read " + file.name() + ": the audio in it cannot be found");
        sound.offset = juce::jmax ((juce::int64) 0, soundStart);
        const auto available = soundStart < 0 ? 0 : juce::jmax ((juce::int64) 0, juce::jmin (soundBytes, file.size() - soundStart)) / sound.bytesPerFrame();
        checkTheFileHoldsWhatItAnnounces (file, announced, available, sound.sampleRate);
        sound.frames = announced;
        return sound;
    }
}
