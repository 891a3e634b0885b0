#pragma once

// What a file says about its audio besides the samples, as read from the
// input: the RIFF chunks a post house relies on (a Broadcast WAV's bext with
// the timeline position, iXML, cue points and their labels, LIST/INFO), and a
// FLAC's tags and pictures. Only what was found whole is here: a chunk or tag
// that cannot be kept whole is left out, with the reason in leftOut, and is
// never written damaged.
#include <juce_core/juce_core.h>

#include <vector>

namespace render
{
    // One RIFF chunk, kept whole: its ID and its contents, without a pad byte.
    struct RiffChunk
    {
        juce::String name;    // as summaries name it: "bext", "iXML", "cue", "LIST-adtl" or "LIST-INFO"
        juce::uint32 id = 0;  // the four characters, big-endian
        juce::MemoryBlock body;
    };

    // A FLAC PICTURE block: cover art and the like.
    struct FlacPicture
    {
        juce::uint32 type = 0;  // front cover, back cover, ... as FLAC numbers them
        juce::String mimeType;
        juce::String description;
        juce::uint32 width = 0, height = 0, depth = 0, colours = 0;
        juce::MemoryBlock data;
    };

    struct Metadata
    {
        // A WAV's own, or those a FLAC keeps in APPLICATION "riff" blocks
        // (as flac --keep-foreign-metadata stores them), in file order.
        std::vector<RiffChunk> chunks;
        juce::StringArray vorbisComments;   // a FLAC's tags, "FIELD=value", in order
        std::vector<FlacPicture> pictures;  // a FLAC's PICTURE blocks
        juce::StringArray leftOut;          // what could not be kept whole, and why, one a line

        const RiffChunk* find (const juce::String& name) const
        {
            for (const auto& chunk : chunks)
                if (chunk.name == name)
                    return &chunk;
            return nullptr;
        }
    };
}
