#pragma once

// The chunks of the WAV files the render tests make and read, byte for byte:
// to build inputs that carry metadata (or damaged metadata), and to look at
// what an output carries.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rendertest
{
    struct RiffPiece
    {
        std::string id;  // the four characters
        juce::MemoryBlock body;

        // For a LIST: the kind it lists ("INFO", "adtl").
        std::string listKind() const { return id == "LIST" && body.getSize() >= 4 ? std::string (static_cast<const char*> (body.getData()), 4) : std::string(); }
    };

    inline juce::uint32 littleEndian32 (const juce::MemoryBlock& bytes, size_t at)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
    }

    inline juce::MemoryBlock littleEndianBytes (juce::uint64 value, int size)
    {
        juce::MemoryBlock bytes ((size_t) size);
        for (int i = 0; i < size; ++i)
            bytes[(size_t) i] = (char) ((value >> (8 * i)) & 0xff);
        return bytes;
    }

    // The chunks after the 12-byte file header, in order; an RF64's data
    // chunk takes its size from the ds64 chunk.
    inline std::vector<RiffPiece> chunksOf (const juce::MemoryBlock& file)
    {
        std::vector<RiffPiece> chunks;
        const auto* bytes = static_cast<const char*> (file.getData());
        const auto rf64 = file.getSize() >= 4 && std::memcmp (bytes, "RF64", 4) == 0;
        juce::uint64 rf64DataSize = 0;
        for (size_t at = 12; at + 8 <= file.getSize();)
        {
            RiffPiece chunk { std::string (bytes + at, 4), {} };
            juce::uint64 size = littleEndian32 (file, at + 4);
            if (rf64 && chunk.id == "data" && size == 0xffffffffu)
                size = rf64DataSize;
            size = std::min<juce::uint64> (size, file.getSize() - at - 8);
            chunk.body = juce::MemoryBlock (bytes + at + 8, (size_t) size);
            if (chunk.id == "ds64" && size >= 16)
                rf64DataSize = (juce::uint64) littleEndian32 (chunk.body, 8) | ((juce::uint64) littleEndian32 (chunk.body, 12) << 32);
            chunks.push_back (std::move (chunk));
            at += 8 + size + (size & 1);
        }
        return chunks;
    }

    inline std::vector<RiffPiece> chunksOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return chunksOf (bytes);
    }

    // "JUNK fmt  bext ... data LIST(INFO)": the chunks' IDs, and what each LIST lists.
    inline std::string layoutOf (const std::vector<RiffPiece>& chunks)
    {
        std::string layout;
        for (const auto& chunk : chunks)
            layout += (layout.empty() ? "" : " ") + chunk.id + (chunk.id == "LIST" ? "(" + chunk.listKind() + ")" : "");
        return layout;
    }

    // The first chunk with this ID (and for a LIST, of this kind); empty if none.
    inline juce::MemoryBlock bodyOf (const std::vector<RiffPiece>& chunks, const std::string& id, const std::string& listKind = {})
    {
        for (const auto& chunk : chunks)
            if (chunk.id == id && (listKind.empty() || chunk.listKind() == listKind))
                return chunk.body;
        return {};
    }

    // A whole WAV of these chunks, RIFF size and pad bytes included.
    inline juce::MemoryBlock wavOf (const std::vector<RiffPiece>& chunks)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (0);
        out.write ("WAVE", 4);
        for (const auto& chunk : chunks)
        {
            out.write (chunk.id.data(), 4);
            out.writeInt ((int) chunk.body.getSize());
            out << chunk.body;
            if ((chunk.body.getSize() & 1) != 0)
                out.writeByte (0);
        }
        auto bytes = out.getMemoryBlock();
        const auto riffSize = littleEndianBytes (bytes.getSize() - 8, 4);
        bytes.copyFrom (riffSize.getData(), 4, 4);
        return bytes;
    }

    // A LIST chunk's contents: its kind, then its entries.
    inline juce::MemoryBlock listOf (const char* kind, const std::vector<RiffPiece>& entries)
    {
        juce::MemoryOutputStream out;
        out.write (kind, 4);
        for (const auto& entry : entries)
        {
            out.write (entry.id.data(), 4);
            out.writeInt ((int) entry.body.getSize());
            out << entry.body;
            if ((entry.body.getSize() & 1) != 0)
                out.writeByte (0);
        }
        return out.getMemoryBlock();
    }

    // A NUL-terminated text, as LIST entries hold them.
    inline juce::MemoryBlock textOf (const std::string& text)
    {
        return juce::MemoryBlock (text.c_str(), text.size() + 1);
    }
}
