#include "AudioInput.h"
#include "Failure.h"
#include "FlacInput.h"
#include "SoundData.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
    namespace
    {
        // Anything the framework reads, from its own reader. WAV and AIFF
        // are checked against their headers first, which the reader trusts.
        class FrameworkInput final : public AudioInput
        {
        public:
            FrameworkInput (const juce::File& source, std::unique_ptr<juce::AudioFormatReader> opened, const juce::String& warning)
                : file (source), reader (std::move (opened))
            {
                channelCount = (int) reader->numChannels;
                rate = reader->sampleRate;
                frames = reader->lengthInSamples;
                format = reader->getFormatName();
                bits = (int) reader->bitsPerSample;
                note = warning;
            }

            void readNext (juce::AudioBuffer<float>& destination, int count) override
            {
                if (! reader->read (&destination, 0, count, position, true, true))
                    throw UserError ("cannot read the audio in " + file.getFullPathName());
                position += count;
            }

        private:
            juce::File file;
            std::unique_ptr<juce::AudioFormatReader> reader;
            juce::int64 position = 0;
        };

        // A WAV or AIFF whose header matches what the file holds, or a WAV
        // whose length was never written, read to the end of the file as sox
        // and ffmpeg read it.
        std::unique_ptr<AudioInput> openWavOrAiff (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader)
        {
            const auto data = findSoundData (file);
            if (! data.has_value())
                throw UserError ("cannot read " + file.getFullPathName() + ": the audio in it cannot be found");

            const auto rate = reader->sampleRate;
            juce::String warning;
            if (data->lengthNeverWritten)
            {
                reader.reset (juce::WavAudioFormat().createReaderFor (readAsFinalised (file, *data).release(), true));
                if (reader == nullptr)
                    throw UserError ("cannot read " + file.getFullPathName() + ": not a WAV file that can be decoded");
                // The framework keeps a WAV's data size in 32 bits.
                reader->lengthInSamples = data->availableFrames;
                warning = "its header gives no length, as a recorder stopped abruptly leaves it; read to the end of the file ("
                          + secondsOf (data->availableFrames, rate) + ")";
            }
            else if (data->availableFrames < data->announcedFrames)
            {
                throw UserError (file.getFullPathName() + " ends early: its header announces " + secondsOf (data->announcedFrames, rate)
                                 + " of audio, the file holds " + secondsOf (data->availableFrames, rate)
                                 + " (cut short, as by an interrupted copy, or damaged)");
            }
            return std::make_unique<FrameworkInput> (file, std::move (reader), warning);
        }

        class MemoryInput final : public AudioInput
        {
        public:
            MemoryInput (juce::AudioBuffer<float> samples, double sampleRate) : audio (std::move (samples))
            {
                channelCount = audio.getNumChannels();
                rate = sampleRate;
                frames = audio.getNumSamples();
            }

            void readNext (juce::AudioBuffer<float>& destination, int count) override
            {
                for (int c = 0; c < channelCount; ++c)
                    destination.copyFrom (c, 0, audio, c, (int) position, count);
                position += count;
            }

        private:
            juce::AudioBuffer<float> audio;
            juce::int64 position = 0;
        };
    }

    std::unique_ptr<AudioInput> openAudioFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            throw UserError ("input file not found: " + file.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            // A WAV whose sizes were never written has a header the
            // framework does not accept at all.
            if (const auto data = findSoundData (file); data.has_value() && data->lengthNeverWritten)
                reader.reset (juce::WavAudioFormat().createReaderFor (readAsFinalised (file, *data).release(), true));
            if (reader == nullptr)
                throw UserError ("cannot read " + file.getFullPathName()
                                 + ": not a WAV, AIFF or FLAC file that can be decoded");
        }

        const auto channels = (int) reader->numChannels;
        if (channels < 1 || channels > 2)
            throw UserError (file.getFullPathName() + " has " + juce::String (channels)
                             + " channels; only mono and stereo files can be rendered");

        const auto formatName = reader->getFormatName();
        std::unique_ptr<AudioInput> input;
        if (formatName == juce::FlacAudioFormat().getFormatName())
        {
            reader.reset();
            input = openFlacFile (file);
        }
        else if (formatName == juce::WavAudioFormat().getFormatName() || formatName == juce::AiffAudioFormat().getFormatName())
        {
            input = openWavOrAiff (file, std::move (reader));
        }
        else
        {
            input = std::make_unique<FrameworkInput> (file, std::move (reader), juce::String());
        }

        if (input->length() <= 0 || input->sampleRate() <= 0.0)
            throw UserError (file.getFullPathName() + " holds no audio");
        return input;
    }

    std::unique_ptr<AudioInput> audioInMemory (juce::AudioBuffer<float> audio, double sampleRate)
    {
        return std::make_unique<MemoryInput> (std::move (audio), sampleRate);
    }
}
