#pragma once

// A FLAC's Vorbis comments and a WAV's LIST-INFO fields, one for the other,
// where both have a field for the same thing.
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace render
{
    struct TagField
    {
        const char* info;    // the LIST-INFO field
        const char* vorbis;  // the Vorbis comment field
    };

    // clang-format off
    constexpr TagField tagFields[] = {
        { "INAM", "TITLE" },
        { "IART", "ARTIST" },
        { "IPRD", "ALBUM" },
        { "ICRD", "DATE" },
        { "IGNR", "GENRE" },
        { "ICMT", "COMMENT" },
        { "ITRK", "TRACKNUMBER" },
    };
    // clang-format on

    // The Vorbis comments ("TITLE=...") for the LIST-INFO fields that have one.
    juce::StringArray vorbisFromInfo (const std::vector<std::pair<juce::String, juce::String>>& info);

    // LIST-INFO fields with the mapped Vorbis comments in them: each field
    // the comments have replaces the one in info, or is added (several
    // comments of a field, such as two ARTISTs, are joined with "; ").
    // unmapped gets the fields of comments LIST-INFO has no place for.
    std::vector<std::pair<juce::String, juce::String>> infoWithVorbis (std::vector<std::pair<juce::String, juce::String>> info,
                                                                       const juce::StringArray& comments,
                                                                       juce::StringArray& unmapped);

    // A comment's field name, upper case as Vorbis compares them ("title=x" -> "TITLE").
    juce::String vorbisField (const juce::String& comment);
}
