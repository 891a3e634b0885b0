#include "writing/AudioWriter.h"
#include "writing/FlacWriter.h"
#include "writing/WavWriter.h"

namespace render
{
    void writingFailed (const juce::File& file)
    {
        throw std::runtime_error (("writing " + file.getFullPathName() + " failed (disk full?)").toStdString());
    }

    std::unique_ptr<AudioWriter> makeAudioWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file,
                                                  const OutputFormat& format, double sampleRate, int channels, juce::int64 frames,
                                                  const OutputMetadata& metadata, const SampleQuantiser& quantiser)
    {
        const WavShape shape { channels, sampleRate, format.bits };
        if (format.flac())
            return makeFlacWriter (std::move (stream), file, shape, frames, metadata, quantiser);
        return std::make_unique<WavWriter> (std::move (stream), file, shape, metadata.chunks, quantiser);
    }
}
