#pragma once

// The audio a render reads, one stretch after another, so that no more of it
// is in memory than the stretch at hand. Files are read by what they hold,
// whatever their names say, each container by a reader of its own that
// checks the file against its header: a file that ends before its header
// says, whose data breaks off, whose header contradicts its audio, or that
// changes while it is read is refused with the reason, never padded with
// silence or made of what is not audio.
#include "metadata/Metadata.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace render
{
    class AudioInput
    {
    public:
        virtual ~AudioInput() = default;

        int channels() const noexcept { return channelCount; }
        double sampleRate() const noexcept { return rate; }
        juce::int64 length() const noexcept { return frames; }  // in samples per channel
        const juce::String& formatName() const noexcept { return format; }
        int bitsPerSample() const noexcept { return bits; }

        // Something the user should know although the file could be read,
        // such as a header that was never finalised; empty otherwise.
        const juce::String& warning() const noexcept { return note; }

        // What the file says besides its audio, as far as it is whole.
        const Metadata& metadata() const noexcept { return tags; }

        // Reads the next count samples of every channel into the start of
        // destination. Throws UserError, naming the file, when its data
        // breaks off or cannot be decoded, or, once the last samples are
        // read, when the file has changed since it was opened.
        virtual void readNext (juce::AudioBuffer<float>& destination, int count) = 0;

    protected:
        int channelCount = 0;
        double rate = 0.0;
        juce::int64 frames = 0;
        juce::String format;
        int bits = 0;
        juce::String note;
        Metadata tags;
    };

    // WAV (RIFF or RF64), AIFF (or AIFF-C) or FLAC, mono or stereo. Throws
    // UserError when the file is missing, unreadable, not a file, damaged,
    // empty or has another channel count.
    std::unique_ptr<AudioInput> openAudioFile (const juce::File& file);

    // Audio already in memory, such as the built-in programme.
    std::unique_ptr<AudioInput> audioInMemory (juce::AudioBuffer<float> audio, double sampleRate);
}
