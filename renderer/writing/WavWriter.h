#pragma once

// The rendered audio as a WAV file, written a stretch at a time.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
    class WavWriter
    {
    public:
        // 24-bit integer or 32-bit float, into the stream (which must seek,
        // for the header's sizes at the end), named in messages as file.
        // Throws std::runtime_error when the format refuses the rate or
        // channels.
        WavWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file, double sampleRate, int channels, bool asFloat);

        // Throws std::runtime_error when writing fails (a full disk).
        void write (const juce::AudioBuffer<float>& audio, int start, int count);

        // Completes the header; throws std::runtime_error on failure.
        void finish();

    private:
        juce::File file;
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };
}
