#include "SoundData.h"

namespace render
{
    namespace
    {
        juce::uint32 fourCC (const char* text)
        {
            return juce::ByteOrder::bigEndianInt (text);
        }

        constexpr juce::uint32 placeholderSize = 0xffffffffu;

        bool isPlaceholder (juce::uint32 size)
        {
            return size == 0 || size == placeholderSize;
        }

        struct Chunk
        {
            juce::uint32 id = 0;
            juce::uint32 size = 0;
            juce::int64 start = 0;  // where its ID is
            juce::int64 body = 0;   // where its contents start
        };

        // Walks the chunks after a 12-byte file header, as both formats lay
        // them out: a 4-byte ID, a 4-byte size, the contents padded to an even
        // length. Stops at the end of the file or when visit says so.
        template <typename Visit>
        void forEachChunk (juce::FileInputStream& in, bool bigEndian, Visit&& visit)
        {
            const auto fileSize = in.getTotalLength();
            for (juce::int64 position = 12; position + 8 <= fileSize;)
            {
                in.setPosition (position);
                Chunk chunk;
                chunk.id = (juce::uint32) in.readIntBigEndian();
                chunk.size = (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
                chunk.start = position;
                chunk.body = position + 8;
                if (! visit (chunk))
                    return;
                position = chunk.body + chunk.size + (chunk.size & 1);
            }
        }

        // The frame size as the framework's readers compute it.
        int frameBytes (int channels, int bits)
        {
            return channels * bits / 8;
        }

        std::optional<SoundData> findInWav (juce::FileInputStream& in, bool rf64, juce::uint32 riffSize)
        {
            juce::int64 rf64DataSize = -1;
            int bytesPerFrame = 0;
            std::optional<Chunk> dataChunk;
            forEachChunk (in, false, [&] (const Chunk& chunk) {
                if (rf64 && chunk.id == fourCC ("ds64"))
                {
                    in.skipNextBytes (8);  // the RIFF size
                    rf64DataSize = in.readInt64();
                }
                else if (chunk.id == fourCC ("fmt "))
                {
                    in.skipNextBytes (2);  // the encoding
                    const auto channels = (int) (juce::uint16) in.readShort();
                    in.skipNextBytes (10);  // rate, bytes per second, block alignment
                    bytesPerFrame = frameBytes (channels, (int) (juce::uint16) in.readShort());
                }
                else if (chunk.id == fourCC ("data"))
                {
                    dataChunk = chunk;
                    // Past a placeholder size lies nothing but audio.
                    if (! rf64 && isPlaceholder (chunk.size))
                        return false;
                }
                return ! (dataChunk.has_value() && bytesPerFrame > 0);
            });
            if (! dataChunk.has_value() || bytesPerFrame <= 0)
                return std::nullopt;

            SoundData data;
            data.bytesPerFrame = bytesPerFrame;
            data.offset = dataChunk->body;
            data.availableFrames = juce::jmax ((juce::int64) 0, in.getTotalLength() - data.offset) / bytesPerFrame;
            data.lengthNeverWritten = ! rf64 && isPlaceholder (dataChunk->size);
            if (data.lengthNeverWritten)
            {
                data.announcedFrames = data.availableFrames;
                data.dataSizeField = dataChunk->start + 4;
            }
            else
            {
                const auto size = rf64 && dataChunk->size == placeholderSize && rf64DataSize >= 0 ? rf64DataSize : (juce::int64) dataChunk->size;
                data.announcedFrames = size / bytesPerFrame;
            }
            if (! rf64 && isPlaceholder (riffSize))
                data.riffSizeField = 4;
            return data;
        }

        std::optional<SoundData> findInAiff (juce::FileInputStream& in)
        {
            const auto fileSize = in.getTotalLength();
            std::optional<juce::int64> announced;
            int bytesPerFrame = 0;
            juce::int64 soundStart = -1, soundBytes = 0;
            forEachChunk (in, true, [&] (const Chunk& chunk) {
                if (chunk.id == fourCC ("COMM"))
                {
                    const auto channels = (int) (juce::uint16) in.readShortBigEndian();
                    announced = (juce::int64) (juce::uint32) in.readIntBigEndian();
                    bytesPerFrame = frameBytes (channels, (int) (juce::uint16) in.readShortBigEndian());
                }
                else if (chunk.id == fourCC ("SSND") && chunk.size >= 8)
                {
                    // An offset and a block size come before the samples.
                    const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();
                    soundStart = chunk.body + 8 + offset;
                    soundBytes = (juce::int64) chunk.size - 8 - offset;
                }
                return true;
            });
            if (! announced.has_value() || bytesPerFrame <= 0 || soundStart < 0)
                return std::nullopt;

            SoundData data;
            data.bytesPerFrame = bytesPerFrame;
            data.offset = soundStart;
            data.announcedFrames = *announced;
            data.availableFrames = juce::jmax ((juce::int64) 0, juce::jmin (soundBytes, fileSize - soundStart)) / bytesPerFrame;
            return data;
        }

        // A file read through, with a few 4-byte fields read as other values.
        class PatchedStream final : public juce::InputStream
        {
        public:
            PatchedStream (const juce::File& file, std::vector<std::pair<juce::int64, juce::uint32>> littleEndianFields)
                : source (file), fields (std::move (littleEndianFields)) {}

            bool openedOk() const { return source.openedOk(); }

            juce::int64 getTotalLength() override { return source.getTotalLength(); }
            bool isExhausted() override { return source.isExhausted(); }
            juce::int64 getPosition() override { return source.getPosition(); }
            bool setPosition (juce::int64 position) override { return source.setPosition (position); }

            int read (void* destination, int bytes) override
            {
                const auto start = source.getPosition();
                const auto got = source.read (destination, bytes);
                for (const auto& [position, value] : fields)
                    for (int i = 0; i < 4; ++i)
                        if (const auto at = position + i - start; at >= 0 && at < got)
                            static_cast<char*> (destination)[at] = (char) ((value >> (8 * i)) & 0xff);
                return got;
            }

        private:
            juce::FileInputStream source;
            std::vector<std::pair<juce::int64, juce::uint32>> fields;
        };

        juce::uint32 asSizeField (juce::int64 bytes)
        {
            return (juce::uint32) juce::jlimit ((juce::int64) 0, (juce::int64) placeholderSize - 1, bytes);
        }
    }

