// zevo-render: renders files (or the built-in programme) through the built
// plug-in, hosted as a DAW hosts it, and writes each result as WAV with a PNG
// picture and a summary. See usageText() for the command line.
#include "Arguments.h"
#include "AudioFiles.h"
#include "DefaultProgramme.h"
#include "Failure.h"
#include "Jobs.h"
#include "Levels.h"
#include "ParameterSettings.h"
#include "Picture.h"
#include "PluginSetup.h"
#include "Presets.h"
#include "Progress.h"
#include "Render.h"
#include "Summary.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <optional>

namespace render
{
    namespace
    {
        // Jobs shorter than this render in a blink; a bar would only flicker.
        constexpr double progressBarAfterSeconds = 10.0;

        // One job's input, fully in memory, in the same form whether it came from a file or was
        // built in, so renderJob need not know which.
        struct Source
        {
            juce::AudioBuffer<float> audio;
            double sampleRate = 0.0;
            juce::String description;  // for the summary
            juce::String name;         // for the picture's title
        };

        Source loadSource (const Job& job)
        {
            // An empty input File is the mark of the built-in programme, as in parseArguments.
            if (job.input == juce::File())
            {
                auto programme = makeDefaultProgramme();
                return { std::move (programme.audio), programme.sampleRate, programme.description, "built-in programme" };
            }
            auto file = readAudioFile (job.input);
            // The buffer is moved, since copying would briefly hold a long file in memory twice.
            return { std::move (file.audio), file.sampleRate,
                     job.input.getFullPathName() + " (" + file.formatName + ", " + juce::String (file.bitsPerSample) + "-bit)",
                     job.input.getFileName() };
        }

        // What became of one job. The facts count when ok is true and the reason when it is false;
        // a failure with userError unset is one the user cannot mend by changing arguments or
        // files.
        struct Outcome
        {
            bool ok = false;
            bool userError = false;  // the user can fix it, and nothing was written
            juce::String reason;
            SummaryFacts facts;
        };

        // Reads latency and peaks from the facts, so renderJob must have filled those in before
        // the call. The settings line comes from the instance itself.
        PictureText pictureText (juce::AudioPluginInstance& instance, const Source& source, const SummaryFacts& facts)
        {
            PictureText text;
            text.title = instance.getName() + ": " + source.name;
            text.details = describeAudio (facts.channels, facts.sampleRate, facts.samples)
                           + "     latency " + juce::String (facts.latencySamples) + " samples, compensated"
                           + "     input peak " + juce::String (facts.input.peakDb, 1) + " dBFS, output peak "
                           + juce::String (facts.output.peakDb, 1) + " dBFS";
            text.settings = describeCurrentValues (instance, "     ");
            return text;
        }

        // One input, start to finish. Its files appear only when all of it
        // has succeeded; a throw leaves nothing behind.
        SummaryFacts renderJob (const Job& job, const PluginSetup& setup, const Options& options,
                                const ProgressCallback& progress)
        {
            // The source comes first because the plug-in instance has to be made for the source's
            // sample rate.
            const auto source = loadSource (job);
            auto instance = setup.instantiate (source.sampleRate);

            // Both destinations are claimed before the render, so a path that cannot be written
            // costs no rendering time. If anything later throws, the destructors remove the
            // temporary files.
            PendingFile wav (job.wav);
            std::optional<PendingFile> png;
            // An empty png path means no picture. A PendingFile can be neither copied nor moved,
            // so it is built in place inside the optional.
            if (job.png != juce::File())
                png.emplace (job.png);

            const auto rendered = renderThrough (*instance, source.audio, source.sampleRate, setup.blockSize(), progress);

            // Collected after the render because levels, latency and time depend on it. The same
            // record later feeds the text summary, the JSON report and the picture.
            SummaryFacts facts;
            facts.inputName = job.inputName();
            facts.source = source.description;
            facts.bundle = setup.bundle();
            facts.sampleRate = source.sampleRate;
            facts.channels = source.audio.getNumChannels();
            facts.samples = source.audio.getNumSamples();
            facts.blockSize = setup.blockSize();
            facts.settings = currentValues (*instance);
            facts.input = measureLevel (source.audio);
            facts.output = measureLevel (rendered.output);
            facts.difference = measureLevelDifference (source.audio, rendered.output, source.sampleRate);
            facts.latencySamples = rendered.latencySamples;
            facts.renderSeconds = rendered.seconds;
            facts.wav = wav.destination();
            facts.floatWav = options.floatOutput;

            // Both temporary files are written in full before either is committed, so trouble
            // while drawing or writing the picture also keeps the WAV from appearing.
            writeWav (wav.temporary(), rendered.output, source.sampleRate, options.floatOutput);
            if (png.has_value())
                writePng (drawPicture (source.audio, rendered.output, source.sampleRate, facts.difference,
                                       pictureText (*instance, source, facts)),
                          png->temporary());

            // Only now does anything appear under its real name.
            wav.commit();
            if (png.has_value())
            {
                png->commit();
                // Set after the commit, so the facts name a picture that is really in place;
                // without one the field keeps its default.
                facts.png = png->destination();
            }
            return facts;
        }

