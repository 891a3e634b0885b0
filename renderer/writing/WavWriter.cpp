#include "writing/WavWriter.h"

namespace render
{
    namespace
    {
        [[noreturn]] void writingFailed (const juce::File& file)
        {
            throw std::runtime_error (("writing " + file.getFullPathName() + " failed (disk full?)").toStdString());
        }
    }

    WavWriter::WavWriter (std::unique_ptr<juce::OutputStream> stream, const juce::File& destination, double sampleRate, int channels, bool asFloat)
        : file (destination)
    {
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) channels,
                                                              asFloat ? 32 : 24, {}, 0));
        if (writer == nullptr)
            throw std::runtime_error ("the WAV writer refused this sample rate or channel count");
        stream.release();  // the writer owns it now
    }

    void WavWriter::write (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        if (! writer->writeFromAudioSampleBuffer (audio, start, count))
            writingFailed (file);
    }

    void WavWriter::finish()
    {
        // The header gets its final sizes when the writer closes the file.
        if (! writer->flush())
            writingFailed (file);
        writer.reset();
    }
}
