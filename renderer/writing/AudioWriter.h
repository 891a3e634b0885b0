#pragma once

// The rendered audio as an output file, written a stretch at a time into a
// stream that can seek (the sizes and checksums in a header are known only
// at the end): WAV (WavWriter.h) or FLAC (FlacWriter.h), with the metadata
// planned for it.
#include "metadata/OutputMetadata.h"
#include "writing/OutputFormat.h"
#include "writing/SampleQuantiser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace render
{
    class AudioWriter
    {
    public:
        virtual ~AudioWriter() = default;

        // Throws std::runtime_error when writing fails (a full disk).
        virtual void write (const juce::AudioBuffer<float>& audio, int start, int count) = 0;

        // Completes the file. chunks are the metadata's chunks as they end
        // up, each the size it was planned with (a bext's loudness figures
        // are only known now). Throws std::runtime_error on failure.
        virtual void finish (const std::vector<RiffChunk>& chunks) = 0;

        // Whether the WAV, or the WAV a FLAC keeps the chunks of, is RF64.
        virtual bool rf64() const = 0;
    };

    // Throws UserError when the format cannot hold audio of this rate or
    // these channels, std::runtime_error when the stream cannot be written.
    std::unique_ptr<AudioWriter> makeAudioWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file,
                                                  const OutputFormat& format, double sampleRate, int channels, juce::int64 frames,
                                                  const OutputMetadata& metadata, const SampleQuantiser& quantiser);

    [[noreturn]] void writingFailed (const juce::File& file);
}
