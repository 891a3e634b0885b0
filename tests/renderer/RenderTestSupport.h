#pragma once

// Runs the built zevo-render as a user would, in a child process, over real
// files written into a scratch folder.
#include <juce_audio_formats/juce_audio_formats.h>
#include "support/ScratchFolder.h"
#include "support/TestPaths.h"
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace rendertest
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;  // stdout and stderr together
    };

    // Runs a program in a child process and waits for it.
    inline Run runProcess (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        Run run;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (120000))
            run.exitCode = (int) process.getExitCode();
        return run;
    }

    // Runs zevo-render with the arguments, optionally inside a working folder.
    inline Run runRender (const juce::StringArray& arguments, const juce::File& workingDirectory = {})
    {
        juce::StringArray command;
        if (workingDirectory != juce::File())
            command.addArray ({ "/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", workingDirectory.getFullPathName() });
        command.add (testpaths::renderExe);
        command.addArray (arguments);
        return runProcess (command);
    }

    // Runs a Python 3 script with the zevo-render executable and the given
    // arguments after it, as sys.argv[1:]. The script's own exit status and
    // output say whether what it checked holds.
    inline Run runPython (const juce::String& script, const juce::StringArray& arguments)
    {
        juce::StringArray command { "python3", "-c", script, testpaths::renderExe };
        command.addArray (arguments);
        return runProcess (command);
    }

    // The report a run with --json printed, after any other output.
    inline juce::var jsonOf (const Run& run)
    {
        return juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false));
    }

    // A parameterised case's name as ctest shows it: the case's own.
    template <typename Case>
    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        return info.param.name;
    }

    // A folder of its own for each test, removed afterwards.
    struct Scratch
    {
        testsupport::ScratchFolder made { "zevo-render-test-" };
        juce::File folder { made.path().string() };

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        // Every file below the folder, hidden ones included, as relative paths.
        juce::StringArray listing() const
        {
            juce::StringArray names;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getRelativePathFrom (folder));
            names.sort (false);
            return names;
        }
    };

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
    };

    // Writes WAV as 32-bit float, so what the tool reads is exactly what the
    // test wrote; AIFF and FLAC (by the file's extension) as 24-bit; or with
    // the bits given.
    inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample = 0)
    {
        file.deleteFile();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        ASSERT_NE (format, nullptr) << file.getFullPathName();
        const auto defaultBits = file.hasFileExtension ("wav") ? 32 : 24;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(),
                                     bitsPerSample != 0 ? bitsPerSample : defaultBits, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFullPathName();
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    // A file's bytes as they stand on disk.
    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    inline Audio readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        Audio audio;
        if (reader == nullptr)
            return audio;
        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = (int) reader->bitsPerSample;
        audio.floatingPoint = reader->usesFloatingPointData;
        audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
        return audio;
    }

    // A buffer filled sample by sample: f (channel, seconds).
    inline juce::AudioBuffer<float> generate (int channels, double sampleRate, double seconds,
                                              const std::function<float (int, double)>& f)
    {
        juce::AudioBuffer<float> buffer (channels, (int) std::lround (seconds * sampleRate));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, f (c, i / sampleRate));
        return buffer;
    }

    inline double rmsDb (const juce::AudioBuffer<float>& audio, double fromSeconds, double toSeconds, double sampleRate)
    {
        const auto from = (int) (fromSeconds * sampleRate), to = (int) (toSeconds * sampleRate);
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
        return 10.0 * std::log10 (sum / ((to - from) * audio.getNumChannels()) + 1.0e-30);
    }
}
