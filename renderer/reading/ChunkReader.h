#pragma once

// The chunks of a RIFF or AIFF file, as both lay them out after a 12-byte
// file header: a 4-byte ID, a 4-byte size (little- or big-endian), the
// contents padded to an even length.
#include "reading/InputFile.h"

#include <optional>

namespace render
{
    struct Chunk
    {
        juce::uint32 id = 0;  // the four characters, big-endian
        juce::uint32 size = 0;
        juce::int64 body = 0;  // where its contents start

        juce::int64 next() const noexcept { return body + size + (size & 1); }
    };

    class ChunkReader
    {
    public:
        ChunkReader (InputFile& source, bool bigEndianSizes) : file (source), bigEndian (bigEndianSizes) {}

        // The chunk whose header is at position, when the file holds its header.
        std::optional<Chunk> at (juce::int64 position) const
        {
            unsigned char header[8];
            if (position < 0 || file.read (position, header, 8) != 8)
                return std::nullopt;
            Chunk chunk;
            chunk.id = juce::ByteOrder::bigEndianInt (header);
            chunk.size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
            chunk.body = position + 8;
            return chunk;
        }

        // From position to the end of the file lie nothing but whole chunks
        // with IDs of printable characters, at least one of them: what
        // follows the data of a finished file, never what audio looks like.
        bool onlyChunksFrom (juce::int64 position) const
        {
            const auto size = file.size();
            int count = 0;
            for (; position + 8 <= size && count < 100000; ++count)
            {
                const auto chunk = at (position);
                if (! chunk.has_value() || ! printable (chunk->id) || chunk->body + chunk->size > size)
                    return false;
                position = chunk->next();
            }
            return count > 0 && position >= size && position <= size + 1;
        }

        juce::uint16 read16 (juce::int64 position) const { return (juce::uint16) readBytes (position, 2); }
        juce::uint32 read32 (juce::int64 position) const { return (juce::uint32) readBytes (position, 4); }
        juce::uint64 read64 (juce::int64 position) const { return readBytes (position, 8); }

    private:
        static bool printable (juce::uint32 id)
        {
            for (int shift = 0; shift < 32; shift += 8)
                if (const auto c = (id >> shift) & 0xff; c < 0x20 || c > 0x7e)
                    return false;
            return true;
        }

        // Unsigned, in the file's byte order; 0 where the file ends.
        juce::uint64 readBytes (juce::int64 position, int count) const
        {
            unsigned char bytes[8] {};
            file.read (position, bytes, count);
            juce::uint64 value = 0;
            for (int i = 0; i < count; ++i)
                value |= (juce::uint64) bytes[bigEndian ? count - 1 - i : i] << (8 * i);
            return value;
        }

        InputFile& file;
        bool bigEndian;
    };
}
