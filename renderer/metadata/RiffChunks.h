#pragma once

// The RIFF chunks that are carried from input to output, told apart and
// checked before they are kept: a chunk is copied whole or not at all.
#include "metadata/Metadata.h"

#include <optional>
#include <utility>
#include <vector>

namespace render
{
    // Chunks larger than this are not metadata anyone writes; one that
    // claims to be is left out rather than read into memory.
    constexpr juce::int64 largestKeptChunk = 16 * 1024 * 1024;

    // The name of a chunk of a kind that is kept ("bext", "iXML", "cue",
    // "LIST-adtl", "LIST-INFO"), from its ID and (for LIST) the first four
    // bytes of its contents; none for every other kind.
    std::optional<juce::String> keptChunkName (juce::uint32 id, const void* firstFourBytes, juce::int64 size);

    // Empty when the chunk is whole and what its kind says it is; otherwise
    // what is wrong with it, for the warning.
    juce::String whatIsDamaged (const RiffChunk& chunk);

    // Adds a chunk found in a file to metadata, or says in its leftOut why
    // it was left out; source names the file in the message.
    void keepChunk (Metadata& metadata, RiffChunk chunk, const juce::String& source);

    // The fields of a LIST-INFO chunk's contents, (ID, text) in order; texts
    // that are not UTF-8 are taken as Latin-1.
    std::vector<std::pair<juce::String, juce::String>> infoFields (const juce::MemoryBlock& body);

    // A LIST-INFO chunk's contents holding these fields, as UTF-8.
    juce::MemoryBlock infoBody (const std::vector<std::pair<juce::String, juce::String>>& fields);

    // "bext" and so on: the four characters of an ID.
    juce::String fourCCText (juce::uint32 id);
    juce::uint32 fourCC (const char* text);
}
