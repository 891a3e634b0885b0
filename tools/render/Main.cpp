// zevo-render: renders a file (or the built-in programme) through the built
// VST3 bundle, hosted as a DAW hosts it, and writes the result as WAV with a
// PNG picture and a summary. See usageText() for the command line.
#include "Arguments.h"
#include "AudioFiles.h"
#include "DefaultProgramme.h"
#include "Failure.h"
#include "Levels.h"
#include "ParameterSettings.h"
#include "Picture.h"
#include "Progress.h"
#include "Render.h"
#include "Summary.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <optional>

namespace render
{
    namespace
    {
        // Inputs shorter than this render in a blink; a bar would only flicker.
        constexpr double progressBarAfterSeconds = 10.0;

        struct Source
        {
            juce::AudioBuffer<float> audio;
            double sampleRate = 0.0;
            juce::String description;   // for the summary
            juce::String name;          // for the picture's title
        };

        Source loadSource (const Options& options)
        {
            if (options.input == juce::File())
            {
                auto programme = makeDefaultProgramme();
                return { std::move (programme.audio), programme.sampleRate, programme.description, "built-in programme" };
            }
            auto file = readAudioFile (options.input);
            return { std::move (file.audio), file.sampleRate,
                     options.input.getFullPathName() + " (" + file.formatName + ", " + juce::String (file.bitsPerSample) + "-bit)",
                     options.input.getFileName() };
        }

        void checkDestination (const Options& options)
        {
            if (! options.output.hasFileExtension ("wav"))
                throw UserError ("the output is written as WAV, so its name must end in .wav: "
                                 + options.output.getFullPathName());

            if (options.input != juce::File() && ! options.overwrite
                && (options.output == options.input
                    || options.output.getLinkedTarget() == options.input.getLinkedTarget()))
                throw UserError ("refusing to overwrite the input " + options.input.getFullPathName()
                                 + "; give another --out, or --overwrite to replace it");

            // The default folder for the built-in programme is ours to make.
            if (options.input == juce::File() && ! options.outputGiven)
                if (auto made = options.output.getParentDirectory().createDirectory(); made.failed())
                    throw UserError ("cannot create " + options.output.getParentDirectory().getFullPathName() + ": "
                                     + made.getErrorMessage());
        }

        int run (const juce::StringArray& arguments)
        {
            const auto options = parseArguments (arguments, juce::File::getCurrentWorkingDirectory());
            if (options.help)
            {
                std::cout << usageText().toStdString();
                return exitOk;
            }

            if (options.listParameters)
            {
                auto instance = loadPlugin (options.bundle, 48000.0, options.blockSize);
                std::cout << listParameters (*instance).toStdString();
                return exitOk;
            }

            // Everything the user gave is checked before anything touches the
            // disk: the input, the plug-in, the settings, then the destination.
            const auto source = loadSource (options);
            auto instance = loadPlugin (options.bundle, source.sampleRate, options.blockSize);
            const auto changes = resolveSettings (*instance, options.settings);
            applySettings (changes);

            checkDestination (options);
            PendingFile wav (options.output);
            std::optional<PendingFile> png;
            if (options.picture)
                png.emplace (options.output.withFileExtension ("png"));

            const auto samples = source.audio.getNumSamples();
            ProgressBar progress (stderrIsTerminal() && samples / source.sampleRate > progressBarAfterSeconds);
            const auto rendered = renderThrough (*instance, source.audio, source.sampleRate, options.blockSize,
                                                 [&progress] (double fraction) { progress.update (fraction); });
            progress.finish();

            SummaryFacts facts;
            facts.source = source.description;
            facts.bundle = options.bundle;
            facts.sampleRate = source.sampleRate;
            facts.channels = source.audio.getNumChannels();
            facts.samples = samples;
            facts.blockSize = options.blockSize;
            facts.settings = describeCurrentValues (*instance, "  ");
            facts.input = measureLevel (source.audio);
            facts.output = measureLevel (rendered.output);
            facts.difference = measureLevelDifference (source.audio, rendered.output, source.sampleRate);
            facts.latencySamples = rendered.latencySamples;
            facts.renderSeconds = rendered.seconds;
            facts.wav = wav.destination();
            facts.floatWav = options.floatOutput;

            writeWav (wav.temporary(), rendered.output, source.sampleRate, options.floatOutput);
            if (png.has_value())
            {
                PictureText text;
                text.title = instance->getName() + ": " + source.name;
                text.details = describeAudio (facts.channels, facts.sampleRate, samples)
                             + "     latency " + juce::String (rendered.latencySamples) + " samples, compensated"
                             + "     input peak " + juce::String (facts.input.peakDb, 1) + " dBFS, output peak "
                             + juce::String (facts.output.peakDb, 1) + " dBFS";
                text.settings = describeCurrentValues (*instance, "     ");
                writePng (drawPicture (source.audio, rendered.output, source.sampleRate, facts.difference, text),
                          png->temporary());
            }

            // Only now does anything appear under its real name.
            wav.commit();
            if (png.has_value())
            {
                png->commit();
                facts.png = png->destination();
            }

            std::cout << formatSummary (facts).toStdString() << std::flush;
            return exitOk;
        }
    }
}

int main (int argc, char* argv[])
{
    // The message manager must exist before a plug-in is hosted; nothing here
    // opens a window, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return render::run (arguments);
    }
    catch (const render::UserError& error)
    {
        std::cerr << "zevo-render: " << error.what() << "\n";
        return render::exitUserError;
    }
    catch (const std::exception& error)
    {
        std::cerr << "zevo-render: " << error.what() << "\n";
        return render::exitFailure;
    }
}
