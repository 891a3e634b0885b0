/*
 * Formats the facts of a finished render as an aligned text report, one labelled row per topic.
 * formatSummary derives durations, latency in milliseconds and the real-time factor from the raw
 * counts, and the small helpers turn levels, paths and rows into text. Nothing is measured or
 * printed here; the caller gets the whole report as one string.
 */
#include "Summary.h"

namespace render
{
    namespace
    {
        // Levels at or below silenceDb read as "-inf"; others get one decimal.
        juce::String db (float value)
        {
            return value <= silenceDb ? juce::String ("-inf") : juce::String (value, 1);
        }

        // The value starts after 2 spaces and an 18-character label column, which leaves two
        // spaces after "level difference", the longest label.
        juce::String row (const juce::String& label, const juce::String& value)
        {
            return "  " + label.paddedRight (' ', 18) + value + "\n";
        }

        // Paths under the working directory are shown relative to it, as the
        // user would type them.
        juce::String shown (const juce::File& file)
        {
            const auto here = juce::File::getCurrentWorkingDirectory();
            return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
        }
    }

    juce::String describeAudio (int channels, double sampleRate, int samples)
    {
        const auto layout = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo")
                                                                                 : juce::String (channels) + " channels";
        // The rate is a double, so the division keeps fractions: 384000 samples at 48000 Hz give
        // "8.00 s".
        return layout + ", " + juce::String (sampleRate, 0) + " Hz, " + juce::String (samples / sampleRate, 2) + " s";
    }

    // Expects a sample rate above zero, since durations and latency are divided by it.
    juce::String formatSummary (const SummaryFacts& facts)
    {
        const auto audioSeconds = facts.samples / facts.sampleRate;
        // Render time over audio time: 0.4 s for 8 s of audio gives 0.05, shown as 20.0x faster.
        // Empty audio gives 0, which also drops the inverse further down and so avoids dividing by
        // zero.
        const auto factor = audioSeconds > 0.0 ? facts.renderSeconds / audioSeconds : 0.0;

        juce::String text;
        text << "ZEVO DORO UMBRA render\n";
        text << row ("input", facts.source);
        text << row ("audio", describeAudio (facts.channels, facts.sampleRate, facts.samples));
        text << row ("plug-in", facts.bundle.getFullPathName());
        text << row ("settings", facts.settings);
        text << row ("input level", "peak " + db (facts.input.peakDb) + " dBFS, RMS " + db (facts.input.rmsDb) + " dBFS");
        text << row ("output level", "peak " + db (facts.output.peakDb) + " dBFS, RMS " + db (facts.output.rmsDb) + " dBFS");
        text << row ("level difference",
                     facts.difference.any
                         ? "largest " + juce::String (facts.difference.largestDb, 1) + " dB at "
                               + juce::String (facts.difference.largestAtSeconds, 2) + " s (50 ms RMS, output minus input)"
                         : juce::String ("none measured (the input is silent)"));
        // 480 samples at 48000 Hz read as 10.00 ms.
        text << row ("latency", juce::String (facts.latencySamples) + " samples ("
                                    + juce::String (1000.0 * facts.latencySamples / facts.sampleRate, 2)
                                    + " ms), compensated");
        text << row ("render time", juce::String (facts.renderSeconds, 3) + " s in blocks of "
                                        + juce::String (facts.blockSize) + ", real-time factor "
                                        + juce::String (factor, 4)
                                        + (factor > 0.0 ? " (" + juce::String (1.0 / factor, 1) + "x faster than real time)"
                                                        : juce::String()));
        text << row ("wav", shown (facts.wav) + (facts.floatWav ? " (32-bit float)" : " (24-bit)"));
        // A default-constructed File stands for a picture that was skipped.
        text << row ("png", facts.png == juce::File() ? juce::String ("not drawn (--no-picture)") : shown (facts.png));
        // Float files can hold samples above full scale, so the note is for 24-bit output only. A
        // peak of exactly 0 dBFS does not trigger it.
        if (! facts.floatWav && facts.output.peakDb > 0.0f)
            text << "  note: the output peaks above 0 dBFS and is clipped in the 24-bit file; --float keeps it\n";
        return text;
    }
}
