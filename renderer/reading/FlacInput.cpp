#include "reading/FlacInput.h"
#include "metadata/RiffChunks.h"
#include "Failure.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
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
            explicit FlacInput (std::unique_ptr<InputFile> opened) : file (std::move (opened))
            {
                format = "FLAC file";
                if (decoder == nullptr)
                    throw std::bad_alloc();
                // The header's checksum of the whole audio catches damage
                // that happens to pass each frame's own check.
                FLAC__stream_decoder_set_md5_checking (decoder.get(), true);
                // The tags, pictures and the chunks of a WAV kept as flac
                // --keep-foreign-metadata keeps them, for the output.
                FLAC__stream_decoder_set_metadata_respond (decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
                FLAC__stream_decoder_set_metadata_respond (decoder.get(), FLAC__METADATA_TYPE_PICTURE);
                FLAC__stream_decoder_set_metadata_respond_application (decoder.get(), (const FLAC__byte*) "riff");
                if (FLAC__stream_decoder_init_stream (decoder.get(), readCallback, seekCallback, tellCallback, lengthCallback, endCallback,
                                                      writeCallback, metadataCallback, errorCallback, this)
                        != FLAC__STREAM_DECODER_INIT_STATUS_OK
                    || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()) || ! gotStreamInfo)
                {
                    file->checkUnchanged();
                    throw UserError ("cannot read " + name() + ": not a FLAC file that can be decoded");
                }
                // A metadata block that is damaged is skipped by the decoder
                // and is no reason to refuse the audio.
                if (error == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
                {
                    tags.leftOut.add (name() + ": a metadata block is damaged and is left out");
                    error.reset();
                }
                metadataRead = true;
                noteBlocksTheDecoderDropped();
                if (channelCount < 1 || channelCount > 2)
                    throw UserError (name() + " has " + juce::String (channelCount)
                                     + " channels; only mono and stereo files can be rendered");
                if (frames == 0)
                    countFrames();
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
                {
                    finish();
                    file->checkUnchanged();
                }
            }

        private:
            // The same conversion the framework's readers use, so a FLAC file
            // renders bit for bit as it did through them.
            static void convertToFloat (float* destination, const FLAC__int32* source, int count)
            {
                juce::FloatVectorOperations::convertFixedToFloat (destination, source, 1.0f / static_cast<float> (0x7fffffff), count);
            }

            juce::String name() const
            {
                return file->name();
            }

            // What the file itself, or a frame that contradicts the header,
            // says went wrong: the reason to give before the decoder's own.
            void throwFileOrFrameFault() const
            {
                if (file->fault().isNotEmpty())
                    throw UserError (file->fault());
                if (contradiction.isNotEmpty())
                    throw UserError (name() + " is damaged: " + contradiction);
            }

            [[noreturn]] void breaksOff (const juce::String& why) const
            {
                throwFileOrFrameFault();
                throw UserError (name() + " is damaged or incomplete: its audio breaks off after "
                                 + secondsOf (delivered, rate) + " of the "
                                 + secondsOf (frames, rate) + " its header announces (" + why + ")");
            }

            void decodeFrame()
            {
                reservoirStart = reservoirEnd = 0;
                const auto ok = FLAC__stream_decoder_process_single (decoder.get());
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
                while (FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM)
                {
                    if (! FLAC__stream_decoder_process_single (decoder.get()) || error.has_value())
                    {
                        throwFileOrFrameFault();
                        throw UserError (name() + " is damaged: "
                                         + (error.has_value() ? describeError (*error) : juce::String ("the decoder stopped"))
                                         + " after the announced end");
                    }
                }
                throwFileOrFrameFault();
                if (! FLAC__stream_decoder_finish (decoder.get()))
                    throw UserError (name() + " is damaged: its audio does not match the checksum in its header");
            }

            // A stream written without its length (as by some live encoders):
            // counted once, as the framework's reader does too.
            void countFrames()
            {
                counting = true;
                const auto ok = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
                counting = false;
                if (! ok || error.has_value())
                {
                    throwFileOrFrameFault();
                    throw UserError (name() + " is damaged: "
                                     + (error.has_value() ? describeError (*error) : juce::String ("it cannot be decoded")));
                }
                if (! FLAC__stream_decoder_reset (decoder.get()) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
                    throw UserError ("cannot read " + name() + " again after counting its length");
                frames = counted;  // the header, read again, said 0
                note = "its header does not give its length; " + secondsOf (frames, rate) + " counted";
            }

            // Each frame's header against STREAMINFO, as flac -t checks them.
            juce::String contradicts (const FLAC__FrameHeader& header) const
            {
                if ((int) header.channels != channelCount)
                    return "a frame holds " + juce::String (header.channels) + " channels where its header says " + juce::String (channelCount);
                if ((double) header.sample_rate != rate)
                    return "a frame is at " + juce::String (header.sample_rate) + " Hz where its header says " + juce::String (rate, 0) + " Hz";
                if ((int) header.bits_per_sample != bits)
                    return "a frame has " + juce::String (header.bits_per_sample) + " bits per sample where its header says " + juce::String (bits);
                return {};
            }

            FLAC__StreamDecoderWriteStatus write (const FLAC__Frame* frame, const FLAC__int32* const buffer[])
            {
                contradiction = contradicts (frame->header);
                if (contradiction.isNotEmpty())
                    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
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

            static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
            {
                auto& input = *static_cast<FlacInput*> (self);
                const auto got = input.file->read (input.position, buffer, (int) juce::jmin (*bytes, (size_t) 1 << 30));
                input.position += got;
                *bytes = (size_t) got;
                if (input.file->fault().isNotEmpty())
                    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
                return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }

            static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
            {
                auto& input = *static_cast<FlacInput*> (self);
                if ((juce::int64) offset > input.file->size())
                    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
                input.position = (juce::int64) offset;
                return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
            }

            static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
            {
                *offset = (FLAC__uint64) static_cast<FlacInput*> (self)->position;
                return FLAC__STREAM_DECODER_TELL_STATUS_OK;
            }

            static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
            {
                *length = (FLAC__uint64) static_cast<FlacInput*> (self)->file->size();
                return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
            }

            static FLAC__bool endCallback (const FLAC__StreamDecoder*, void* self)
            {
                const auto& input = *static_cast<FlacInput*> (self);
                return input.position >= input.file->size();
            }

            static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                                 const FLAC__int32* const buffer[], void* self)
            {
                return static_cast<FlacInput*> (self)->write (frame, buffer);
            }

            struct BlockInFile
            {
                int type;
                juce::int64 body, length;
            };

            // The metadata blocks in the file, read from their headers: the
            // decoder drops a block it cannot parse, or the tags of a Vorbis
            // comment block from a tag whose length runs past the block,
            // without a word.
            std::vector<BlockInFile> blocksInFile() const
            {
                std::vector<BlockInFile> blocks;
                const auto start = flacStreamStart (*file);
                if (! start.has_value())
                    return blocks;
                unsigned char header[4] {};
                for (auto at = *start + 4; blocks.size() < 1000 && file->read (at, header, 4) == 4;)
                {
                    const auto length = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];
                    blocks.push_back ({ header[0] & 0x7f, at + 4, length });
                    at += 4 + length;
                    if ((header[0] & 0x80) != 0)
                        break;
                }
                return blocks;
            }

            // How many tags a Vorbis comment block says it holds.
            juce::int64 tagsAnnounced (const BlockInFile& block) const
            {
                unsigned char bytes[4] {};
                if (block.length < 8 || file->read (block.body, bytes, 4) != 4)
                    return 0;
                const auto vendor = (juce::int64) juce::ByteOrder::littleEndianInt (bytes);
                if (8 + vendor > block.length || file->read (block.body + 4 + vendor, bytes, 4) != 4)
                    return 0;
                return (juce::int64) juce::ByteOrder::littleEndianInt (bytes);
            }

            void noteBlocksTheDecoderDropped()
            {
                int comments = 0, pictures = 0;
                juce::int64 announced = 0;
                for (const auto& block : blocksInFile())
                {
                    comments += block.type == FLAC__METADATA_TYPE_VORBIS_COMMENT ? 1 : 0;
                    pictures += block.type == FLAC__METADATA_TYPE_PICTURE ? 1 : 0;
                    if (block.type == FLAC__METADATA_TYPE_VORBIS_COMMENT && comments == 1)
                        announced = tagsAnnounced (block);
                }
                if (comments > commentBlocks)
                    tags.leftOut.add (name() + ": its tags (VORBIS_COMMENT) are damaged and are left out");
                else if (announced > tagsDelivered)
                    tags.leftOut.add (name() + ": its tags (VORBIS_COMMENT) are damaged: " + juce::String (announced - tagsDelivered) + " of "
                                      + juce::String (announced) + " are left out");
                if (pictures > pictureBlocks)
                    tags.leftOut.add (name() + ": a picture (PICTURE) is damaged and is left out");
            }

            // A tag that is not FIELD=value in UTF-8, a picture that breaks
            // the format's rules, or a riff block that is not a whole chunk
            // is left out; everything else is kept as it is.
            void keep (const FLAC__StreamMetadata& block)
            {
                if (block.type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
                {
                    ++commentBlocks;
                    const auto& comments = block.data.vorbis_comment;
                    if (commentBlocks == 1)
                        tagsDelivered = (juce::int64) comments.num_comments;
                    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i)
                    {
                        const auto& entry = comments.comments[i];
                        if (FLAC__format_vorbiscomment_entry_is_legal (entry.entry, entry.length))
                            tags.vorbisComments.add (juce::String::fromUTF8 ((const char*) entry.entry, (int) entry.length));
                        else
                            tags.leftOut.add (name() + ": a tag that is not FIELD=value in UTF-8 is left out");
                    }
                }
                else if (block.type == FLAC__METADATA_TYPE_PICTURE)
                {
                    ++pictureBlocks;
                    const auto& picture = block.data.picture;
                    const char* violation = nullptr;
                    if (! FLAC__format_picture_is_legal (&picture, &violation))
                    {
                        tags.leftOut.add (name() + ": a picture is damaged (" + juce::String (violation) + ") and is left out");
                        return;
                    }
                    FlacPicture kept;
                    kept.type = (juce::uint32) picture.type;
                    kept.mimeType = juce::String (picture.mime_type);
                    kept.description = juce::String::fromUTF8 ((const char*) picture.description);
                    kept.width = picture.width;
                    kept.height = picture.height;
                    kept.depth = picture.depth;
                    kept.colours = picture.colors;
                    kept.data = juce::MemoryBlock (picture.data, picture.data_length);
                    tags.pictures.push_back (std::move (kept));
                }
                else if (block.type == FLAC__METADATA_TYPE_APPLICATION)
                {
                    keepRiffBlock (block.data.application.data, block.length >= 4 ? block.length - 4 : 0);
                }
            }

            void keepRiffBlock (const FLAC__byte* bytes, unsigned length)
            {
                // The file header comes first; each block after it is a chunk.
                if (length == 12 && (std::memcmp (bytes, "RIFF", 4) == 0 || std::memcmp (bytes, "RF64", 4) == 0))
                    return;
                if (length < 8)
                    return;
                const auto id = juce::ByteOrder::bigEndianInt (bytes);
                const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
                const auto kind = keptChunkName (id, bytes + 8, juce::jmin (size, (juce::int64) length - 8));
                if (! kind.has_value())
                    return;
                // The chunk and its pad byte, or the chunk alone.
                if (size + 8 != (juce::int64) length && size + 9 != (juce::int64) length)
                {
                    tags.leftOut.add (name() + ": its " + *kind + " chunk (in an APPLICATION riff block) is damaged and is left out");
                    return;
                }
                keepChunk (tags, { *kind, id, juce::MemoryBlock (bytes + 8, (size_t) size) }, name());
            }

            static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
            {
                auto& input = *static_cast<FlacInput*> (self);
                if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
                {
                    // Once: counting a stream's length reads its metadata again.
                    if (! input.metadataRead)
                        input.keep (*metadata);
                    return;
                }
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

            std::unique_ptr<InputFile> file;
            juce::int64 position = 0;
            // Owned, so that a constructor that throws frees it too.
            struct DecoderDeleter
            {
                void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
            };
            std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder { FLAC__stream_decoder_new() };
            juce::String contradiction;  // how a frame's header differs from STREAMINFO
            bool gotStreamInfo = false;
            bool metadataRead = false;
            int commentBlocks = 0, pictureBlocks = 0;  // as the decoder handed them over
            juce::int64 tagsDelivered = 0;             // of the first Vorbis comment block
            bool counting = false, finished = false;
            juce::int64 counted = 0;
            std::optional<FLAC__StreamDecoderErrorStatus> error;

            std::vector<std::vector<FLAC__int32>> reservoir;  // the frame being handed out
            int reservoirStart = 0, reservoirEnd = 0;
            juce::int64 delivered = 0;
        };
    }

    std::optional<juce::int64> flacStreamStart (InputFile& file)
    {
        unsigned char header[10] {};
        juce::int64 at = 0;
        if (file.read (0, header, 10) == 10 && std::memcmp (header, "ID3", 3) == 0)
            at = 10 + (((header[6] & 0x7f) << 21) | ((header[7] & 0x7f) << 14) | ((header[8] & 0x7f) << 7) | (header[9] & 0x7f))
                 + ((header[5] & 0x10) != 0 ? 10 : 0);
        unsigned char marker[4] {};
        if (file.read (at, marker, 4) != 4 || std::memcmp (marker, "fLaC", 4) != 0)
            return std::nullopt;
        return at;
    }

    std::unique_ptr<AudioInput> openFlacFile (std::unique_ptr<InputFile> file)
    {
        return std::make_unique<FlacInput> (std::move (file));
    }
}
