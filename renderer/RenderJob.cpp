#include "RenderJob.h"
#include "reading/AudioInput.h"
#include "DefaultProgramme.h"
#include "Failure.h"
#include "measuring/Levels.h"
#include "NativeFiles.h"
#include "ParameterSettings.h"
#include "writing/PendingFile.h"
#include "measuring/Picture.h"
#include "Summary.h"
#include "writing/WavWriter.h"

#include <optional>

namespace render
{
    namespace
    {
        struct Source
        {
            std::unique_ptr<AudioInput> audio;
            juce::String description;  // for the summary
            juce::String name;         // for the picture's title
        };

        Source openSource (const Job& job)
        {
            if (job.input == juce::File())
            {
                auto programme = makeDefaultProgramme();
                return { audioInMemory (std::move (programme.audio), programme.sampleRate), programme.description, "built-in programme" };
            }
            auto file = openAudioFile (job.input);
            auto description = job.input.getFullPathName() + " (" + file->formatName() + ", " + juce::String (file->bitsPerSample()) + "-bit)";
            return { std::move (file), description, shownText (job.input.getFileName()) };
        }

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

        // What is measured of one side of the render (input or output) as it
        // streams past, besides the level difference between the two.
        struct Measures
        {
            Measures (const AudioInput& audio, bool forPicture) : level (audio.channels())
            {
                if (forPicture)
                    waveform.emplace (audio.length());
            }

            void add (const juce::AudioBuffer<float>& audio, int start, int count)
            {
                level.add (audio, start, count);
                if (waveform.has_value())
                    waveform->add (audio, start, count);
            }

            LevelMeter level;
            std::optional<WaveformColumns> waveform;
        };

        // Throws; its files appear only when all of it has succeeded.
        SummaryFacts renderFiles (const Job& job, const PluginSetup& setup, const Options& options, const ProgressCallback& progress)
        {
            const auto source = openSource (job);
            auto& audio = *source.audio;
            auto instance = setup.instantiate (audio.sampleRate());

            PendingFile wav (job.wav);
            std::optional<PendingFile> png;
            if (job.png != juce::File())
                png.emplace (job.png);

            WavWriter writer (wav.createOutputStream(), wav.destination(), audio.sampleRate(), audio.channels(), options.floatOutput);
            const auto seconds = (double) audio.length() / audio.sampleRate();
            Measures input (audio, png.has_value()), output (audio, png.has_value());
            std::optional<DifferenceCurve> curve;
            if (png.has_value())
                curve.emplace (seconds);
            LevelDifferenceMeter difference (audio.channels(), audio.sampleRate(), audio.length(), [&] (juce::int64 window, float db) {
                if (curve.has_value())
                    curve->add (window, db);
            });

            RenderStreams streams;
            streams.input = [&] (const juce::AudioBuffer<float>& samples, int start, int count) {
                input.add (samples, start, count);
                difference.addInput (samples, start, count);
            };
            streams.output = [&] (const juce::AudioBuffer<float>& samples, int start, int count) {
                writer.write (samples, start, count);
                output.add (samples, start, count);
                difference.addOutput (samples, start, count);
            };
            streams.progress = progress;
            const auto rendered = renderThrough (*instance, audio, setup.blockSize(), streams);
            writer.finish();

            SummaryFacts facts;
            facts.inputName = job.inputName();
            facts.source = source.description;
            facts.warning = audio.warning();
            facts.bundle = setup.bundle();
            facts.sampleRate = audio.sampleRate();
            facts.channels = audio.channels();
            facts.samples = audio.length();
            facts.blockSize = setup.blockSize();
            facts.settings = currentValues (*instance);
            facts.input = input.level.level();
            facts.output = output.level.level();
            facts.difference = difference.result();
            facts.latencySamples = rendered.latencySamples;
            facts.renderSeconds = rendered.seconds;
            facts.wav = wav.destination();
            facts.floatWav = options.floatOutput;

            if (png.has_value())
            {
                PictureData picture;
                picture.durationSeconds = seconds;
                picture.input = &*input.waveform;
                picture.output = &*output.waveform;
                picture.difference = &facts.difference;
                picture.curve = &*curve;
                writePng (drawPicture (picture, pictureText (*instance, source, facts)), *png->createOutputStream());
            }

            // Only now does anything appear under its real name.
            wav.commit();
            if (png.has_value())
            {
                png->commit();
                facts.png = png->destination();
            }
            return facts;
        }

        // A reason that does not name the input gets the input's name in
        // front, so every line on stderr says which file it is about.
        juce::String namingTheInput (const Job& job, const juce::String& reason)
        {
            return reason.contains (job.inputName()) ? reason : job.inputName() + ": " + reason;
        }
    }

    Outcome renderJob (const Job& job, const PluginSetup& setup, const Options& options, const ProgressCallback& progress)
    {
        Outcome outcome;
        try
        {
            const auto facts = renderFiles (job, setup, options, progress);
            outcome.ok = true;
            if (facts.warning.isNotEmpty())
                outcome.warning = namingTheInput (job, facts.warning);
            outcome.summary = formatSummary (facts);
            outcome.report = summaryAsJson (facts);
            return outcome;
        }
        catch (const UserError& error)
        {
            outcome.userError = true;
            outcome.reason = namingTheInput (job, error.what());
        }
        catch (const std::exception& error)
        {
            outcome.reason = namingTheInput (job, error.what());
        }
        outcome.report = failureAsJson (job.inputName(), outcome.reason);
        return outcome;
    }

    juce::var outcomeAsJson (const Outcome& outcome)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("ok", outcome.ok);
        object->setProperty ("userError", outcome.userError);
        object->setProperty ("reason", outcome.reason);
        object->setProperty ("warning", outcome.warning);
        object->setProperty ("summary", outcome.summary);
        object->setProperty ("report", outcome.report);
        return object;
    }

    Outcome outcomeFromJson (const juce::var& json)
    {
        Outcome outcome;
        outcome.ok = json["ok"];
        outcome.userError = json["userError"];
        outcome.reason = json["reason"].toString();
        outcome.warning = json["warning"].toString();
        outcome.summary = json["summary"].toString();
        outcome.report = json["report"];
        return outcome;
    }
}
