// Times any VST3 or LV2 plug-in the way a host runs it, loaded through our
// hosting library, on zevo-render's built-in programme: nanoseconds of CPU
// time per stereo frame, and the gain change it makes on that programme, so
// that plug-ins can be compared at settings that compress alike.
//
//   zevo_peer_bench BUNDLE [--uri URI] [--set PARAMETER=TEXT]...
//                   [--rate HZ] [--block N] [--seconds S] [--list]
//
// BUNDLE is a .vst3 or .lv2 bundle; --uri picks the plug-in of an LV2 bundle
// that holds several (otherwise the first is taken). --set takes a parameter's name as the plug-in shows it and a value
// text the plug-in parses, as a host's generic editor would. --list prints
// the parameters and stops. The programme repeats for S seconds (default 60)
// after a warm-up of 4 s; the result line reads
//   NAME  frames F  ns/frame N  gain change: mean M dB, from A to B dB
// where the gain change is zevo-render's level difference (50 ms RMS of
// output minus input, where the input has signal), output aligned by the
// latency the plug-in reports.
#include "../renderer/DefaultProgramme.h"
#include "../renderer/measuring/Levels.h"
#include "PluginBundles.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    struct Options
    {
        juce::File bundle;
        juce::String uri;
        std::vector<std::pair<juce::String, juce::String>> settings;
        double rate = 48000.0;
        int block = 512;
        double seconds = 60.0;
        bool list = false;
    };

    [[noreturn]] void fail (const juce::String& message)
    {
        std::fprintf (stderr, "zevo_peer_bench: %s\n", message.toRawUTF8());
        std::exit (2);
    }

    Options parse (int argc, char** argv)
    {
        Options o;
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            const auto next = [&] {
                if (++i >= argc)
                    fail (arg + " needs a value");
                return juce::String (argv[i]);
            };
            if (arg == "--uri")
                o.uri = next();
            else if (arg == "--set")
            {
                const auto setting = next();
                if (! setting.contains ("="))
                    fail ("--set takes PARAMETER=TEXT");
                o.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                         setting.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (arg == "--rate")
                o.rate = next().getDoubleValue();
            else if (arg == "--block")
                o.block = next().getIntValue();
            else if (arg == "--seconds")
                o.seconds = next().getDoubleValue();
            else if (arg == "--list")
                o.list = true;
            else if (o.bundle == juce::File())
                o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            else
                fail ("unexpected argument " + arg);
        }
        if (o.bundle == juce::File() || o.rate <= 0.0 || o.block <= 0 || o.seconds <= 0.0)
            fail ("usage: zevo_peer_bench BUNDLE [--uri URI] [--set PARAMETER=TEXT]... [--rate HZ] [--block N] "
                  "[--seconds S] [--list]");
        return o;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const Options& o)
    {
        const auto kind = hosting::kindOf (o.bundle);
        auto format = hosting::makeFormat (kind);
        if (format == nullptr)
            fail (o.bundle.getFullPathName() + " is not a .vst3 or .lv2 bundle");

        // An LV2 plug-in is found by its URI among those installed (the
        // bundle's own are among them); a bundle path finds only its first.
        juce::OwnedArray<juce::PluginDescription> found;
        if (o.uri.isNotEmpty())
            format->findAllTypesForFile (found, o.uri);
        else
            found = hosting::scanBundle (o.bundle);
        if (found.isEmpty())
            fail ("no plug-in " + (o.uri.isEmpty() ? "in " + o.bundle.getFullPathName() : o.uri));

        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], o.rate, o.block, error);
        if (instance == nullptr)
            fail ("cannot load " + found[0]->name + ": " + error);
        return instance;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (256).equalsIgnoreCase (name))
                return p;
        return nullptr;
    }

    // The timed run, a function of its own so that callgrind can count just
    // it (--toggle-collect='*timedRun*').
#if defined(_MSC_VER)
    __declspec(noinline)
#else
    __attribute__ ((noinline))
