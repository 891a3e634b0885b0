/*
 * Loads a whole input file into memory, and brings results to disk in two steps so that an
 * unfinished one does not show under its real name. A PendingFile creates a temporary file beside
 * the destination, the caller fills it, for a render through writeWav, and commit() moves it into
 * place. While it waits, its path also sits in a fixed table that the signal handler reads, which
 * covers the case where destructors do not run. Problems with the input or the destination throw
 * UserError; failures while writing throw std::runtime_error.
 */
#include "AudioFiles.h"
#include "Failure.h"

#include <csignal>
#include <cstring>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

namespace render
{
    namespace
    {
        // Ctrl-C in the middle of a long render must not leave hidden
        // temporary files behind either. The signal handler may only touch
        // plain memory and call unlink, so the paths live in fixed buffers.
        constexpr int maxPending = 4;
        constexpr size_t maxPathBytes = 4096;
        // A slot is free when its first byte is zero. The code in Main.cpp holds at most three at
        // once: a preset, and the WAV and PNG of the current job.
        char pendingPaths[maxPending][maxPathBytes] {};

        extern "C" void removePendingFilesAndStop (int signalNumber)
        {
#if ! JUCE_WINDOWS
            for (auto& path : pendingPaths)
                if (path[0] != 0)
                    ::unlink (path);
#endif
            // With the default action restored, raising the signal again ends the process as an
            // interrupted one, so the calling shell sees the true cause.
            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
        }

        int registerPending (const juce::File& file)
        {
            // A function-local static is initialised once, so the handlers are installed with the
            // first pending file and not again.
            static const bool installed = [] {
                std::signal (SIGINT, removePendingFilesAndStop);
                std::signal (SIGTERM, removePendingFilesAndStop);
                return true;
            }();
            juce::ignoreUnused (installed);

            const auto path = file.getFullPathName().toStdString();
            for (int slot = 0; slot < maxPending; ++slot)
                if (pendingPaths[slot][0] == 0 && path.size() < maxPathBytes)
                {
                    // The size test above leaves room for the terminating zero copied here: 4095
                    // bytes of path fit, 4096 do not.
                    std::memcpy (pendingPaths[slot], path.c_str(), path.size() + 1);
                    return slot;
                }
            // With no free slot, or too long a path, the file still works and its destructor still
            // cleans up; it is just not covered on an interrupt.
            return -1;
        }

        void unregisterPending (int slot)
        {
            if (slot >= 0)
                pendingPaths[slot][0] = 0;
        }
    }

    InputAudio readAudioFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            throw UserError ("input file not found: " + file.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            throw UserError ("cannot read " + file.getFullPathName()
                             + ": not a WAV, AIFF or FLAC file that can be decoded");

        const auto channels = (int) reader->numChannels;
        if (channels < 1 || channels > 2)
            throw UserError (file.getFullPathName() + " has " + juce::String (channels)
                             + " channels; only mono and stereo files can be rendered");
        if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
            throw UserError (file.getFullPathName() + " holds no audio");
        // AudioBuffer counts samples in int, so a longer file would not survive the cast below.
        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            throw UserError (file.getFullPathName() + " is too long to render in one piece");

        InputAudio input;
        input.sampleRate = reader->sampleRate;
        input.formatName = reader->getFormatName();
        input.bitsPerSample = (int) reader->bitsPerSample;
        input.audio.setSize (channels, (int) reader->lengthInSamples);
        if (! reader->read (&input.audio, 0, input.audio.getNumSamples(), 0, true, true))
            throw UserError ("cannot read the audio in " + file.getFullPathName());
        return input;
    }

    PendingFile::PendingFile (const juce::File& destination)
        : target (destination),
          temp (destination, juce::TemporaryFile::useHiddenFile)
    {
        const auto folder = destination.getParentDirectory();
        if (destination.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": it is a folder");
        if (! folder.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": the folder "
                             + folder.getFullPathName() + " does not exist");

        // Proving the folder writable now, rather than after the render, means
        // a bad path costs nothing and leaves nothing behind.
        const auto created = temp.getFile().create();
        if (created.failed())
            throw UserError ("cannot write in " + folder.getFullPathName() + ": " + created.getErrorMessage());
        signalSlot = registerPending (temp.getFile());
    }

    PendingFile::~PendingFile()
    {
        // The slot is freed before the members are destroyed, so temp deletes its file after this.
        unregisterPending (signalSlot);
    }

    void PendingFile::commit()
    {
        unregisterPending (signalSlot);
        // Once freed, the slot may go to another file. The -1 keeps the destructor from clearing
        // that file's entry.
        signalSlot = -1;
        if (! temp.overwriteTargetFileWithTemporary())
            throw std::runtime_error (("cannot move the finished file into place at " + target.getFullPathName()).toStdString());
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        // A FileOutputStream opens an existing file at its end, so it has to be rewound and cut to
        // replace the content rather than append to it.
        if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
            throw std::runtime_error (("cannot open " + file.getFullPathName() + " for writing").toStdString());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              asFloat ? 32 : 24, {}, 0));
        if (writer == nullptr)
            throw std::runtime_error ("the WAV writer refused this sample rate or channel count");
        // Until here the unique_ptr frees the stream if the writer is refused. Keeping it any
        // longer would delete the stream twice.
        stream.release();  // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
            throw std::runtime_error (("writing " + file.getFullPathName() + " failed (disk full?)").toStdString());
    }
}