        // A reason that does not name the input gets the input's name in
        // front, so every line on stderr says which file it is about.
        juce::String namingTheInput (const Job& job, const juce::String& reason)
        {
            // Some messages already include the path of the input; the test keeps the name from
            // being printed twice.
            return reason.contains (job.inputName()) ? reason : job.inputName() + ": " + reason;
        }

        // Turns the exceptions of one job into an Outcome, so that a broken file does not stop the
        // jobs after it.
        Outcome attempt (const Job& job, const PluginSetup& setup, const Options& options, const ProgressCallback& progress)
        {
            Outcome outcome;
            try
            {
                outcome.facts = renderJob (job, setup, options, progress);
                outcome.ok = true;
            }
            catch (const UserError& error)
            {
                // Handlers are tried in order, so the one for UserError stands first; a more
                // general one ahead of it could take the error and lose this flag. A missing input
                // lands here, a failed write in the handler below.
                outcome.userError = true;
                outcome.reason = namingTheInput (job, error.what());
            }
            catch (const std::exception& error)
            {
                outcome.reason = namingTheInput (job, error.what());
            }
            return outcome;
        }

        // The sum of the job lengths is the scale of the progress bar, so a long file takes a
        // larger share of it than a short one.
        double totalSeconds (const std::vector<Job>& jobs)
        {
            double total = 0.0;
            for (const auto& job : jobs)
                total += job.seconds;
            return total;
        }

        // Every job in turn under one progress bar. Each one's summary is
        // printed as it lands (unless the summary is JSON, printed at the end),
        // and each failure at once, naming its input.
        std::vector<Outcome> renderAll (const std::vector<Job>& jobs, const PluginSetup& setup, const Options& options)
        {
            const auto total = totalSeconds (jobs);
            // With stderr sent to a file or pipe there is no bar, whatever the length of the jobs.
            ProgressBar progress (stderrIsTerminal() && total > progressBarAfterSeconds);
            // Gets one entry per job, in job order. runReportAsJson relies on this when it pairs
            // outcomes[i] with jobs[i].
            std::vector<Outcome> outcomes;
            double done = 0.0;
            for (const auto& job : jobs)
            {
                outcomes.push_back (attempt (job, setup, options, [&] (double fraction) {
                    // The fraction covers the current job alone and is weighted by its length.
                    // With jobs of 30 s and 10 s, halfway through the second gives (30 + 0.5 * 10)
                    // / 40 = 0.875.
                    progress.update ((done + fraction * job.seconds) / total);
                }));
                // Added for failed jobs too, or the bar would fall behind and not reach its end.
                done += job.seconds;

                const auto& outcome = outcomes.back();
                // The bar is cleared first so that the message or summary does not land on the
                // same terminal line. Failures go to stderr even with JSON, which leaves stdout to
                // the report.
                progress.clear();
                if (! outcome.ok)
                    std::cerr << "zevo-render: " << outcome.reason << "\n"
                              << std::flush;
                else if (! options.json)
                    std::cout << formatSummary (outcome.facts).toStdString() << std::flush;
            }
            progress.finish();
            return outcomes;
        }

        // The preset takes the same route as a render: the data goes to the temporary file, and
        // the real name appears once the write has succeeded.
        void commitPreset (PendingFile& file, const juce::MemoryBlock& data)
        {
            if (! file.temporary().replaceWithData (data.getData(), data.getSize()))
                throw std::runtime_error (("cannot write " + file.temporary().getFullPathName()).toStdString());
            file.commit();
        }

        bool anyWritten (const std::vector<Outcome>& outcomes)
        {
            return std::any_of (outcomes.begin(), outcomes.end(), [] (const Outcome& o) { return o.ok; });
        }

        // 0 when everything landed; 2 when nothing did and the user can fix
        // every cause; 1 otherwise.
        int exitCodeFor (const std::vector<Outcome>& outcomes)
        {
            // Two missing inputs give exitUserError. One missing beside one rendered gives
            // exitFailure, since something was written, and so does a full disk. An empty list
            // counts as success, because none_of holds for it.
            const auto failed = [] (const Outcome& o) { return ! o.ok; };
            const auto unfixable = [] (const Outcome& o) { return ! o.ok && ! o.userError; };
            if (std::none_of (outcomes.begin(), outcomes.end(), failed))
                return exitOk;
            if (! anyWritten (outcomes) && std::none_of (outcomes.begin(), outcomes.end(), unfixable))
                return exitUserError;
            return exitFailure;
        }