    std::optional<SoundData> findSoundData (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.getTotalLength() < 12)
            return std::nullopt;

        const auto kind = (juce::uint32) in.readIntBigEndian();
        const auto riffSize = (juce::uint32) in.readInt();
        const auto form = (juce::uint32) in.readIntBigEndian();
        if ((kind == fourCC ("RIFF") || kind == fourCC ("RF64")) && form == fourCC ("WAVE"))
            return findInWav (in, kind == fourCC ("RF64"), riffSize);
        if (kind == fourCC ("FORM") && (form == fourCC ("AIFF") || form == fourCC ("AIFC")))
            return findInAiff (in);
        return std::nullopt;
    }

    std::unique_ptr<juce::InputStream> readAsFinalised (const juce::File& file, const SoundData& data)
    {
        std::vector<std::pair<juce::int64, juce::uint32>> fields;
        const auto fileSize = file.getSize();
        if (data.riffSizeField >= 0)
            fields.emplace_back (data.riffSizeField, asSizeField (fileSize - 8));
        if (data.dataSizeField >= 0)
            fields.emplace_back (data.dataSizeField, asSizeField (data.availableFrames * data.bytesPerFrame));
        auto stream = std::make_unique<PatchedStream> (file, std::move (fields));
        if (! stream->openedOk())
            return {};
        return stream;
    }
}
