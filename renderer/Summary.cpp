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

        juce::var figureOrNull (const std::optional<double>& figure)
        {
            return figure.has_value() ? juce::var (*figure) : juce::var();
        }

        juce::var loudnessAsJson (const Loudness& loudness)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("integratedLufs", figureOrNull (loudness.integratedLufs));
            object->setProperty ("rangeLu", figureOrNull (loudness.rangeLu));
            object->setProperty ("truePeakDbtp", figureOrNull (loudness.truePeakDbtp));
            return object;
        }

        juce::var outputAsJson (const SummaryFacts& facts)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("file", pathOrNull (facts.outputFile));
            object->setProperty ("format", facts.format.extension());
            object->setProperty ("bits", facts.format.bits);
            object->setProperty ("float", facts.format.floatingPoint());
            object->setProperty ("dither", facts.format.bits == 16 ? juce::var (facts.format.dither ? "tpdf" : "none") : juce::var());
            object->setProperty ("rf64", facts.rf64);
            return object;
        }

        juce::String integerFormat (const OutputFormat& format)
        {
            return format.floatingPoint() ? "32-bit float" : juce::String (format.bits) + "-bit";
        }
    }

    juce::String describeLoudness (const Loudness& loudness)
    {
        const auto peak = loudness.truePeakDbtp.has_value() ? juce::String (*loudness.truePeakDbtp, 1) + " dBTP" : juce::String ("-inf dBTP");
        if (! loudness.integratedLufs.has_value())
            return loudness.truePeakDbtp.has_value() ? "no integrated loudness (shorter than 0.4 s, or all below the gate), true peak " + peak
                                                     : juce::String ("none measured (silence)");
        return juce::String (*loudness.integratedLufs, 1) + " LUFS, range " + juce::String (loudness.rangeLu.value_or (0.0), 1) + " LU, true peak " + peak;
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
        file->setProperty ("warning", facts.warnings.isEmpty() ? juce::var() : juce::var (facts.warnings.joinIntoString ("; ")));
        file->setProperty ("audio", audio);
        file->setProperty ("settings", settings);
        file->setProperty ("inputLevel", levelAsJson (facts.input));
        file->setProperty ("outputLevel", levelAsJson (facts.output));
        juce::var loudness;
        if (facts.inputLoudness.has_value() && facts.outputLoudness.has_value())
        {
            auto* both = new juce::DynamicObject();
            both->setProperty ("input", loudnessAsJson (*facts.inputLoudness));
            both->setProperty ("output", loudnessAsJson (*facts.outputLoudness));
            loudness = both;
        }
        file->setProperty ("loudness", loudness);
        file->setProperty ("largestLevelDifference", largest);
        file->setProperty ("latencySamples", facts.latencySamples);
        file->setProperty ("blockSize", facts.blockSize);
        file->setProperty ("renderSeconds", facts.renderSeconds);
        file->setProperty ("realTimeFactor", realTimeFactor (facts));
        file->setProperty ("output", outputAsJson (facts));
        file->setProperty ("wav", facts.format.flac() ? juce::var() : pathOrNull (facts.outputFile));
        file->setProperty ("wavFormat", facts.format.flac() ? juce::var() : juce::var (integerFormat (facts.format)));
        juce::Array<juce::var> metadata;
        for (const auto& name : facts.metadata)
            metadata.add (name);
        file->setProperty ("metadata", metadata);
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
        if (facts.inputLoudness.has_value() && facts.outputLoudness.has_value())
        {
            text << row ("input loudness", describeLoudness (*facts.inputLoudness));
            text << row ("output loudness", describeLoudness (*facts.outputLoudness));
        }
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
        text << row (facts.format.extension(), shown (facts.outputFile) + " (" + facts.format.describe() + (facts.rf64 ? ", RF64" : "") + ")");
        text << row ("metadata", facts.metadataStripped     ? juce::String ("none (--strip-metadata)")
                                 : facts.metadata.isEmpty() ? juce::String ("none")
                                                            : facts.metadata.joinIntoString (", "));
        for (const auto& note : facts.metadataNotes)
            text << "  note: " << note << "\n";
        text << row ("png", facts.png == juce::File() ? juce::String ("not drawn (--no-picture)") : shown (facts.png));
        for (const auto& warning : facts.warnings)
            text << "  note: " << warning << "\n";
        if (! facts.format.floatingPoint() && facts.output.peakDb > 0.0f)
            text << "  note: the output peaks above 0 dBFS and is clipped in the " << integerFormat (facts.format)
                 << " file; a 32-bit float WAV (--float) keeps it\n";
        return text;
    }
}
