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
    }

    RenderResult renderThrough (juce::AudioPluginInstance& instance,
                                const juce::AudioBuffer<float>& input,
                                double sampleRate,
                                int blockSize,
                                const ProgressCallback& progress)
    {
        const auto channels = input.getNumChannels();
        const auto length = input.getNumSamples();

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
        result.output.setSize (channels, length);
        result.output.clear();

        // The plug-in delays everything by its latency: feed that much silence
        // after the input and drop as much from the front of the output, so
        // output sample n lines up with input sample n.
        const auto total = (juce::int64) length + result.latencySamples;
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        for (juce::int64 position = 0; position < total; position += blockSize)
        {
            const auto count = (int) juce::jmin ((juce::int64) blockSize, total - position);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, count);
            view.clear();

            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) length - position);
            for (int c = 0; c < channels; ++c)
                if (fromInput > 0)
                    view.copyFrom (c, 0, input, c, (int) position, fromInput);

            instance.processBlock (view, midi);
            midi.clear();

            // Output sample i of this block belongs at position + i - latency.
            const auto firstKept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) result.latencySamples - position);
            const auto destination = position + firstKept - result.latencySamples;
            const auto kept = (int) juce::jmin ((juce::int64) (count - firstKept), (juce::int64) length - destination);
            if (kept > 0)
                for (int c = 0; c < channels; ++c)
                    result.output.copyFrom (c, (int) destination, view, c, firstKept, kept);

            if (progress)
                progress ((double) (position + count) / (double) total);
        }
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        instance.releaseResources();
        return result;
    }
}
