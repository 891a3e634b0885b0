#pragma once

// Where a WAV or AIFF file keeps its samples and how many its header
// announces, read from the chunks themselves. The framework's readers fill
// whatever the file lacks with zeros and do not say so; comparing the header
// with the bytes actually there is how a cut-off file is told from a whole one.
#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
    struct SoundData
    {
        int bytesPerFrame = 0;            // one sample of every channel
        juce::int64 offset = 0;           // the first byte of the first sample
        juce::int64 announcedFrames = 0;  // what the header says
        juce::int64 availableFrames = 0;  // what the file holds from offset on

        // A recorder writes the WAV's sizes when it stops; one stopped
        // abruptly leaves the placeholders it started with (0 or 0xFFFFFFFF).
        // Where those fields are, to read the file as if they had been written.
        bool lengthNeverWritten = false;
        juce::int64 riffSizeField = -1;  // its position, when it is a placeholder
        juce::int64 dataSizeField = -1;  // its position, when it is a placeholder
    };

    // None when the file is neither a RIFF/RF64 WAV nor an AIFF/AIFC, or its
    // format or sample chunk cannot be found.
    std::optional<SoundData> findSoundData (const juce::File& file);

    // The file with the placeholder sizes replaced by the sizes of what it
    // holds, for the framework's reader, which takes the header at its word.
    std::unique_ptr<juce::InputStream> readAsFinalised (const juce::File& file, const SoundData& data);
}
