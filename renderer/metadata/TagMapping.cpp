#include "metadata/TagMapping.h"

namespace render
{
    juce::String vorbisField (const juce::String& comment)
    {
        return comment.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
    }

    juce::StringArray vorbisFromInfo (const std::vector<std::pair<juce::String, juce::String>>& info)
    {
        juce::StringArray comments;
        for (const auto& [id, text] : info)
            for (const auto& field : tagFields)
                if (id == field.info && text.isNotEmpty())
                    comments.add (juce::String (field.vorbis) + "=" + text);
        return comments;
    }

    std::vector<std::pair<juce::String, juce::String>> infoWithVorbis (std::vector<std::pair<juce::String, juce::String>> info,
                                                                       const juce::StringArray& comments, juce::StringArray& unmapped)
    {
        for (const auto& field : tagFields)
        {
            juce::StringArray values;
            for (const auto& comment : comments)
                if (vorbisField (comment) == field.vorbis)
                    values.add (comment.fromFirstOccurrenceOf ("=", false, false));
            if (values.isEmpty())
                continue;
            const auto text = values.joinIntoString ("; ");
            auto existing = std::find_if (info.begin(), info.end(), [&] (const auto& pair) { return pair.first == field.info; });
            if (existing != info.end())
                existing->second = text;
            else
                info.emplace_back (field.info, text);
        }
        for (const auto& comment : comments)
        {
            const auto name = vorbisField (comment);
            const auto mapped = std::any_of (std::begin (tagFields), std::end (tagFields), [&] (const TagField& f) { return name == f.vorbis; });
            if (! mapped)
                unmapped.addIfNotAlreadyThere (name);
        }
        return info;
    }
}
