#include "writing/WavLayout.h"
#include "metadata/RiffChunks.h"

#include <cstdlib>

namespace render
{
    namespace
    {
        constexpr juce::uint32 unknownSize = 0xffffffffu;
        constexpr int ds64Bytes = 28, extensionBytes = 24;

        // WAVE_FORMAT_EXTENSIBLE's sub-formats: PCM and IEEE float.
        constexpr unsigned char subFormatTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

        juce::MemoryBlock chunkBytes (const char* id, const void* body, size_t size, juce::uint32 sizeField)
        {
            juce::MemoryOutputStream out;
            out.write (id, 4);
            out.writeInt ((int) sizeField);
            out.write (body, size);
            if ((size & 1) != 0)
                out.writeByte (0);
            return out.getMemoryBlock();
        }

        // Plain (WAVE_FORMAT_PCM or _IEEE_FLOAT), as the framework writes
        // it; in an RF64, WAVE_FORMAT_EXTENSIBLE, 24 bytes longer, which is
        // what the JUNK chunk of a plain file holds in reserve beside the
        // room for a ds64.
        juce::MemoryBlock formatChunk (const WavShape& shape, bool extensible)
        {
            const auto bytesPerFrame = shape.channels * shape.bits / 8;
            const auto tag = shape.bits == 32 ? 3 : 1;
            juce::MemoryOutputStream out;
            out.writeShort ((short) (juce::uint16) (extensible ? 0xfffe : tag));
            out.writeShort ((short) shape.channels);
            out.writeInt ((int) shape.sampleRate);
            out.writeInt ((int) ((double) bytesPerFrame * shape.sampleRate));
            out.writeShort ((short) bytesPerFrame);
            out.writeShort ((short) shape.bits);
            if (extensible)
            {
                out.writeShort (22);                             // the extension's size
                out.writeShort ((short) shape.bits);             // valid bits
                out.writeInt (shape.channels == 1 ? 0x4 : 0x3);  // front centre; front left and right
                out.writeShort ((short) tag);
                out.write (subFormatTail, sizeof (subFormatTail));
            }
            return chunkBytes ("fmt ", out.getData(), out.getDataSize(), (juce::uint32) out.getDataSize());
        }

        void writeLittleEndian64 (juce::MemoryOutputStream& out, juce::uint64 value)
        {
            out.writeInt64 ((juce::int64) value);
        }
    }

    juce::uint64 riffSizeLimit()
    {
        if (const auto* given = std::getenv ("ZEVO_RENDER_RIFF_SIZE_LIMIT"))
            if (const auto limit = std::strtoull (given, nullptr, 10); limit > 0 && limit < unknownSize)
                return limit;
        return unknownSize;
    }

    juce::MemoryBlock WavHeader::joined() const
    {
        juce::MemoryBlock all;
        for (const auto& piece : pieces)
            all.append (piece.getData(), piece.getSize());
        return all;
    }

    WavHeader wavHeader (const WavShape& shape, const std::vector<RiffChunk>& chunks, juce::uint64 frames)
    {
        const auto audioBytes = frames * (juce::uint64) shape.channels * (juce::uint64) (shape.bits / 8);

        std::vector<juce::MemoryBlock> middle;
        for (const auto& chunk : chunks)
            middle.push_back (chunkBytes (fourCCText (chunk.id).toRawUTF8(), chunk.body.getData(), chunk.body.getSize(),
                                          (juce::uint32) chunk.body.getSize()));

        // Its RIFF size: "WAVE", the ds64 or JUNK chunk, the extensible or
        // plain format chunk (the same length together), the other chunks
        // and the audio with its pad byte.
        juce::uint64 riffSize = 4 + (8 + ds64Bytes) + (8 + 16 + extensionBytes) + 8 + audioBytes + (audioBytes & 1);
        for (const auto& piece : middle)
            riffSize += piece.getSize();

        WavHeader header;
        header.rf64 = riffSize > riffSizeLimit();

        juce::MemoryOutputStream riff;
        riff.write (header.rf64 ? "RF64" : "RIFF", 4);
        riff.writeInt ((int) (header.rf64 ? unknownSize : (juce::uint32) riffSize));
        riff.write ("WAVE", 4);
        header.pieces.push_back (riff.getMemoryBlock());

        juce::MemoryOutputStream sizes;
        if (header.rf64)
        {
            writeLittleEndian64 (sizes, riffSize);
            writeLittleEndian64 (sizes, audioBytes);
            writeLittleEndian64 (sizes, frames);
            sizes.writeInt (0);  // no table of other chunks' sizes
        }
        else
        {
            sizes.writeRepeatedByte (0, ds64Bytes + extensionBytes);
        }
        header.pieces.push_back (chunkBytes (header.rf64 ? "ds64" : "JUNK", sizes.getData(), sizes.getDataSize(), (juce::uint32) sizes.getDataSize()));
        header.pieces.push_back (formatChunk (shape, header.rf64));

        for (auto& piece : middle)
            header.pieces.push_back (std::move (piece));

        juce::MemoryOutputStream data;
        data.write ("data", 4);
        data.writeInt ((int) (header.rf64 ? unknownSize : (juce::uint32) audioBytes));
        header.pieces.push_back (data.getMemoryBlock());
        return header;
    }
}
