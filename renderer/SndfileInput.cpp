#include "SndfileInput.h"
#include "Failure.h"

#include <sndfile.h>

#include <cmath>

namespace render
{
    namespace
    {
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

                SF_VIRTUAL_IO io {};
                io.get_filelen = [] (void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->file->size(); };
                io.seek = [] (sf_count_t offset, int whence, void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->seek (offset, whence); };
                io.read = [] (void* destination, sf_count_t count, void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->read (destination, count); };
                io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
                io.tell = [] (void* self) -> sf_count_t { return static_cast<SndfileInput*> (self)->position; };

                SF_INFO info {};
                decoder.reset (sf_open_virtual (&io, SFM_READ, &info, this));
                if (decoder == nullptr)
                {
                    file->checkUnchanged();
                    throw UserError ("cannot read " + file->name() + ": " + juce::String (sf_strerror (nullptr)));
                }
                // What the container's check found is what libsndfile must see.
                if (info.channels != channelCount || std::abs (info.samplerate - rate) > 1.0 || info.frames < frames)
                    throw UserError ("cannot read " + file->name() + ": its header cannot be decoded consistently");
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
            sf_count_t seek (sf_count_t offset, int whence)
            {
                if (whence == SEEK_CUR)
                    offset += position;
                else if (whence == SEEK_END)
                    offset += file->size();
                position = juce::jlimit ((sf_count_t) 0, (sf_count_t) file->size(), offset);
                return position;
            }

            // The file's bytes, with the header fields that were never
            // written read as what the file holds.
            sf_count_t read (void* destination, sf_count_t count)
            {
                const auto got = file->read (position, destination, (int) juce::jmin (count, (sf_count_t) 1 << 30));
                auto* bytes = static_cast<unsigned char*> (destination);
                for (const auto& field : sound.readAs)
                    for (int i = 0; i < field.bytes; ++i)
                        if (const auto at = field.position + i - position; at >= 0 && at < got)
                            bytes[at] = (unsigned char) ((field.value >> (8 * i)) & 0xff);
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
