#include "writing/WavWriter.h"

#include <cstring>

namespace render
{
    WavWriter::WavWriter (std::unique_ptr<juce::OutputStream> output, const juce::File& destination, const WavShape& wavShape,
                          const std::vector<RiffChunk>& chunks, const SampleQuantiser& sampleQuantiser)
        : stream (std::move (output)), file (destination), shape (wavShape), quantiser (sampleQuantiser)
    {
        const auto header = wavHeader (shape, chunks, 0).joined();
        headerBytes = header.getSize();
        if (! stream->write (header.getData(), header.getSize()))
            writingFailed (file);
    }

    void WavWriter::write (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        const auto channels = shape.channels;
        const auto width = shape.bits / 8;
        bytes.resize ((size_t) (count * channels * width));
        integers.resize ((size_t) count);
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = audio.getReadPointer (c, start);
            auto* out = bytes.data() + c * width;
            if (shape.bits == 32)
            {
                for (int i = 0; i < count; ++i, out += channels * width)
                {
                    juce::uint32 value;
                    std::memcpy (&value, samples + i, 4);
                    value = juce::ByteOrder::swapIfBigEndian (value);
                    std::memcpy (out, &value, 4);
                }
                continue;
            }
            quantiser.quantise (samples, integers.data(), count, c, (juce::int64) frames);
            for (int i = 0; i < count; ++i, out += channels * width)
                for (int b = 0; b < width; ++b)
                    out[b] = (char) ((integers[(size_t) i] >> (8 * b)) & 0xff);
        }
        if (! stream->write (bytes.data(), bytes.size()))
            writingFailed (file);
        frames += (juce::uint64) count;
    }

    void WavWriter::finish (const std::vector<RiffChunk>& chunks)
    {
        if (padAfterAudio (shape, frames) != 0 && ! stream->writeByte (0))
            writingFailed (file);
        const auto header = wavHeader (shape, chunks, frames);
        const auto bytesOfHeader = header.joined();
        jassert (bytesOfHeader.getSize() == headerBytes);  // the chunks keep their sizes
        if (bytesOfHeader.getSize() != headerBytes)
            throw std::logic_error ("the WAV header changed its length");
        if (! stream->setPosition (0) || ! stream->write (bytesOfHeader.getData(), bytesOfHeader.getSize()))
            writingFailed (file);
        stream->flush();
        isRf64 = header.rf64;
        stream.reset();
    }
}
