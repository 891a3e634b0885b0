// zevo-render: renders files (or the built-in programme) through the built
// plug-in, hosted as a DAW hosts it, and writes each result as WAV with a PNG
// picture and a summary. See usageText() for the command line.
#include "Arguments.h"
#include "batch/Batch.h"
#include "FactoryPresetList.h"
#include "Failure.h"
#include "batch/Jobs.h"
#include "NativeFiles.h"
#include "ParameterSettings.h"
#include "writing/PendingFile.h"
#include "PluginSetup.h"
#include "Presets.h"
#include "Summary.h"
#include "batch/Workers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace render
{
    namespace
    {
        void commitPreset (PendingFile& file, const juce::MemoryBlock& data)
        {
            if (! file.createOutputStream()->write (data.getData(), data.getSize()))
                throw std::runtime_error (("cannot write " + file.destination().getFullPathName()).toStdString());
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
            std::cout << shownJson (juce::JSON::toString (value, false)).toStdString() << "\n"
                      << std::flush;
        }

        juce::var runReportAsJson (const PluginSetup& setup, const Options& options, const std::vector<Outcome>& outcomes, bool presetSaved)
        {
            juce::Array<juce::var> files;
            int rendered = 0;
            for (const auto& outcome : outcomes)
            {
                files.add (outcome.report);
                rendered += outcome.ok ? 1 : 0;
            }

            auto* report = new juce::DynamicObject();
            report->setProperty ("plugin", setup.bundle().getFullPathName());
            report->setProperty ("preset", options.factoryPreset >= 0       ? juce::var (factoryPresetName (options.factoryPreset))
                                           : options.preset == juce::File() ? juce::var()
                                                                            : juce::var (options.preset.getFullPathName()));
            report->setProperty ("savedPreset", presetSaved ? juce::var (options.savePreset.getFullPathName()) : juce::var());
            report->setProperty ("files", files);
            report->setProperty ("rendered", rendered);
            report->setProperty ("failed", (int) outcomes.size() - rendered);
            return report;
        }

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
            const auto workingDirectory = workingFolder();
            auto options = parseArguments (arguments, workingDirectory);
            if (options.help)
            {
                std::cout << usageText().toStdString();
                return exitOk;
            }
            if (options.version)
            {
                std::cout << "zevo-render " ZEVO_VERSION "\n";
                return exitOk;
            }
            if (options.listPresets)
            {
                if (options.json)
                    printJson (listFactoryPresetsAsJson());
                else
                    std::cout << listFactoryPresets().toStdString();
                return exitOk;
            }
            if (options.jobs == 0)
                options.jobs = availableCores();

            // Everything shared by all inputs is checked before anything
            // touches the disk: the plug-in, the preset and the settings, then
            // every destination.
            const PluginSetup setup (options);
            if (options.listParameters)
                return printParameterList (setup, options);

            auto checked = setup.instantiate (48000.0);
            const auto jobs = planJobs (options, workingDirectory);
            std::optional<PendingFile> preset;
            juce::MemoryBlock presetData;  // the settings every render uses
            if (options.savePreset != juce::File())
            {
                presetData = makePreset (*checked);
                preset.emplace (options.savePreset);
            }
            checked.reset();  // each render makes its own
            const auto madeFolder = makeOutputFolder (options, jobs);

            const auto outcomes = renderBatch (jobs, setup, options, arguments);
            const auto written = anyWritten (outcomes);
            if (! written && madeFolder != juce::File())
                removeEmptyFolder (madeFolder);  // nothing landed in it

            // The preset is written with the renders, and not at all when
            // nothing rendered.
            if (preset.has_value() && written)
            {
                commitPreset (*preset, presetData);
                if (! options.json)
                    std::cout << "  preset saved      " << shownText (options.savePreset.getFullPathName()) << "\n";
            }

            if (options.json)
                printJson (runReportAsJson (setup, options, outcomes, preset.has_value() && written));
            return exitCodeFor (outcomes);
        }
    }
}

int main (int argc, char* argv[])
{
#if JUCE_LINUX || JUCE_BSD
    // Nothing here opens a window, so no display is needed, and none may be
    // used: the framework, and the hosted plug-in's copy of it, would connect
    // to the X server named by DISPLAY (or to :0 without one) as they start.
    // A render would then hang on a display that never answers and end with
    // one that goes away (a desktop logged out under a terminal multiplexer,
    // a dropped ssh -X), taking its batch with it. A name that is no display
    // keeps this process, the plug-in and the workers (which inherit it) off
    // X altogether.
    ::setenv ("DISPLAY", "none", 1);
#endif

    // The message manager must exist before a plug-in is hosted.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Names need not be UTF-8: they come in as they are (NativeFiles.h).
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (render::fromNativeName (argv[i]));

    try
    {
#if ZEVO_RENDER_POSIX
        if (arguments[0] == render::workerArgument)
        {
            arguments.remove (0);
            return render::runWorker (arguments);
        }
#endif
        return render::run (arguments);
    }
    catch (const render::UserError& error)
    {
        std::cerr << "zevo-render: " << render::shownText (juce::String::fromUTF8 (error.what())) << "\n";
        return render::exitUserError;
    }
    catch (const std::exception& error)
    {
        std::cerr << "zevo-render: " << render::shownText (juce::String::fromUTF8 (error.what())) << "\n";
        return render::exitFailure;
    }
}
