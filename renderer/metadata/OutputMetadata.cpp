#include "metadata/OutputMetadata.h"
#include "metadata/Bext.h"
#include "metadata/RiffChunks.h"
#include "metadata/TagMapping.h"

namespace render
{
    namespace
    {
        bool isReplayGain (const juce::String& comment)
        {
            return vorbisField (comment).startsWith ("REPLAYGAIN_");
        }

        // The output's LIST-INFO: the input's with the fields its tags map to.
        void mapTagsIntoInfo (OutputMetadata& out, const juce::StringArray& comments)
        {
            auto* existing = out.find ("LIST-INFO");
            juce::StringArray unmapped;
            const auto fields = infoWithVorbis (existing != nullptr ? infoFields (existing->body) : std::vector<std::pair<juce::String, juce::String>>(),
                                                comments, unmapped);
            // A FLAC made from a WAV names its channel mask in a tag; a
            // WAV's format chunk says it anyway.
            unmapped.removeString ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK");
            if (unmapped.size() > 0)
                out.notes.add ("tags a WAV has no LIST-INFO field for are not kept: " + unmapped.joinIntoString (", "));
            if (fields.empty())
                return;
            if (existing != nullptr)
                existing->body = infoBody (fields);
            else
                out.chunks.push_back ({ "LIST-INFO", fourCC ("LIST"), infoBody (fields) });
        }
    }

    RiffChunk* OutputMetadata::find (const juce::String& name)
    {
        for (auto& chunk : chunks)
            if (chunk.name == name)
                return &chunk;
        return nullptr;
    }

    juce::StringArray OutputMetadata::names (const OutputFormat& format) const
    {
        juce::StringArray written;
        if (format.flac())
        {
            if (! vorbisComments.isEmpty())
                written.add ("VORBIS_COMMENT");
            for (size_t i = 0; i < pictures.size(); ++i)
                written.add ("PICTURE");
        }
        for (const auto& chunk : chunks)
            written.add (chunk.name);
        return written;
    }

    OutputMetadata planOutputMetadata (const Metadata& input, const OutputFormat& format, double sampleRate, int channels)
    {
        OutputMetadata out;
        out.chunks = input.chunks;
        if (auto* bext = out.find ("bext"))
            bext->body = withCodingHistory (bext->body, codingHistoryLine (sampleRate, format.bits, channels));

        juce::StringArray comments;
        for (const auto& comment : input.vorbisComments)
            if (! isReplayGain (comment))
                comments.add (comment);
        if (comments.size() < input.vorbisComments.size())
            out.notes.add ("its ReplayGain tags are left out: they describe the loudness before the render");

        if (format.flac())
        {
            out.vorbisComments = comments;
            if (out.vorbisComments.isEmpty())
                if (const auto* info = input.find ("LIST-INFO"))
                    out.vorbisComments = vorbisFromInfo (infoFields (info->body));
            out.pictures = input.pictures;
            return out;
        }

        if (! comments.isEmpty())
            mapTagsIntoInfo (out, comments);
        if (! input.pictures.empty())
            out.notes.add ("its pictures are not kept: a WAV has no place for them");
        return out;
    }
}
