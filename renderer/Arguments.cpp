#include "Arguments.h"
#include "Failure.h"
#include "FactoryPresetList.h"

namespace render
{
    namespace
    {
        // Options that take a value accept both "--out x.wav" and "--out=x.wav".
        bool takesValue (const juce::String& name)
        {
            return name == "--out" || name == "--out-dir" || name == "--set" || name == "--block" || name == "--plugin"
                   || name == "--preset" || name == "--save-preset" || name == "--jobs" || name == "--format" || name == "--bits"
                   || name == "--dither";
        }

        int parseWholeNumber (const juce::String& option, const juce::String& text, int largest, const juce::String& what)
        {
            const auto trimmed = text.trim();
            const auto value = trimmed.getLargeIntValue();
            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || value < 1 || value > largest)
                throw UserError (option + " takes a whole number of " + what + " from 1 to " + juce::String (largest) + ", not '" + text + "'");
            return (int) value;
        }

        std::pair<juce::String, juce::String> parseSetting (const juce::String& text)
        {
            const auto equals = text.indexOfChar ('=');
            const auto id = text.substring (0, equals).trim();
            const auto value = text.substring (equals + 1).trim();
            if (equals < 0 || id.isEmpty() || value.isEmpty())
                throw UserError (juce::String (juce::CharPointer_UTF8 ("--set takes ID=TEXT, for example --set ratio=ALL or "
                                                                       "--set \"attack=300 \xc2\xb5s\"; got '"))
                                 + text + "'");
            return { id, value };
        }

        juce::File presetPath (const juce::String& option, const juce::String& value, const juce::File& workingDirectory)
        {
            const auto file = workingDirectory.getChildFile (value);
            if (! file.hasFileExtension ("vstpreset"))
                throw UserError (option + " takes a VST3 preset file ending in .vstpreset: " + file.getFullPathName());
            return file;
        }

        // A preset file as before; where no such file exists, a factory
        // preset's name.
        void choosePreset (Options& options, const juce::String& value, const juce::File& workingDirectory)
        {
            const auto file = workingDirectory.getChildFile (value);
            options.preset = juce::File();
            options.factoryPreset = file.existsAsFile() ? -1 : factoryPresetIndex (value);
            if (options.factoryPreset >= 0)
                return;
            if (! file.exists() && ! file.hasFileExtension ("vstpreset"))
                throw UserError ("--preset takes a .vstpreset file or the name of a factory preset, and '" + value
                                 + "' is neither (--list-presets lists the factory presets)");
            options.preset = presetPath ("--preset", value, workingDirectory);
        }

        // What --format, --bits, --float and --dither said, before they are
        // checked against each other and --out.
        struct FormatWords
        {
            juce::String container;  // "wav", "flac" or empty
            int bits = 0;            // 0: not given
            bool asFloat = false;
            juce::String dither;
        };

        juce::String oneOf (const juce::String& option, const juce::String& value, const juce::StringArray& allowed)
        {
            const auto word = value.trim().toLowerCase();
            if (! allowed.contains (word))
                throw UserError (option + " takes " + allowed.joinIntoString (" or ") + ", not '" + value + "'");
            return word;
        }

        OutputFormat chooseFormat (const FormatWords& words, const juce::File& output)
        {
            OutputFormat format;
            auto container = words.container;
            if (output != juce::File())
            {
                const auto named = output.getFileExtension().toLowerCase();
                if (container.isEmpty() && named == ".flac")
                    container = "flac";
                if (container.isNotEmpty() && (named == ".wav" || named == ".flac") && named != "." + container)
                    throw UserError ("--out names a " + named.substring (1).toUpperCase() + " file (" + output.getFullPathName() + ") but --format "
                                     + container + " was given");
            }
            format.container = container == "flac" ? OutputFormat::Container::flac : OutputFormat::Container::wav;

            if (words.asFloat && words.bits != 0 && words.bits != 32)
                throw UserError ("--float means --bits 32, which --bits " + juce::String (words.bits) + " contradicts");
            format.bits = words.asFloat ? 32 : words.bits != 0 ? words.bits
                                                               : 24;
            if (format.flac() && format.floatingPoint())
                throw UserError ("FLAC holds 16- or 24-bit samples, not 32-bit float: give --bits 16 or 24, or write a WAV");
            format.dither = words.dither != "none";
            return format;
        }

