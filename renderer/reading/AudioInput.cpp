#include "reading/AudioInput.h"
#include "Failure.h"
#include "reading/FlacInput.h"
#include "reading/InputFile.h"
#include "reading/SndfileInput.h"
#include "reading/SoundData.h"

#include <cstring>

namespace render
{
    namespace
    {
        enum class Container
        {
            wav,
            aiff,
            flac,
            unknown
        };

        bool startsWith (const unsigned char* bytes, const char* text)
        {
            return std::memcmp (bytes, text, std::strlen (text)) == 0;
        }

        // By what the file holds, whatever its name says: an AIFF-C named
        // .aifc is an AIFF, a WAV named .flac a WAV.
        Container containerOf (InputFile& file)
        {
            unsigned char header[12] {};
            file.read (0, header, 12);
            if ((startsWith (header, "RIFF") || startsWith (header, "RF64")) && startsWith (header + 8, "WAVE"))
                return Container::wav;
            if (startsWith (header, "FORM") && (startsWith (header + 8, "AIFF") || startsWith (header + 8, "AIFC")))
                return Container::aiff;
            if (flacStreamStart (file).has_value())
                return Container::flac;
            return Container::unknown;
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

    std::unique_ptr<AudioInput> openAudioFile (const juce::File& path)
    {
        auto file = std::make_unique<InputFile> (path);
        const auto name = file->name();

        std::unique_ptr<AudioInput> input;
        switch (containerOf (*file))
        {
            case Container::wav:
            {
                auto sound = findWavSoundData (*file);
                input = decodeWithSndfile (std::move (file), std::move (sound));
                break;
            }
            case Container::aiff:
            {
                auto sound = findAiffSoundData (*file);
                input = decodeWithSndfile (std::move (file), std::move (sound));
                break;
            }
            case Container::flac:
                input = openFlacFile (std::move (file));
                break;
            case Container::unknown:
                file->checkUnchanged();
                throw UserError ("cannot read " + name + ": not a WAV, AIFF or FLAC file that can be decoded");
        }

        if (input->channels() < 1 || input->channels() > 2)
            throw UserError (name + " has " + juce::String (input->channels()) + " channels; only mono and stereo files can be rendered");
        if (input->length() <= 0 || input->sampleRate() <= 0.0)
            throw UserError (name + " holds no audio");
        return input;
    }

    std::unique_ptr<AudioInput> audioInMemory (juce::AudioBuffer<float> audio, double sampleRate)
    {
        return std::make_unique<MemoryInput> (std::move (audio), sampleRate);
    }
}
