#include "writing/FlacWriter.h"
#include "Failure.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace render
{
    namespace
    {
        constexpr int compressionLevel = 5;        // libFLAC's default, as the flac tool's
        constexpr unsigned paddingBytes = 8192;    // room for tags, as the flac tool leaves it
        constexpr double seekPointSeconds = 10.0;  // as the flac tool spaces them

        struct MetadataDeleter
        {
            void operator() (FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete (block); }
        };
        using Block = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

        Block newBlock (FLAC__MetadataType type)
        {
            Block block (FLAC__metadata_object_new (type));
            if (block == nullptr)
                throw std::bad_alloc();
            return block;
        }

        Block vorbisCommentBlock (const juce::StringArray& comments)
        {
            auto block = newBlock (FLAC__METADATA_TYPE_VORBIS_COMMENT);
            for (const auto& comment : comments)
            {
                FLAC__StreamMetadata_VorbisComment_Entry entry;
                entry.entry = (FLAC__byte*) const_cast<char*> (comment.toRawUTF8());
                entry.length = (FLAC__uint32) comment.getNumBytesAsUTF8();
                if (! FLAC__metadata_object_vorbiscomment_append_comment (block.get(), entry, true))
                    throw std::bad_alloc();
            }
            return block;
        }

        Block pictureBlock (const FlacPicture& picture)
        {
            auto block = newBlock (FLAC__METADATA_TYPE_PICTURE);
            block->data.picture.type = (FLAC__StreamMetadata_Picture_Type) picture.type;
            block->data.picture.width = picture.width;
            block->data.picture.height = picture.height;
            block->data.picture.depth = picture.depth;
            block->data.picture.colors = picture.colours;
            if (! FLAC__metadata_object_picture_set_mime_type (block.get(), const_cast<char*> (picture.mimeType.toRawUTF8()), true)
                || ! FLAC__metadata_object_picture_set_description (block.get(), (FLAC__byte*) const_cast<char*> (picture.description.toRawUTF8()), true)
                || ! FLAC__metadata_object_picture_set_data (block.get(), (FLAC__byte*) const_cast<void*> (picture.data.getData()),
                                                             (FLAC__uint32) picture.data.getSize(), true))
                throw std::bad_alloc();
            return block;
        }

        Block riffBlock (const juce::MemoryBlock& piece)
        {
            auto block = newBlock (FLAC__METADATA_TYPE_APPLICATION);
            std::memcpy (block->data.application.id, "riff", 4);
            if (! FLAC__metadata_object_application_set_data (block.get(), (FLAC__byte*) const_cast<void*> (piece.getData()),
                                                              (unsigned) piece.getSize(), true))
                throw std::bad_alloc();
            return block;
        }

        class FlacWriter final : public AudioWriter
        {
        public:
            FlacWriter (std::unique_ptr<juce::OutputStream> output, const juce::File& destination, const WavShape& wavShape, juce::int64 length,
                        const OutputMetadata& metadata, const SampleQuantiser& sampleQuantiser)
                : stream (std::move (output)), file (destination), shape (wavShape), frames (length), quantiser (sampleQuantiser)
            {
                if (encoder == nullptr)
                    throw std::bad_alloc();
                const auto rate = (unsigned) juce::roundToInt (shape.sampleRate);
                if ((double) rate != shape.sampleRate || ! FLAC__format_sample_rate_is_valid (rate))
                    throw UserError ("FLAC cannot hold audio at " + juce::String (shape.sampleRate) + " Hz; write a WAV (--format wav)");

                FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) shape.channels);
                FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) shape.bits);
                FLAC__stream_encoder_set_sample_rate (encoder.get(), rate);
                // The MD5 sum of the audio goes into STREAMINFO: libFLAC's
                // encoder always computes it.
                FLAC__stream_encoder_set_compression_level (encoder.get(), compressionLevel);
                FLAC__stream_encoder_set_total_samples_estimate (encoder.get(), (FLAC__uint64) frames);
                setMetadata (metadata);

                const auto status = FLAC__stream_encoder_init_stream (encoder.get(), writeCallback, seekCallback, tellCallback, nullptr, this);
                if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
                {
                    if (failedWriting)
                        writingFailed (file);
                    throw std::runtime_error ("the FLAC encoder refused to start: " + juce::String (FLAC__StreamEncoderInitStatusString[status]).toStdString());
                }
                metadataWritten = true;
                if (blockPositions.size() != blocks.size())
                    throw std::logic_error ("the FLAC encoder wrote other metadata blocks than it was given");
                channelSamples.resize ((size_t) shape.channels);
            }

            void write (const juce::AudioBuffer<float>& audio, int start, int count) override
            {
                for (int c = 0; c < shape.channels; ++c)
                {
                    channelSamples[(size_t) c].resize ((size_t) count);
                    quantiser.quantise (audio.getReadPointer (c, start), channelSamples[(size_t) c].data(), count, c, written);
                }
                const FLAC__int32* channels[2] = { channelSamples[0].data(), shape.channels > 1 ? channelSamples[1].data() : nullptr };
                if (! FLAC__stream_encoder_process (encoder.get(), channels, (unsigned) count))
                    failed();
                written += count;
            }

            void finish (const std::vector<RiffChunk>& chunks) override
            {
                // The encoder writes its last frames, then goes back for the
                // header's length, checksum and seek points.
                if (! FLAC__stream_encoder_finish (encoder.get()))
                    failed();
                patchRiffBlocks (chunks);
                stream->flush();
                stream.reset();
            }

            bool rf64() const override { return header.rf64; }

        private:
            [[noreturn]] void failed()
            {
                if (failedWriting)
                    writingFailed (file);
                throw std::runtime_error (("encoding " + file.getFullPathName() + " as FLAC failed: "
                                           + juce::String (FLAC__stream_encoder_get_resolved_state_string (encoder.get())))
                                              .toStdString());
            }

            void setMetadata (const OutputMetadata& metadata)
            {
                auto seekTable = newBlock (FLAC__METADATA_TYPE_SEEKTABLE);
                if (frames > 0
                    && (! FLAC__metadata_object_seektable_template_append_spaced_points_by_samples (
                            seekTable.get(), (unsigned) juce::roundToInt (seekPointSeconds * shape.sampleRate), (FLAC__uint64) frames)
                        || ! FLAC__metadata_object_seektable_template_sort (seekTable.get(), true)))
                    throw std::bad_alloc();
                blocks.push_back (std::move (seekTable));
                blocks.push_back (vorbisCommentBlock (metadata.vorbisComments));
                for (const auto& picture : metadata.pictures)
                    blocks.push_back (pictureBlock (picture));
                if (! metadata.chunks.empty())
                {
                    header = wavHeader (shape, metadata.chunks, (juce::uint64) frames);
                    firstRiffBlock = blocks.size();
                    for (const auto& piece : header.pieces)
                        blocks.push_back (riffBlock (piece));
                }
                auto padding = newBlock (FLAC__METADATA_TYPE_PADDING);
                padding->length = paddingBytes;
                blocks.push_back (std::move (padding));

                for (auto& block : blocks)
                    pointers.push_back (block.get());
                FLAC__stream_encoder_set_metadata (encoder.get(), pointers.data(), (unsigned) pointers.size());
            }

            // The chunks' final contents, over the blocks that hold them:
            // the same sizes, and FLAC keeps no checksum of its metadata.
            void patchRiffBlocks (const std::vector<RiffChunk>& chunks)
            {
                if (chunks.empty() || header.pieces.empty())
                    return;
                const auto final = wavHeader (shape, chunks, (juce::uint64) frames);
                for (size_t i = 0; i < final.pieces.size(); ++i)
                {
                    const auto& piece = final.pieces[i];
                    const auto& block = blocks[firstRiffBlock + i]->data.application;
                    if (std::memcmp (block.data, piece.getData(), piece.getSize()) == 0)
                        continue;
                    if (blockPositions.size() <= firstRiffBlock + i || piece.getSize() != header.pieces[i].getSize())
                        throw std::logic_error ("a FLAC metadata block changed its length");
                    // Past the block's header (4 bytes) and its application ID.
                    if (! stream->setPosition (blockPositions[firstRiffBlock + i] + 8) || ! stream->write (piece.getData(), piece.getSize()))
                        writingFailed (file);
                }
            }

            static FLAC__StreamEncoderWriteStatus writeCallback (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                                 unsigned samples, unsigned, void* self)
            {
                auto& writer = *static_cast<FlacWriter*> (self);
                // While the encoder starts, it writes the stream marker, then
                // one metadata block a call, in the order they were given
                // after STREAMINFO.
                if (! writer.metadataWritten && samples == 0)
                    writer.noteMetadataWrite (buffer, bytes);
                if (! writer.stream->write (buffer, bytes))
                {
                    writer.failedWriting = true;
                    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
                }
                return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
            }

            void noteMetadataWrite (const FLAC__byte* buffer, size_t bytes)
            {
                // The position of each block after STREAMINFO, told by its
                // header: last-block flag and type, then a 24-bit length.
                for (size_t at = 0; at + 4 <= bytes;)
                {
                    if (at == 0 && std::memcmp (buffer, "fLaC", 4) == 0)
                    {
                        at = 4;
                        continue;
                    }
                    const auto type = buffer[at] & 0x7f;
                    const auto length = ((size_t) buffer[at + 1] << 16) | ((size_t) buffer[at + 2] << 8) | buffer[at + 3];
                    if (type != FLAC__METADATA_TYPE_STREAMINFO)
                        blockPositions.push_back (stream->getPosition() + (juce::int64) at);
                    at += 4 + length;
                }
            }

            static FLAC__StreamEncoderSeekStatus seekCallback (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self)
            {
                auto& writer = *static_cast<FlacWriter*> (self);
                return writer.stream->setPosition ((juce::int64) offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
            }

            static FLAC__StreamEncoderTellStatus tellCallback (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self)
            {
                *offset = (FLAC__uint64) static_cast<FlacWriter*> (self)->stream->getPosition();
                return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
            }

            struct EncoderDeleter
            {
                void operator() (FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete (encoder); }
            };

            std::unique_ptr<juce::OutputStream> stream;
            juce::File file;
            WavShape shape;
            juce::int64 frames;
            const SampleQuantiser& quantiser;
            std::vector<Block> blocks;
            std::vector<FLAC__StreamMetadata*> pointers;
            WavHeader header;  // the WAV the riff blocks lay out
            size_t firstRiffBlock = 0;
            std::vector<juce::int64> blockPositions;  // of the blocks after STREAMINFO, in order
            bool metadataWritten = false, failedWriting = false;
            juce::int64 written = 0;
            std::vector<std::vector<FLAC__int32>> channelSamples;
            std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder { FLAC__stream_encoder_new() };
        };
    }

    std::unique_ptr<AudioWriter> makeFlacWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file, const WavShape& shape,
                                                 juce::int64 frames, const OutputMetadata& metadata, const SampleQuantiser& quantiser)
    {
        return std::make_unique<FlacWriter> (std::move (stream), file, shape, frames, metadata, quantiser);
    }
}
