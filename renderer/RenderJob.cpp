#include "RenderJob.h"
#include "reading/AudioInput.h"
#include "DefaultProgramme.h"
#include "metadata/Bext.h"
#include "metadata/OutputMetadata.h"
#include "writing/AudioWriter.h"
#include "writing/SampleQuantiser.h"
#include "Failure.h"
#include "measuring/Levels.h"
#include "NativeFiles.h"
#include "ParameterSettings.h"
#include "writing/PendingFile.h"
#include "measuring/Picture.h"
#include "Summary.h"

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
            if (facts.inputLoudness.has_value() && facts.outputLoudness.has_value())
                text.loudness = "loudness in: " + describeLoudness (*facts.inputLoudness) + "     out: " + describeLoudness (*facts.outputLoudness);
            text.settings = describeCurrentValues (instance, "     ");
            return text;
        }

        // What is measured of one side of the render (input or output) as it
        // streams past, besides the level difference between the two.
        struct Measures
        {
            Measures (const AudioInput& audio, bool forPicture, bool forLoudness) : level (audio.channels())
            {
                if (forPicture)
                    waveform.emplace (audio.length());
                if (forLoudness)
                    loudness.emplace (audio.channels(), audio.sampleRate());
            }

            void add (const juce::AudioBuffer<float>& audio, int start, int count)
            {
                level.add (audio, start, count);
                if (waveform.has_value())
                    waveform->add (audio, start, count);
                if (loudness.has_value())
                    loudness->add (audio, start, count);
            }

            std::optional<Loudness> loudnessFigures() const
            {
                return loudness.has_value() ? std::optional<Loudness> (loudness->result()) : std::nullopt;
            }

            LevelMeter level;
            std::optional<WaveformColumns> waveform;
            std::optional<LoudnessMeter> loudness;
        };

        // A bext of version 2 or later keeps the loudness of the audio it
        // describes: the output's, measured for it even with --no-loudness.
        bool bextWantsLoudness (OutputMetadata& metadata)
        {
            const auto* bext = metadata.find ("bext");
            return bext != nullptr && bextVersion (bext->body) >= 2;
        }

        void putLoudnessInBext (OutputMetadata& metadata, const Loudness& loudness)
        {
            if (auto* bext = metadata.find ("bext"))
                setBextLoudness (bext->body, { loudness.integratedLufs, loudness.rangeLu, loudness.truePeakDbtp, loudness.maxMomentaryLufs,
                                               loudness.maxShortTermLufs });
        }

        // Throws; its files appear only when all of it has succeeded.
        SummaryFacts renderFiles (const Job& job, const PluginSetup& setup, const Options& options, const ProgressCallback& progress)
        {
            const auto source = openSource (job);
            auto& audio = *source.audio;
            auto instance = setup.instantiate (audio.sampleRate());

            PendingFile result (job.output);
            std::optional<PendingFile> png;
            if (job.png != juce::File())
                png.emplace (job.png);

            const auto& format = options.format;
            auto metadata = options.keepMetadata ? planOutputMetadata (audio.metadata(), format, audio.sampleRate(), audio.channels())
                                                 : OutputMetadata();
            SampleQuantiser quantiser (format);
            auto writer = makeAudioWriter (result.createOutputStream(), result.destination(), format, audio.sampleRate(), audio.channels(),
                                           audio.length(), metadata, quantiser);

            const auto seconds = (double) audio.length() / audio.sampleRate();
            Measures input (audio, png.has_value(), options.loudness), output (audio, png.has_value(), options.loudness || bextWantsLoudness (metadata));
            std::optional<DifferenceCurve> curve;
            if (png.has_value())
                curve.emplace (seconds);
            LevelDifferenceMeter difference (audio.channels(), audio.sampleRate(), audio.length(), [&] (juce::int64 window, float db) {
                if (curve.has_value())
                    curve->add (window, db);
            });

            RenderStreams streams;
            streams.input = [&] (const juce::AudioBuffer<float>& samples, int start, int count) {
                quantiser.seedFrom (samples, start, count);
                input.add (samples, start, count);
                difference.addInput (samples, start, count);
            };
            streams.output = [&] (const juce::AudioBuffer<float>& samples, int start, int count) {
                writer->write (samples, start, count);
                output.add (samples, start, count);
                difference.addOutput (samples, start, count);
            };
            streams.progress = progress;
            const auto rendered = renderThrough (*instance, audio, setup.blockSize(), streams);

            const auto outputLoudness = output.loudnessFigures();
            if (outputLoudness.has_value())
                putLoudnessInBext (metadata, *outputLoudness);
            writer->finish (metadata.chunks);

            SummaryFacts facts;
            facts.inputName = job.inputName();
            facts.source = source.description;
            if (audio.warning().isNotEmpty())
                facts.warnings.add (audio.warning());
            if (options.keepMetadata)
                facts.warnings.addArray (audio.metadata().leftOut);
            facts.bundle = setup.bundle();
            facts.sampleRate = audio.sampleRate();
            facts.channels = audio.channels();
            facts.samples = audio.length();
            facts.blockSize = setup.blockSize();
            facts.settings = currentValues (*instance);
            facts.input = input.level.level();
            facts.output = output.level.level();
            if (options.loudness)
            {
                facts.inputLoudness = input.loudnessFigures();
                facts.outputLoudness = outputLoudness;
            }
            facts.difference = difference.result();
            facts.latencySamples = rendered.latencySamples;
            facts.renderSeconds = rendered.seconds;
            facts.outputFile = result.destination();
            facts.format = format;
            facts.rf64 = writer->rf64();
            facts.metadata = metadata.names (format);
            facts.metadataStripped = ! options.keepMetadata;
            facts.metadataNotes = metadata.notes;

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
            result.commit();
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
            for (const auto& warning : facts.warnings)
                outcome.warnings.add (namingTheInput (job, warning));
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
        object->setProperty ("warnings", juce::StringArray (outcome.warnings));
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
        if (const auto* warnings = json["warnings"].getArray())
            for (const auto& warning : *warnings)
                outcome.warnings.add (warning.toString());
        outcome.summary = json["summary"].toString();
        outcome.report = json["report"];
        return outcome;
    }
}