        void checkCombinations (const Options& options)
        {
            if (options.output != juce::File() && options.outputFolder != juce::File())
                throw UserError ("give either --out (one output file) or --out-dir (a folder for every output), not both");
            if (options.output != juce::File() && options.inputs.size() > 1)
                throw UserError ("--out names one output, but " + juce::String (options.inputs.size())
                                 + " inputs were given; use --out-dir DIR to render them all into one folder");
        }
    }

    Options parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory)
    {
        Options options;
        options.bundle = defaultBundle();
        FormatWords formatWords;

        auto optionsEnded = false;
        for (int i = 0; i < arguments.size(); ++i)
        {
            auto argument = arguments[i];
            // After "--" every argument is a file, even one named like an
            // option; before it, "-" alone is a file too, as elsewhere.
            if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
            {
                options.inputs.add (workingDirectory.getChildFile (argument));
                continue;
            }
            if (argument == "--")
            {
                optionsEnded = true;
                continue;
            }
            if (argument == "-h" || argument == "--help")
            {
                options.help = true;
                continue;
            }
            if (! argument.startsWith ("--"))
                throw UserError ("unknown option '" + argument + "' (see --help)");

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

            if (name == "--out")
                options.output = workingDirectory.getChildFile (value);
            else if (name == "--out-dir")
                options.outputFolder = workingDirectory.getChildFile (value);
            else if (name == "--set")
                options.settings.push_back (parseSetting (value));
            else if (name == "--block")
                options.blockSize = parseWholeNumber (name, value, 65536, "samples");
            else if (name == "--jobs")
                options.jobs = parseWholeNumber (name, value, maxJobs, "renders");
            else if (name == "--plugin")
                options.bundle = workingDirectory.getChildFile (value);
            else if (name == "--preset")
                choosePreset (options, value, workingDirectory);
            else if (name == "--save-preset")
                options.savePreset = presetPath (name, value, workingDirectory);
            else if (name == "--format")
                formatWords.container = oneOf (name, value, { "wav", "flac" });
            else if (name == "--bits")
                formatWords.bits = oneOf (name, value, { "16", "24", "32" }).getIntValue();
            else if (name == "--float")
                formatWords.asFloat = true;
            else if (name == "--dither")
                formatWords.dither = oneOf (name, value, { "tpdf", "none" });
            else if (name == "--strip-metadata")
                options.keepMetadata = false;
            else if (name == "--no-loudness")
                options.loudness = false;
            else if (name == "--overwrite")
                options.overwrite = true;
            else if (name == "--no-picture")
                options.picture = false;
            else if (name == "--list")
                options.listParameters = true;
            else if (name == "--json")
                options.json = true;
            else if (name == "--list-presets")
                options.listPresets = true;
            else if (name == "--version")
                options.version = true;
            else
                throw UserError ("unknown option '" + name + "' (see --help)");
        }

        options.format = chooseFormat (formatWords, options.output);
        checkCombinations (options);
        return options;
    }

    juce::String usageText()
    {
        return juce::String (juce::CharPointer_UTF8 (
            R"(Usage: zevo-render [INPUT...] [options]

Renders audio through the ZEVO DORO UMBRA plug-in (its VST3 module or LV2
bundle), hosted as a DAW hosts it, and draws a PNG of input, output and level
difference beside each result.

  INPUT...           WAV (RIFF or RF64), AIFF (or AIFF-C) or FLAC files, mono or
                     stereo, any sample rate, by what they hold, whatever their
                     names; without any, a built-in programme of a few seconds
                     is rendered
  --out PATH         where the output goes when there is one input (default:
                     <input>-umbra.wav beside the input, or
                     out/zevo-render-default.wav for the built-in programme;
                     .flac with --format flac); the PNG goes beside it with
                     the same name; a PATH ending in .flac writes FLAC
  --out-dir DIR      put every output in DIR as <input>-umbra.wav (or .flac)
                     and .png (DIR is created if its parent exists)
  --preset FILE      start from the settings in a VST3 preset (.vstpreset), as
                     a DAW exports them
  --preset NAME      start from a factory preset (where no file of that name
                     exists); --list-presets lists them
  --set ID=TEXT      set a parameter with its own value text, as a host would;
                     repeatable, and applied on top of --preset.
                     IDs: input output attack release ratio mix trim active
                     e.g. --set input=34 --set "attack=300 µs" --set ratio=ALL
                          --set mix=50 --set active=Off
  --save-preset FILE write the settings used to a VST3 preset (.vstpreset)
  --block N          host block size in samples (default 512)
  --jobs N           render N files at once, each in a process of its own
                     with its own plug-in instance (default: one per core;
                     on Windows files render one after another)
  --format wav|flac  the output's format (default wav; FLAC through libFLAC,
                     with its checksum)
  --bits 16|24|32    bits per sample (default 24; 32 is float, WAV only)
  --float            the same as --bits 32
  --dither tpdf|none how 16-bit output is rounded (default tpdf: triangular
                     dither, the same noise for the same file on every run)
  --strip-metadata   write no metadata (by default a WAV's bext, iXML, cue
                     points, their labels and LIST-INFO, and a FLAC's tags and
                     pictures, are kept, each as the output's format holds it)
  --no-loudness      skip the loudness figures (integrated, range, true peak)
  --overwrite        allow an output to replace its input file
  --plugin PATH      the .vst3 or .lv2 bundle to host (default: the VST3 this
                     build made, else the first in ~/.vst3, /usr/local/lib/vst3
                     and /usr/lib/vst3); preset files need the VST3
  --no-picture       skip the PNGs
  --json             print the summary as JSON on stdout, for scripts
  --list             list the parameters with their values and what they
                     accept, then stop (with --json: as JSON)
  --list-presets     list the factory presets with their settings, then stop
                     (with --json: as JSON)
  --version          print the version, then stop
  -h, --help         this text
  --                 what follows is input files, even names that start with -

With several inputs, each is rendered on its own; one that fails is named
with the reason on stderr, leaves nothing behind, and the others still render.
Summaries come in the order of the inputs, whatever finishes first. A file
that ends before its header says, whose data breaks off or contradicts its
header, or that changes while it is read, fails: nothing is padded with
silence. A WAV whose length was never written (a recording stopped
abruptly) is read to its end, with a warning. A metadata chunk or tag that
is damaged is left out, with a warning; the audio still renders. A WAV
output past 4 GiB is written as RF64.

Exit status: 0 when every render is written; 2 when an argument, file,
parameter or path needs fixing and nothing was written; 1 when some inputs
failed while others were written, or anything else went wrong.
)"));
    }
}
