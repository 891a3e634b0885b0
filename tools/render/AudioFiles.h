#pragma once

// Reading the input and writing the results. Results go to a hidden
// temporary file beside their destination and are renamed into place only
// when everything has succeeded, so a failed render never leaves half a file.
#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
    struct InputAudio
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        juce::String formatName;
        int bitsPerSample = 0;
    };

    // WAV, AIFF or FLAC, mono or stereo. Throws UserError when the file is
    // missing, unreadable or has another channel count.
    InputAudio readAudioFile (const juce::File& file);

    // One result file on its way to its destination. Creating it checks that
    // the destination can be written (throws UserError otherwise), before any
    // audio is rendered. The temporary file is removed unless commit() ran,
    // also when the program is interrupted.
    class PendingFile
    {
    public:
        explicit PendingFile (const juce::File& destination);
        ~PendingFile();
        PendingFile (const PendingFile&) = delete;
        PendingFile& operator= (const PendingFile&) = delete;

        const juce::File& destination() const noexcept { return target; }
        juce::File temporary() const { return temp.getFile(); }

        // Moves the finished temporary file into place; throws on failure.
        void commit();

    private:
        juce::File target;
        juce::TemporaryFile temp;
        int signalSlot = -1;  // its place in the list an interrupt cleans up
    };

    // 24-bit integer or 32-bit float WAV. Throws std::runtime_error on failure.
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat);
}
