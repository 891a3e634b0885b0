#pragma once

// Where a WAV (RIFF or RF64) or AIFF (or AIFF-C) file keeps its samples, how
// they are stored and how many there are, read from the chunks themselves and
// checked against the bytes that are there. Decoders fill whatever a file
// lacks with zeros, or stop early, and do not say so; comparing the header
// with the file is how a cut-off file is told from a whole one, and a header
// a recorder never finished from an empty file.
#include "InputFile.h"

#include <vector>

namespace render
{
    struct SoundData
    {
        juce::String format;  // "WAV file" or "AIFF file", as summaries give it
        int channels = 0;
        double sampleRate = 0.0;
        int bitsPerSample = 0;   // the bits that carry the signal, as the header gives them
        int bytesPerFrame = 0;   // one sample of every channel
        juce::int64 offset = 0;  // the first byte of the first sample
        juce::int64 frames = 0;  // what is read
        juce::String warning;    // something the user should know, or empty

        // A recorder writes a WAV's sizes when it stops; one stopped abruptly
        // leaves the placeholders it started with (0 or 0xFFFFFFFF, or 0 in an
        // RF64's ds64 chunk). The decoder reads such fields as the sizes of
        // what the file holds: little-endian, 4 or 8 bytes.
        struct Field
        {
            juce::int64 position;
            int bytes;
            juce::uint64 value;
        };
        std::vector<Field> readAs;
    };

    // Each throws UserError naming the file when it is not of its kind, its
    // header cannot be used, its samples are stored in a way that is not read
    // here, or its header announces more audio than the file holds.
    SoundData findWavSoundData (InputFile& file);
    SoundData findAiffSoundData (InputFile& file);
}