#endif
        void timedRun (const std::function<void (long long)>& run, long long frames)
    {
        run (frames);
    }

    // This thread's CPU time where the system gives it, so that time the
    // machine spends elsewhere does not count; wall-clock time otherwise.
    double threadSeconds()
    {
#if defined(CLOCK_THREAD_CPUTIME_ID)
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
#else
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
#endif
    }
}

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    auto instance = load (options);
    if (options.list)
    {
        for (auto* p : instance->getParameters())
            std::printf ("%-32s %s\n", p->getName (256).toRawUTF8(), p->getCurrentValueAsText().toRawUTF8());
        return 0;
    }

    // The programme at the rate asked for, stereo, repeated.
    const auto programme = render::makeDefaultProgramme();
    juce::AudioBuffer<float> source = programme.audio;
    if (options.rate != programme.sampleRate)
    {
        const auto ratio = programme.sampleRate / options.rate;
        juce::AudioBuffer<float> resampled (2, (int) std::lround (programme.audio.getNumSamples() / ratio));
        for (int c = 0; c < 2; ++c)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, programme.audio.getReadPointer (c), resampled.getWritePointer (c),
                                  resampled.getNumSamples());
        }
        source = resampled;
    }

    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    instance->prepareToPlay (options.rate, options.block);

    // After the prepare: the LV2 hosting sets up its control ports there.
    for (const auto& [name, text] : options.settings)
    {
        auto* p = findParameter (*instance, name);
        if (p == nullptr)
            fail ("no parameter named " + name + " (--list shows them)");
        p->setValueNotifyingHost (p->getValueForText (text));
        std::fprintf (stderr, "%s = %s\n", p->getName (256).toRawUTF8(), p->getCurrentValueAsText().toRawUTF8());
    }

    juce::AudioBuffer<float> buffer (juce::jmax (channels, 2), options.block);
    juce::MidiBuffer midi;

    const int sourceLength = source.getNumSamples();
    juce::AudioBuffer<float> input (2, sourceLength), output (2, sourceLength);
    const auto runBlocks = [&] (long long frames, bool keep) {
        for (long long start = 0; start < frames; start += options.block)
        {
            const int position = (int) (start % sourceLength);
            const int len = (int) std::min ({ (long long) options.block, frames - start, (long long) (sourceLength - position) });
            buffer.setSize (buffer.getNumChannels(), len, false, false, true);
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, position, len);
            instance->processBlock (buffer, midi);
            if (keep)
                for (int c = 0; c < 2; ++c)
                    output.copyFrom (c, position, buffer, c, 0, len);
        }
    };

    // Warm-up, then one pass of the programme kept for the gain change, then
    // the timed run.
    runBlocks ((long long) (4.0 * options.rate), false);
    runBlocks (sourceLength, true);
    const auto frames = (long long) (options.seconds * options.rate);
    const double before = threadSeconds();
    timedRun ([&] (long long n) { runBlocks (n, false); }, frames);
    const double cpu = threadSeconds() - before;

    // The output, latency taken off, against the input.
    const int latency = instance->getLatencySamples();
    input.makeCopyOf (source);
    juce::AudioBuffer<float> aligned (2, sourceLength);
    aligned.clear();
    for (int c = 0; c < 2; ++c)
        if (latency < sourceLength)
            aligned.copyFrom (c, 0, output, c, latency, sourceLength - latency);
    std::vector<float> differenceDb;
    render::LevelDifferenceMeter meter (2, options.rate, sourceLength,
                                        [&] (juce::int64, float db) { differenceDb.push_back (db); });
    meter.addInput (input, 0, sourceLength);
    meter.addOutput (aligned, 0, sourceLength);
    double sum = 0.0, lowest = 0.0, highest = 0.0;
    int counted = 0;
    for (size_t i = 0; i + (size_t) (latency / (0.01 * options.rate) + 1) < differenceDb.size(); ++i)
    {
        const auto d = differenceDb[i];
        if (std::isnan (d))
            continue;
        sum += d;
        lowest = counted == 0 ? d : juce::jmin (lowest, (double) d);
        highest = counted == 0 ? d : juce::jmax (highest, (double) d);
        ++counted;
    }

    std::printf ("%s  frames %lld  ns/frame %.2f  gain change: mean %.2f dB, from %.2f to %.2f dB\n",
                 instance->getName().toRawUTF8(), frames, 1e9 * cpu / (double) frames, counted > 0 ? sum / counted : 0.0,
                 lowest, highest);
    instance->releaseResources();
    return 0;
}
