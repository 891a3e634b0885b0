#include "Summary.h"
#include "NativeFiles.h"

namespace render
{
    namespace
    {
        juce::String db (float value)
        {
            return value <= silenceDb ? juce::String ("-inf") : juce::String (value, 1);
        }

        juce::String row (const juce::String& label, const juce::String& value)
        {
            return "  " + label.paddedRight (' ', 18) + value + "\n";
        }

        // Paths under the working directory are shown relative to it, as the
        // user would type them.
        juce::String shown (const juce::File& file)
        {
            const auto here = workingFolder();
            return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
        }
    }

    juce::String describeAudio (int channels, double sampleRate, juce::int64 samples)
    {
        const auto layout = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo")
                                                                                  : juce::String (channels) + " channels";
        return layout + ", " + juce::String (sampleRate, 0) + " Hz, " + juce::String ((double) samples / sampleRate, 2) + " s";
    }

    namespace
    {
        double realTimeFactor (const SummaryFacts& facts)
        {
            const auto audioSeconds = (double) facts.samples / facts.sampleRate;
            return audioSeconds > 0.0 ? facts.renderSeconds / audioSeconds : 0.0;
        }

        juce::var dbOrNull (float value)
        {
            return value <= silenceDb ? juce::var() : juce::var ((double) value);
        }

        juce::var levelAsJson (const Level& level)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("peakDb", dbOrNull (level.peakDb));
            object->setProperty ("rmsDb", dbOrNull (level.rmsDb));
            return object;
        }

        juce::var pathOrNull (const juce::File& file)
        {
            return file == juce::File() ? juce::var() : juce::var (file.getFullPathName());
        }
    }

    juce::var summaryAsJson (const SummaryFacts& facts)
    {
        auto* audio = new juce::DynamicObject();
        audio->setProperty ("channels", facts.channels);
        audio->setProperty ("sampleRate", facts.sampleRate);
        audio->setProperty ("samples", facts.samples);
        audio->setProperty ("seconds", (double) facts.samples / facts.sampleRate);

        auto* settings = new juce::DynamicObject();
        for (const auto& [id, value] : facts.settings)
            settings->setProperty (juce::Identifier (id), value);

        juce::var largest;
        if (facts.difference.any)
        {
            auto* difference = new juce::DynamicObject();
            difference->setProperty ("db", (double) facts.difference.largestDb);
            difference->setProperty ("atSeconds", facts.difference.largestAtSeconds);
            largest = difference;
        }

        auto* file = new juce::DynamicObject();
        file->setProperty ("input", facts.inputName);
        file->setProperty ("ok", true);
        file->setProperty ("warning", facts.warning.isEmpty() ? juce::var() : juce::var (facts.warning));
        file->setProperty ("audio", audio);
        file->setProperty ("settings", settings);
        file->setProperty ("inputLevel", levelAsJson (facts.input));
        file->setProperty ("outputLevel", levelAsJson (facts.output));
        file->setProperty ("largestLevelDifference", largest);
        file->setProperty ("latencySamples", facts.latencySamples);
        file->setProperty ("blockSize", facts.blockSize);
        file->setProperty ("renderSeconds", facts.renderSeconds);
        file->setProperty ("realTimeFactor", realTimeFactor (facts));
        file->setProperty ("wav", pathOrNull (facts.wav));
        file->setProperty ("wavFormat", facts.floatWav ? "32-bit float" : "24-bit");
        file->setProperty ("png", pathOrNull (facts.png));
        return file;
    }

    juce::var failureAsJson (const juce::String& input, const juce::String& reason)
    {
        auto* file = new juce::DynamicObject();
        file->setProperty ("input", input);
        file->setProperty ("ok", false);
        file->setProperty ("error", reason);
        return file;
    }

    juce::String formatSummary (const SummaryFacts& facts)
    {
        const auto factor = realTimeFactor (facts);

        juce::String text;
        text << "ZEVO DORO UMBRA render\n";
        text << row ("input", facts.source);
        text << row ("audio", describeAudio (facts.channels, facts.sampleRate, facts.samples));
        text << row ("plug-in", facts.bundle.getFullPathName());
        juce::StringArray settings;
        for (const auto& [id, value] : facts.settings)
            settings.add (id + "=" + value);
        text << row ("settings", settings.joinIntoString ("  "));
        text << row ("input level", "peak " + db (facts.input.peakDb) + " dBFS, RMS " + db (facts.input.rmsDb) + " dBFS");
        text << row ("output level", "peak " + db (facts.output.peakDb) + " dBFS, RMS " + db (facts.output.rmsDb) + " dBFS");
        text << row ("level difference",
                     facts.difference.any
                         ? "largest " + juce::String (facts.difference.largestDb, 1) + " dB at "
                               + juce::String (facts.difference.largestAtSeconds, 2) + " s (50 ms RMS, output minus input)"
                         : juce::String ("none measured (the input is silent)"));
        text << row ("latency", juce::String (facts.latencySamples) + " samples ("
                                    + juce::String (1000.0 * facts.latencySamples / facts.sampleRate, 2)
                                    + " ms), compensated");
        text << row ("render time", juce::String (facts.renderSeconds, 3) + " s in blocks of "
                                        + juce::String (facts.blockSize) + ", real-time factor "
                                        + juce::String (factor, 4)
                                        + (factor > 0.0 ? " (" + juce::String (1.0 / factor, 1) + "x faster than real time)"
                                                        : juce::String()));
        text << row ("wav", shown (facts.wav) + (facts.floatWav ? " (32-bit float)" : " (24-bit)"));
        text << row ("png", facts.png == juce::File() ? juce::String ("not drawn (--no-picture)") : shown (facts.png));
        if (facts.warning.isNotEmpty())
            text << "  note: " << facts.warning << "\n";
        if (! facts.floatWav && facts.output.peakDb > 0.0f)
            text << "  note: the output peaks above 0 dBFS and is clipped in the 24-bit file; --float keeps it\n";
        return text;
    }
}
