#pragma once

// A WAV output (WavLayout.h): 16- or 24-bit integer or 32-bit float, RF64
// once it passes 4 GiB, with its metadata chunks before the audio.
#include "writing/AudioWriter.h"
#include "writing/WavLayout.h"

namespace render
{
    class WavWriter final : public AudioWriter
    {
    public:
        WavWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& file, const WavShape& shape,
                   const std::vector<RiffChunk>& chunks, const SampleQuantiser& quantiser);

        void write (const juce::AudioBuffer<float>& audio, int start, int count) override;
        void finish (const std::vector<RiffChunk>& chunks) override;
        bool rf64() const override { return isRf64; }

    private:
        std::unique_ptr<juce::OutputStream> stream;
        juce::File file;
        WavShape shape;
        const SampleQuantiser& quantiser;
        size_t headerBytes = 0;
        juce::uint64 frames = 0;
        bool isRf64 = false;
        std::vector<int> integers;
        std::vector<char> bytes;
    };
}