        void printJson (const juce::var& value)
        {
            std::cout << juce::JSON::toString (value, false).toStdString() << "\n"
                      << std::flush;
        }

        // Gathers the whole run into one object. A preset that was not given or not saved becomes
        // an empty var, written as null, so the keys stay the same from run to run.
        juce::var runReportAsJson (const PluginSetup& setup, const Options& options, const std::vector<Job>& jobs,
                                   const std::vector<Outcome>& outcomes, bool presetSaved)
        {
            juce::Array<juce::var> files;
            int rendered = 0;
            for (size_t i = 0; i < outcomes.size(); ++i)
            {
                files.add (outcomes[i].ok ? summaryAsJson (outcomes[i].facts) : failureAsJson (jobs[i].inputName(), outcomes[i].reason));
                rendered += outcomes[i].ok ? 1 : 0;
            }

            // DynamicObject is reference counted: the var returned from here takes hold of it, so
            // there is no delete. printParameterList does the same when it passes its object to
            // printJson.
            auto* report = new juce::DynamicObject();
            report->setProperty ("plugin", setup.bundle().getFullPathName());
            report->setProperty ("preset", options.preset == juce::File() ? juce::var() : juce::var (options.preset.getFullPathName()));
            report->setProperty ("savedPreset", presetSaved ? juce::var (options.savePreset.getFullPathName()) : juce::var());
            report->setProperty ("files", files);
            report->setProperty ("rendered", rendered);
            report->setProperty ("failed", (int) outcomes.size() - rendered);
            return report;
        }

        // Runs before any job is planned, so a listing needs neither an input nor a writable
        // destination.
        int printParameterList (const PluginSetup& setup, const Options& options)
        {
            auto instance = setup.instantiate (48000.0);
            if (! options.json)
            {
                std::cout << listParameters (*instance).toStdString();
                return exitOk;
            }
            auto* report = new juce::DynamicObject();
            report->setProperty ("plugin", setup.bundle().getFullPathName());
            report->setProperty ("format", instance->getPluginDescription().pluginFormatName);
            report->setProperty ("parameters", listParametersAsJson (*instance));
            printJson (report);
            return exitOk;
        }

        int run (const juce::StringArray& arguments)
        {
            const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
            const auto options = parseArguments (arguments, workingDirectory);
            if (options.help)
            {
                std::cout << usageText().toStdString();
                return exitOk;
            }

            // Everything shared by all inputs is checked before anything
            // touches the disk: the plug-in, the preset and the settings, then
            // every destination.
            const PluginSetup setup (options);
            if (options.listParameters)
                return printParameterList (setup, options);

            // This instance renders nothing. Making it brings out trouble with the plug-in while
            // there is still nothing to undo, and it supplies the preset data below.
            const auto checked = setup.instantiate (48000.0);
            const auto jobs = planJobs (options, workingDirectory);
            std::optional<PendingFile> preset;
            juce::MemoryBlock presetData;  // the settings every render uses
            if (options.savePreset != juce::File())
            {
                presetData = makePreset (*checked);
                // Claims the preset's destination before the renders, so an unwritable path stops
                // the run early. If nothing renders, the PendingFile goes out of scope uncommitted
                // and its temporary file is removed.
                preset.emplace (options.savePreset);
            }
            const auto madeFolder = makeOutputFolder (options, jobs);

            const auto outcomes = renderAll (jobs, setup, options);
            const auto written = anyWritten (outcomes);
            // deleteFile does not remove a folder that has content, unlike deleteRecursively. An
            // empty madeFolder means there is no folder to take back.
            if (! written && madeFolder != juce::File())
                madeFolder.deleteFile();  // empty: nothing landed in it

            // The preset is written with the renders, and not at all when
            // nothing rendered.
            if (preset.has_value() && written)
            {
                // One finished render is enough for the preset to be saved, even if other jobs
                // failed.
                commitPreset (*preset, presetData);
                if (! options.json)
                    std::cout << "  preset saved      " << options.savePreset.getFullPathName() << "\n";
            }

            // Printed last and in one piece, after the preset, so that the report can say whether
            // it was saved.
            if (options.json)
                printJson (runReportAsJson (setup, options, jobs, outcomes, preset.has_value() && written));
            return exitCodeFor (outcomes);
        }
    }
}

int main (int argc, char* argv[])
{
    // The message manager must exist before a plug-in is hosted; nothing here
    // opens a window, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray arguments;
    // Starts at 1 to skip the program's own name. Decoding as UTF-8 keeps file names and values
    // such as "300 µs" intact.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // Failures of single jobs have become outcomes by now. What reaches the handlers below
        // concerns the whole run, such as a bad argument or a preset that cannot be written.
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
