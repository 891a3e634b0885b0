#include "reading/SndfileInput.h"
#include "Failure.h"

#include <sndfile.h>

#include <cmath>

namespace render
{
    namespace
    {
        // libsndfile's name for how the samples are stored.
        int rawFormatOf (const SoundData& sound)
        {
            using Encoding = SoundData::Encoding;
            const auto endianness = sound.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
            switch (sound.encoding)
            {
                case Encoding::unsignedInteger:
                    return SF_FORMAT_RAW | SF_FORMAT_PCM_U8;
                case Encoding::aLaw:
                    return SF_FORMAT_RAW | SF_FORMAT_ALAW;
                case Encoding::muLaw:
                    return SF_FORMAT_RAW | SF_FORMAT_ULAW;
                case Encoding::floatingPoint:
                    return SF_FORMAT_RAW | endianness | (sound.bytesPerSample == 8 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
                case Encoding::signedInteger:
                    break;
            }
            constexpr int byWidth[] = { SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32 };
            return SF_FORMAT_RAW | endianness | byWidth[juce::jlimit (1, 4, sound.bytesPerSample) - 1];
        }

        class SndfileInput final : public AudioInput
        {
        public:
            SndfileInput (std::unique_ptr<InputFile> opened, SoundData found)
                : file (std::move (opened)), sound (std::move (found))
            {
                channelCount = sound.channels;
                rate = sound.sampleRate;
                frames = sound.frames;
                format = sound.format;
                bits = sound.bitsPerSample;
                note = sound.warning;
                tags = std::move (sound.metadata);

                // The samples alone, from the first to the last that was found.
                SF_VIRTUAL_IO io {};
                io.get_filelen = [] (void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->length(); };
                io.seek = [] (sf_count_t offset, int whence, void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->seek (offset, whence); };
                io.read = [] (void* destination, sf_count_t count, void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->read (destination, count); };
                io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
                io.tell = [] (void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->position; };

                SF_INFO info {};
                info.samplerate = juce::jmax (1, (int) std::lround (rate));
                info.channels = channelCount;
                info.format = rawFormatOf (sound);
                decoder.reset (sf_open_virtual (&io, SFM_READ, &info, this));
                if (decoder == nullptr)
                    throw UserError ("cannot read " + file->name() + ": " + juce::String (sf_strerror (nullptr)));
                interleaved.resize ((size_t) channelCount * 16384);
            }

            void readNext (juce::AudioBuffer<float>& destination, int count) override
            {
                if (interleaved.size() < (size_t) (count * channelCount))
                    interleaved.resize ((size_t) (count * channelCount));
                const auto got = sf_readf_float (decoder.get(), interleaved.data(), count);
                if (file->fault().isNotEmpty())
                    throw UserError (file->fault());
                if (got != count)
                    throw UserError (file->name() + " is damaged or incomplete: its audio breaks off after " + secondsOf (delivered + got, rate)
                                     + " of the " + secondsOf (frames, rate) + " its header announces");
                for (int c = 0; c < channelCount; ++c)
                {
                    auto* out = destination.getWritePointer (c);
                    for (int i = 0; i < count; ++i)
                        out[i] = interleaved[(size_t) (i * channelCount + c)];
                }
                delivered += count;
                if (delivered == frames)
                    file->checkUnchanged();
            }

        private:
            sf_count_t length() const
            {
                return (sf_count_t) (frames * sound.bytesPerFrame());
            }

            sf_count_t seek (sf_count_t offset, int whence)
            {
                if (whence == SEEK_CUR)
                    offset += position;
                else if (whence == SEEK_END)
                    offset += length();
                position = juce::jlimit ((sf_count_t) 0, length(), offset);
                return position;
            }

            sf_count_t read (void* destination, sf_count_t count)
            {
                const auto wanted = (int) juce::jmin (count, length() - position, (sf_count_t) 1 << 30);
                const auto got = file->read (sound.offset + position, destination, wanted);
                position += got;
                return got;
            }

            std::unique_ptr<InputFile> file;
            SoundData sound;
            // Owned, so that a constructor that throws closes it too.
            struct DecoderDeleter
            {
                void operator() (SNDFILE* decoder) const { sf_close (decoder); }
            };
            std::unique_ptr<SNDFILE, DecoderDeleter> decoder;
            sf_count_t position = 0;
            std::vector<float> interleaved;
            juce::int64 delivered = 0;
        };
    }

    std::unique_ptr<AudioInput> decodeWithSndfile (std::unique_ptr<InputFile> file, SoundData sound)
    {
        return std::make_unique<SndfileInput> (std::move (file), std::move (sound));
    }
}
