#pragma once

// The bytes of a WAV file around its audio, as zevo-render writes it: the
// RIFF header; a JUNK chunk holding room in reserve; the format chunk; the
// metadata chunks; the data chunk's header. That is the framework's own
// layout, so a file without metadata is the bytes its writer gave.
//
// Where the file passes what a RIFF size can say (4 GiB), it becomes RF64
// (EBU Tech 3306) in place: "RF64" for "RIFF", the JUNK chunk's room goes to
// the ds64 chunk with the 64-bit sizes and to a WAVE_FORMAT_EXTENSIBLE
// format chunk, and the 32-bit sizes say 0xFFFFFFFF. The header is the same
// length either way, so it is written first with no audio and again, with
// the real sizes, when the audio is in.
#include "metadata/Metadata.h"

#include <vector>

namespace render
{
    struct WavShape
    {
        int channels = 2;
        double sampleRate = 48000.0;
        int bits = 24;  // 16 or 24: integer; 32: float
    };

    struct WavHeader
    {
        // Each chunk (and the RIFF header first) on its own, in order, as a
        // FLAC keeps them in its APPLICATION "riff" blocks.
        std::vector<juce::MemoryBlock> pieces;
        bool rf64 = false;

        juce::MemoryBlock joined() const;
    };

    // The header for frames of audio. A WAV becomes RF64 when its RIFF size
    // passes riffSizeLimit().
    WavHeader wavHeader (const WavShape& shape, const std::vector<RiffChunk>& chunks, juce::uint64 frames);

    // After the audio: the pad byte that keeps chunks at even offsets, or none.
    inline juce::uint64 padAfterAudio (const WavShape& shape, juce::uint64 frames)
    {
        return (frames * (juce::uint64) shape.channels * (juce::uint64) (shape.bits / 8)) & 1;
    }

    // 0xFFFFFFFF, the largest RIFF size; ZEVO_RENDER_RIFF_SIZE_LIMIT=BYTES
    // sets a smaller one, so that the tests see RF64 without writing 4 GiB.
    juce::uint64 riffSizeLimit();
}
