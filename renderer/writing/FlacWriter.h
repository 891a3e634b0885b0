#pragma once

// A FLAC output, 16- or 24-bit, through libFLAC's encoder (its default
// compression, with the MD5 sum of the audio in its header, a seek table and
// room to add tags later), carrying its tags, its pictures, and the chunks a
// WAV would carry in APPLICATION "riff" blocks, laid out as the WAV of the
// same audio (WavLayout.h) so that flac -d --keep-foreign-metadata writes
// that WAV.
#include "writing/AudioWriter.h"
#include "writing/WavLayout.h"

namespace render
{
    // Throws UserError when FLAC cannot hold audio at this rate.
    std::unique_ptr<AudioWriter> makeFlacWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file, const WavShape& shape,
                                                 juce::int64 frames, const OutputMetadata& metadata, const SampleQuantiser& quantiser);
}
