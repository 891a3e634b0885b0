#include "metadata/RiffChunks.h"
#include "metadata/Bext.h"

#include <cstring>

namespace render
{
    namespace
    {
        juce::uint32 littleEndian32 (const juce::MemoryBlock& block, size_t at)
        {
            return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + at);
        }

        // A LIST's sub-chunks from byte 4 on: each whole, none past the end
        // (the last one's pad byte may be missing, as some writers leave it).
        juce::String damageInList (const juce::MemoryBlock& body)
        {
            const auto size = (juce::int64) body.getSize();
            if (size < 4)
                return "it is too short to say what it lists";
            juce::int64 position = 4;
            while (position < size)
            {
                if (position + 8 > size)
                    return "it ends inside an entry's header";
                const auto entry = (juce::int64) littleEndian32 (body, (size_t) position + 4);
                if (position + 8 + entry > size)
                    return "an entry runs past its end";
                position += 8 + entry + (entry & 1);
            }
            return {};
        }

        juce::String textOf (const char* bytes, size_t size)
        {
            // Up to the first NUL: INFO texts are NUL-terminated and padded.
            const auto length = (size_t) (std::find (bytes, bytes + size, '\0') - bytes);
            if (juce::CharPointer_UTF8::isValidString (bytes, (int) length))
                return juce::String::fromUTF8 (bytes, (int) length);
            juce::String latin1;
            for (size_t i = 0; i < length; ++i)
                latin1 += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);
            return latin1;
        }
    }

    juce::uint32 fourCC (const char* text)
    {
        return juce::ByteOrder::bigEndianInt (text);
    }

    juce::String fourCCText (juce::uint32 id)
    {
        char text[5] {};
        for (int i = 0; i < 4; ++i)
        {
            const auto c = (char) ((id >> (8 * (3 - i))) & 0xff);
            text[i] = c >= 0x20 && c <= 0x7e ? c : '?';
        }
        return juce::String (text, 4);
    }

    std::optional<juce::String> keptChunkName (juce::uint32 id, const void* firstFourBytes, juce::int64 size)
    {
        if (id == fourCC ("bext"))
            return juce::String ("bext");
        if (id == fourCC ("iXML"))
            return juce::String ("iXML");
        if (id == fourCC ("cue "))
            return juce::String ("cue");
        if (id == fourCC ("LIST") && size >= 4)
        {
            const auto kind = juce::ByteOrder::bigEndianInt (firstFourBytes);
            if (kind == fourCC ("INFO"))
                return juce::String ("LIST-INFO");
            if (kind == fourCC ("adtl"))
                return juce::String ("LIST-adtl");
        }
        return std::nullopt;
    }

    juce::String whatIsDamaged (const RiffChunk& chunk)
    {
        const auto size = chunk.body.getSize();
        if (chunk.name == "bext")
            return size < bextFixedBytes ? "it is " + juce::String ((int) size) + " bytes, shorter than the " + juce::String ((int) bextFixedBytes) + " every bext has"
                                         : juce::String();
        if (chunk.name == "cue")
        {
            if (size < 4)
                return "it is too short to count its cue points";
            const auto points = (juce::uint64) littleEndian32 (chunk.body, 0);
            if (4 + 24 * points > size)
                return "it counts " + juce::String ((juce::int64) points) + " cue points but holds " + juce::String ((juce::int64) (size - 4) / 24);
            return {};
        }
        if (chunk.name == "iXML")
        {
            const auto text = textOf (static_cast<const char*> (chunk.body.getData()), size);
            // The framework's parser accepts a document cut off inside its
            // root element, so its end is looked for too.
            juce::XmlDocument document (text);
            const auto root = document.getDocumentElement();
            const auto trimmed = text.trim();
            if (root == nullptr || document.getLastParseError().isNotEmpty()
                || ! (trimmed.endsWith ("</" + root->getTagName() + ">") || (trimmed.endsWith ("/>") && root->getNumChildElements() == 0)))
                return "it is not XML";
            return {};
        }
        if (chunk.name == "LIST-adtl" || chunk.name == "LIST-INFO")
            return damageInList (chunk.body);
        return {};
    }

    void keepChunk (Metadata& metadata, RiffChunk chunk, const juce::String& source)
    {
        if (metadata.find (chunk.name) != nullptr)
        {
            metadata.leftOut.add (source + ": a second " + chunk.name + " chunk is left out (the first is kept)");
            return;
        }
        if (const auto damage = whatIsDamaged (chunk); damage.isNotEmpty())
        {
            metadata.leftOut.add (source + ": its " + chunk.name + " chunk is damaged (" + damage + ") and is left out");
            return;
        }
        metadata.chunks.push_back (std::move (chunk));
    }

    std::vector<std::pair<juce::String, juce::String>> infoFields (const juce::MemoryBlock& body)
    {
        std::vector<std::pair<juce::String, juce::String>> fields;
        const auto* bytes = static_cast<const char*> (body.getData());
        const auto size = (juce::int64) body.getSize();
        for (juce::int64 position = 4; position + 8 <= size;)
        {
            const auto entry = (juce::int64) littleEndian32 (body, (size_t) position + 4);
            if (position + 8 + entry > size)
                break;
            fields.emplace_back (fourCCText (juce::ByteOrder::bigEndianInt (bytes + position)), textOf (bytes + position + 8, (size_t) entry));
            position += 8 + entry + (entry & 1);
        }
        return fields;
    }

    juce::MemoryBlock infoBody (const std::vector<std::pair<juce::String, juce::String>>& fields)
    {
        juce::MemoryOutputStream out;
        out.write ("INFO", 4);
        for (const auto& [id, text] : fields)
        {
            const auto utf8 = text.toUTF8();
            const auto length = (juce::uint32) std::strlen (utf8) + 1;  // with its NUL
            out.write (id.toRawUTF8(), 4);
            out.writeInt ((int) length);
            out.write (utf8, length);
            if ((length & 1) != 0)
                out.writeByte (0);
        }
        return out.getMemoryBlock();
    }
}
