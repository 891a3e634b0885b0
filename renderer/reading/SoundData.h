#pragma once

// Where a WAV (RIFF or RF64) or AIFF (or AIFF-C) file keeps its samples, how
// they are stored and how many there are, read from the chunks themselves and
// checked against the bytes that are there. Decoders fill whatever a file
// lacks with zeros, or stop early, and do not say so; comparing the header
// with the file is how a cut-off file is told from a whole one, and a header
// a recorder never finished from an empty file. What is found here is the
// whole truth about the container: the decoder is handed the samples alone.
#include "Failure.h"
#include "metadata/Metadata.h"
#include "reading/InputFile.h"

namespace render
{
    struct SoundData
    {
        juce::String format;  // "WAV file" or "AIFF file", as summaries give it
        int channels = 0;
        double sampleRate = 0.0;
        int bitsPerSample = 0;  // the bits that carry the signal, as the header gives them

        // How each sample is stored.
        enum class Encoding
        {
            signedInteger,
            unsignedInteger,  // 8-bit WAV
            floatingPoint,
            aLaw,
            muLaw
        };
        Encoding encoding = Encoding::signedInteger;
        int bytesPerSample = 0;
        bool bigEndian = false;

        juce::int64 offset = 0;  // the first byte of the first sample
        juce::int64 frames = 0;  // what is read
        juce::String warning;    // something the user should know, or empty
        Metadata metadata;       // the chunks kept for the output

        int bytesPerFrame() const noexcept { return channels * bytesPerSample; }
    };

    // Throws UserError when the file holds fewer frames than its header
    // announces.
    inline void checkTheFileHoldsWhatItAnnounces (const InputFile& file, juce::int64 announced, juce::int64 available, double sampleRate)
    {
        if (available < announced)
            throw UserError (file.name() + " ends early: its header announces " + secondsOf (announced, sampleRate) + " of audio, the file holds "
                             + secondsOf (available, sampleRate) + " (cut short, as by an interrupted copy, or damaged)");
    }

    // Each throws UserError naming the file when it is not of its kind, its
    // header cannot be used, its samples are stored in a way that is not read
    // here, or its header announces more audio than the file holds.
    SoundData findWavSoundData (InputFile& file);
    SoundData findAiffSoundData (InputFile& file);
}
