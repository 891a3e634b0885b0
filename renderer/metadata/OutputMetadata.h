#pragma once

// What an output carries of its input's metadata, for the format it is
// written in:
//  - a WAV keeps a WAV's bext, iXML, cue points, their labels (LIST-adtl)
//    and LIST-INFO; from a FLAC it gets the LIST-INFO fields its tags map
//    to (TagMapping.h), and whatever chunks the FLAC kept in APPLICATION
//    "riff" blocks;
//  - a FLAC keeps a FLAC's tags and pictures; from a WAV it gets the tags
//    its LIST-INFO maps to, and its chunks in APPLICATION "riff" blocks, as
//    flac --keep-foreign-metadata keeps them, so that
//    flac -d --keep-foreign-metadata gives them back.
// The bext gets this render's coding-history line. ReplayGain tags are left
// out: they describe the loudness the render changes.
#include "metadata/Metadata.h"
#include "writing/OutputFormat.h"

namespace render
{
    struct OutputMetadata
    {
        std::vector<RiffChunk> chunks;      // in a WAV, or in a FLAC's "riff" blocks
        juce::StringArray vorbisComments;   // FLAC only
        std::vector<FlacPicture> pictures;  // FLAC only
        juce::StringArray notes;            // what the output cannot hold, for the summary

        RiffChunk* find (const juce::String& name);

        // The names of the chunks and blocks written, in the order written,
        // for the summary and --json: "VORBIS_COMMENT", "PICTURE", "bext",
        // "iXML", "cue", "LIST-adtl", "LIST-INFO".
        juce::StringArray names (const OutputFormat& format) const;
    };

    OutputMetadata planOutputMetadata (const Metadata& input, const OutputFormat& format, double sampleRate, int channels);
}
