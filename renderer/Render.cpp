#include "Render.h"
#include "Failure.h"

#include "PluginBundles.h"

namespace render
{
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
    {
        if (! bundle.exists())
            throw UserError ("no plug-in bundle at " + bundle.getFullPathName()
                             + " (build it first, or give one with --plugin)");
        if (hosting::kindOf (bundle) == hosting::BundleKind::unknown)
            throw UserError ("--plugin takes a VST3 (.vst3) or LV2 (.lv2) bundle: " + bundle.getFullPathName());

        juce::String error;
        auto instance = hosting::loadBundle (bundle, sampleRate, blockSize, error);
        if (instance == nullptr)
            throw UserError ("the plug-in in " + bundle.getFullPathName() + " could not be loaded: " + error);
        return instance;
    }

    namespace
    {
        void setChannelLayout (juce::AudioPluginInstance& instance, int channels)
        {
            const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            if (! instance.setBusesLayout (layout))
                throw UserError ("the plug-in does not accept " + set.getDescription() + " audio");
        }

        void processSilence (juce::AudioPluginInstance& instance, int channels, int blockSize, int samples)
        {
            juce::AudioBuffer<float> block (channels, blockSize);
            juce::MidiBuffer midi;
            for (int done = 0; done < samples; done += blockSize)
            {
                block.clear();
                instance.processBlock (block, midi);
            }
        }

        // Long enough for the plug-in's parameter glides (20 ms for the
        // gains, 50 ms for the mix) to end well below float resolution.
        constexpr double settleSeconds = 0.5;

        // How much is read, processed and handed on at a time: a whole number
        // of blocks, so the plug-in sees the blocks a whole-file render gives.
        constexpr int streamSamples = 16384;
    }

    RenderResult renderThrough (juce::AudioPluginInstance& instance, AudioInput& input, int blockSize, const RenderStreams& streams)
    {
        const auto channels = input.channels();
        const auto length = input.length();
        const auto sampleRate = input.sampleRate();

        // A bounce, not a live stream: the plug-in may take its time per block.
        instance.setNonRealtime (true);
        setChannelLayout (instance, channels);
        instance.prepareToPlay (sampleRate, blockSize);

        // Parameter changes reach a VST3 processor inside a process call, and
        // the plug-in glides its gains and mix towards new values. One silent
        // block hands it the settings; preparing again then starts it at
        // those settings with its signal state cleared, so sample 0 of the
        // render already sounds as configured.
        processSilence (instance, channels, blockSize, 1);
        instance.releaseResources();
        instance.prepareToPlay (sampleRate, blockSize);

        // An LV2 plug-in cannot be prepared again with its settings in place:
        // JUCE's LV2 hosting makes a new instance and restores the state into
        // it, which then glides there from its defaults. Silence lets that
        // settle; a plug-in already at rest stays exactly so. It also runs the
        // plug-in once, which is when an LV2 reports its latency, on a port.
        processSilence (instance, channels, blockSize, (int) std::ceil (settleSeconds * sampleRate));

        RenderResult result;
        result.latencySamples = juce::jmax (0, instance.getLatencySamples());
        const auto latency = (juce::int64) result.latencySamples;

        // The plug-in delays everything by its latency: feed that much silence
        // after the input and drop as much from the front of the output, so
        // output sample n lines up with input sample n.
        const auto total = length + latency;
        const auto stretch = juce::jmax (1, streamSamples / blockSize) * blockSize;
        juce::AudioBuffer<float> audio (channels, stretch);
        juce::MidiBuffer midi;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        for (juce::int64 position = 0; position < total; position += stretch)
        {
            const auto count = (int) juce::jmin ((juce::int64) stretch, total - position);
            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, length - position);
            if (fromInput > 0)
            {
                input.readNext (audio, fromInput);
                if (streams.input)
                    streams.input (audio, 0, fromInput);
            }
            audio.clear (fromInput, count - fromInput);

            for (int start = 0; start < count; start += blockSize)
            {
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, juce::jmin (blockSize, count - start));
                instance.processBlock (block, midi);
                midi.clear();
            }

            // Output sample i of this stretch belongs at position + i - latency.
            const auto firstKept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, latency - position);
            const auto destination = position + firstKept - latency;
            const auto kept = (int) juce::jmin ((juce::int64) (count - firstKept), length - destination);
            if (kept > 0 && streams.output)
                streams.output (audio, firstKept, kept);

            if (streams.progress)
                streams.progress ((double) (position + count) / (double) total);
        }
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        instance.releaseResources();
        return result;
    }
}
