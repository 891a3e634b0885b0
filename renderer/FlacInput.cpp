#include "FlacInput.h"
#include "Failure.h"

#include <FLAC/stream_decoder.h>

#include <optional>

namespace render
{
    namespace
    {
        juce::String describeError (FLAC__StreamDecoderErrorStatus status)
        {
            switch (status)
            {
                case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
                    return "the decoder lost the stream";
                case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                    return "a frame header is corrupt";
                case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                    return "a frame fails its checksum";
                case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
                    return "the stream cannot be parsed";
                default:
                    break;
            }
            return "the decoder reports an error";
        }

        class FlacInput final : public AudioInput
        {
        public:
            explicit FlacInput (const juce::File& source) : file (source)
            {
                format = "FLAC file";
                if (decoder == nullptr)
                    throw std::bad_alloc();
                // The header's checksum of the whole audio catches damage
                // that happens to pass each frame's own check.
                FLAC__stream_decoder_set_md5_checking (decoder, true);
                if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), writeCallback,
                                                    metadataCallback, errorCallback, this)
                        != FLAC__STREAM_DECODER_INIT_STATUS_OK
                    || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! gotStreamInfo)
                    throw UserError ("cannot read " + file.getFullPathName() + ": not a FLAC file that can be decoded");
                if (channelCount < 1 || channelCount > 2)
                    throw UserError (file.getFullPathName() + " has " + juce::String (channelCount)
                                     + " channels; only mono and stereo files can be rendered");
                if (frames == 0)
                    countFrames();
            }

            ~FlacInput() override
            {
                FLAC__stream_decoder_delete (decoder);
            }

            void readNext (juce::AudioBuffer<float>& destination, int count) override
            {
                for (int done = 0; done < count;)
                {
                    if (reservoirStart >= reservoirEnd)
                        decodeFrame();
                    const auto n = juce::jmin (count - done, reservoirEnd - reservoirStart);
                    for (int c = 0; c < channelCount; ++c)
                        convertToFloat (destination.getWritePointer (c, done), reservoir[(size_t) c].data() + reservoirStart, n);
                    reservoirStart += n;
                    done += n;
                    delivered += n;
                }
                if (delivered == frames && ! finished)
                    finish();
            }

        private:
            // The same conversion the framework's readers use, so a FLAC file
            // renders bit for bit as it did through them.
            static void convertToFloat (float* destination, const FLAC__int32* source, int count)
            {
                juce::FloatVectorOperations::convertFixedToFloat (destination, source, 1.0f / static_cast<float> (0x7fffffff), count);
            }

            [[noreturn]] void breaksOff (const juce::String& why) const
            {
                throw UserError (file.getFullPathName() + " is damaged or incomplete: its audio breaks off after "
                                 + secondsOf (delivered, rate) + " of the "
                                 + secondsOf (frames, rate) + " its header announces (" + why + ")");
            }

            void decodeFrame()
            {
                reservoirStart = reservoirEnd = 0;
                const auto ok = FLAC__stream_decoder_process_single (decoder);
                if (error.has_value())
                    breaksOff (describeError (*error));
                if (! ok || reservoirEnd == 0)
                    breaksOff ("the file ends there");
            }

            // Past the announced length: the rest of the stream is decoded too,
            // so that the checksum covers it, and anything wrong is reported.
            void finish()
            {
                finished = true;
                while (FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
                {
                    if (! FLAC__stream_decoder_process_single (decoder) || error.has_value())
                        throw UserError (file.getFullPathName() + " is damaged: "
                                         + (error.has_value() ? describeError (*error) : juce::String ("the decoder stopped"))
                                         + " after the announced end");
                }
                if (! FLAC__stream_decoder_finish (decoder))
                    throw UserError (file.getFullPathName() + " is damaged: its audio does not match the checksum in its header");
            }

            // A stream written without its length (as by some live encoders):
            // counted once, as the framework's reader does too.
            void countFrames()
            {
                counting = true;
                const auto ok = FLAC__stream_decoder_process_until_end_of_stream (decoder);
                counting = false;
                if (! ok || error.has_value())
                    throw UserError (file.getFullPathName() + " is damaged: "
                                     + (error.has_value() ? describeError (*error) : juce::String ("it cannot be decoded")));
                if (! FLAC__stream_decoder_reset (decoder) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
                    throw UserError ("cannot read " + file.getFullPathName() + " again after counting its length");
                frames = counted;  // the header, read again, said 0
                note = "its header does not give its length; " + secondsOf (frames, rate) + " counted";
            }

            FLAC__StreamDecoderWriteStatus write (const FLAC__Frame* frame, const FLAC__int32* const buffer[])
            {
                const auto count = (int) frame->header.blocksize;
                if (counting)
                {
                    counted += count;
                    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
                }
                // Left-aligned in 32 bits, as the framework's reader keeps them.
                const auto shift = 32 - bits;
                for (int c = 0; c < channelCount; ++c)
                {
                    auto& samples = reservoir[(size_t) c];
                    samples.resize ((size_t) count);
                    for (int i = 0; i < count; ++i)
                        samples[(size_t) i] = (FLAC__int32) ((juce::uint32) buffer[c][i] << shift);
                }
                // Whatever lies beyond the announced length is not audio of
                // this file's.
                reservoirEnd = (int) juce::jmin ((juce::int64) count, frames - delivered);
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }

            static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                                 const FLAC__int32* const buffer[], void* self)
            {
                return static_cast<FlacInput*> (self)->write (frame, buffer);
            }

            static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
            {
                auto& input = *static_cast<FlacInput*> (self);
                if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
                    return;
                const auto& info = metadata->data.stream_info;
                input.channelCount = (int) info.channels;
                input.rate = (double) info.sample_rate;
                input.bits = (int) info.bits_per_sample;
                input.frames = (juce::int64) info.total_samples;
                input.reservoir.resize ((size_t) input.channelCount);
                input.gotStreamInfo = true;
            }

            static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
            {
                auto& input = *static_cast<FlacInput*> (self);
                if (! input.error.has_value())
                    input.error = status;
            }

            juce::File file;
            FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
            bool gotStreamInfo = false;
            bool counting = false, finished = false;
            juce::int64 counted = 0;
            std::optional<FLAC__StreamDecoderErrorStatus> error;

            std::vector<std::vector<FLAC__int32>> reservoir;  // the frame being handed out
            int reservoirStart = 0, reservoirEnd = 0;
            juce::int64 delivered = 0;
        };
    }

    std::unique_ptr<AudioInput> openFlacFile (const juce::File& file)
    {
        return std::make_unique<FlacInput> (file);
    }
}
