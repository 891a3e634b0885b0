/*
 * Turns the command line into one Options record and holds the help text that describes it.
 * parseArguments walks the words once, left to right: it splits an option at its first equals
 * sign, fetches a value where takesValue asks for one, and hands block sizes and settings to small
 * parsers that check the text. Nothing here touches the disk, so whether a path exists is left to
 * the code that opens it. A word that makes no sense ends the parse with a UserError, so no
 * half-filled record gets out.
 */
#include "Arguments.h"
#include "Failure.h"

namespace render
{
    namespace
    {
        // Options that take a value accept both "--out x.wav" and "--out=x.wav".
        bool takesValue (const juce::String& name)
        {
            // An option with a value has to be listed here as well as in the chain in
            // parseArguments. Left out, its inline form is refused and its value stays empty.
            return name == "--out" || name == "--set" || name == "--block" || name == "--plugin";
        }

        int parseBlockSize (const juce::String& text)
        {
            // getLargeIntValue stops at the first character that is not a digit, so "512abc" would
            // read as 512. The digits-only test refuses that, along with signs and decimal points;
            // spaces around the number are allowed.
            const auto trimmed = text.trim();
            const auto value = trimmed.getLargeIntValue();
            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || value < 1 || value > 65536)
                throw UserError ("--block takes a whole number of samples from 1 to 65536, not '" + text + "'");
            return (int) value;
        }

        std::pair<juce::String, juce::String> parseSetting (const juce::String& text)
        {
            // The split is at the first equals sign, so the value may contain more of them.
            // Without one, equals is -1 and the test below throws before either half is used.
            const auto equals = text.indexOfChar ('=');
            const auto id = text.substring (0, equals).trim();
            const auto value = text.substring (equals + 1).trim();
            if (equals < 0 || id.isEmpty() || value.isEmpty())
                throw UserError (juce::String (juce::CharPointer_UTF8 ("--set takes ID=TEXT, for example --set ratio=ALL or "
                                                                      "--set \"attack=300 \xc2\xb5s\"; got '"))
                                 + text + "'");
            return { id, value };
        }
    }

    juce::File defaultOutputFor (const juce::File& input, const juce::File& workingDirectory)
    {
        if (input == juce::File())
            return workingDirectory.getChildFile ("out").getChildFile ("zevo-render-default.wav");
        // The input's own extension is dropped: drums.flac gives drums-umbra.wav.
        return input.getSiblingFile (input.getFileNameWithoutExtension() + "-umbra.wav");
    }

    Options parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory)
    {
        Options options;
        options.bundle = juce::File (ZEVO_VST3_BUNDLE);

        for (int i = 0; i < arguments.size(); ++i)
        {
            auto argument = arguments[i];
            if (argument == "-h" || argument == "--help")
            {
                // Help does not end the parse, so a bad word after it still throws.
                options.help = true;
                continue;
            }

            if (! argument.startsWith ("--"))
            {
                if (options.input != juce::File())
                    throw UserError ("only one input file can be rendered at a time (got '"
                                     + options.input.getFullPathName() + "' and '" + argument + "')");
                options.input = workingDirectory.getChildFile (argument);
                continue;
            }

            // For "--set=ratio=ALL" the name is "--set" and the value "ratio=ALL", which
            // parseSetting then splits at the remaining equals sign.
            auto name = argument.upToFirstOccurrenceOf ("=", false, false);
            juce::String value;
            const bool inlineValue = argument.containsChar ('=');
            if (takesValue (name))
            {
                if (inlineValue)
                    value = argument.fromFirstOccurrenceOf ("=", false, false);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    throw UserError (name + " needs a value (see --help)");
            }
            else if (inlineValue)
            {
                throw UserError (name + " takes no value (see --help)");
            }

            // getChildFile keeps an absolute path as it is and anchors a relative one. A repeated
            // --out, --block or --plugin replaces the earlier value, while --set adds to the list.
            if (name == "--out")              { options.output = workingDirectory.getChildFile (value); options.outputGiven = true; }
            else if (name == "--set")         options.settings.push_back (parseSetting (value));
            else if (name == "--block")       options.blockSize = parseBlockSize (value);
            else if (name == "--plugin")      options.bundle = workingDirectory.getChildFile (value);
            else if (name == "--float")       options.floatOutput = true;
            else if (name == "--overwrite")   options.overwrite = true;
            else if (name == "--no-picture")  options.picture = false;
            else if (name == "--list")        options.listParameters = true;
            else throw UserError ("unknown option '" + name + "' (see --help)");
        }

        // This waits for the end of the loop because the input may come after the options.
        if (! options.outputGiven)
            options.output = defaultOutputFor (options.input, workingDirectory);
        return options;
    }

    juce::String usageText()
    {
        // The text holds a non-ASCII letter, so it is handed over explicitly as UTF-8.
        return juce::String (juce::CharPointer_UTF8 (
R"(Usage: zevo-render [INPUT] [options]

Renders audio through the ZEVO DORO UMBRA VST3 bundle, hosted as a DAW hosts
it, and draws a PNG of input, output and level difference beside the result.

  INPUT              a WAV, AIFF or FLAC file, mono or stereo, any sample rate;
                     without one, a built-in programme of a few seconds is rendered
  --out PATH         where the WAV goes (default: <input>-umbra.wav beside the
                     input, or out/zevo-render-default.wav for the built-in programme);
                     the PNG goes beside it with the same name
  --set ID=TEXT      set a parameter with its own value text, as a host would;
                     repeatable. IDs: input output attack release ratio mix trim active
                     e.g. --set input=34 --set "attack=300 µs" --set ratio=ALL
                          --set mix=50 --set active=Off
  --block N          host block size in samples (default 512)
  --float            write a 32-bit float WAV (default 24-bit)
  --overwrite        allow the output to replace the input file
  --plugin PATH      the VST3 bundle to host (default: the one this build made)
  --no-picture       skip the PNG
  --list             list the parameters with their values and ranges, then stop
  -h, --help         this text

Exit status: 0 when the render is written, 2 when an argument, file,
parameter or path needs fixing (nothing is written then), 1 otherwise.
)"));
    }
}
