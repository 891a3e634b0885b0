#include "NativeFiles.h"

#if ZEVO_RENDER_POSIX
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace render
{
    namespace
    {
        constexpr juce::juce_wchar firstEscaped = 0xdc80, lastEscaped = 0xdcff;

        bool isEscapedByte (juce::juce_wchar c)
        {
            return c >= firstEscaped && c <= lastEscaped;
        }

        // How many bytes the valid UTF-8 sequence at text takes, or 0.
        int validSequenceLength (const unsigned char* text)
        {
            const auto lead = text[0];
            const auto continues = [&] (int i, unsigned char low, unsigned char high) { return text[i] >= low && text[i] <= high; };
            if (lead < 0x80)
                return 1;
            if (lead >= 0xc2 && lead <= 0xdf)
                return continues (1, 0x80, 0xbf) ? 2 : 0;
            if (lead >= 0xe0 && lead <= 0xef)
            {
                const auto low = lead == 0xe0 ? 0xa0 : 0x80;
                const auto high = lead == 0xed ? 0x9f : 0xbf;  // no surrogates
                return continues (1, (unsigned char) low, (unsigned char) high) && continues (2, 0x80, 0xbf) ? 3 : 0;
            }
            if (lead >= 0xf0 && lead <= 0xf4)
            {
                const auto low = lead == 0xf0 ? 0x90 : 0x80;
                const auto high = lead == 0xf4 ? 0x8f : 0xbf;
                return continues (1, (unsigned char) low, (unsigned char) high) && continues (2, 0x80, 0xbf) && continues (3, 0x80, 0xbf) ? 4 : 0;
            }
            return 0;
        }

        juce::String escapedBytes (const juce::String& text, const char* prefix)
        {
            juce::String shown;
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                if (isEscapedByte (c))
                    shown << prefix << juce::String::toHexString ((int) (c - 0xdc00)).paddedLeft ('0', 2);
                else
                    shown << juce::String::charToString (c);
            }
            return shown;
        }
    }

    juce::String shownText (const juce::String& text)
    {
        return escapedBytes (text, "\\x");
    }

    juce::String shownJson (const juce::String& json)
    {
        return escapedBytes (json, "\\\\x");
    }

#if ZEVO_RENDER_POSIX
    juce::String fromNativeName (const char* bytes)
    {
        juce::String text;
        const auto* p = reinterpret_cast<const unsigned char*> (bytes);
        while (*p != 0)
        {
            if (const auto length = validSequenceLength (p); length > 0)
            {
                text << juce::String::fromUTF8 (reinterpret_cast<const char*> (p), length);
                p += length;
            }
            else
            {
                text << juce::String::charToString ((juce::juce_wchar) (0xdc00 + *p));
                ++p;
            }
        }
        return text;
    }

    std::string nativeName (const juce::String& text)
    {
        std::string bytes;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (isEscapedByte (c))
            {
                bytes.push_back ((char) (c - 0xdc00));
                continue;
            }
            char encoded[8] {};
            juce::CharPointer_UTF8 out (encoded);
            out.write (c);
            bytes.append (encoded, (size_t) (out.getAddress() - encoded));
        }
        return bytes;
    }

    std::string nativePath (const juce::File& file)
    {
        return nativeName (file.getFullPathName());
    }

    juce::File workingFolder()
    {
        std::string path (4096, '\0');
        while (::getcwd (path.data(), path.size()) == nullptr)
        {
            if (errno != ERANGE)
                return juce::File::getCurrentWorkingDirectory();
            path.resize (path.size() * 2);
        }
        return juce::File (fromNativeName (path.c_str()));
    }

    bool isFolder (const juce::File& file)
    {
        struct stat info;
        return ::stat (nativePath (file).c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    bool existsAtAll (const juce::File& file)
    {
        struct stat info;
        return ::lstat (nativePath (file).c_str(), &info) == 0;
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;
        struct stat first, second;
        return ::stat (nativePath (a).c_str(), &first) == 0 && ::stat (nativePath (b).c_str(), &second) == 0
               && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

    juce::String makeFolder (const juce::File& folder)
    {
        if (::mkdir (nativePath (folder).c_str(), 0777) == 0)
            return {};
        return std::strerror (errno);
    }

    void removeEmptyFolder (const juce::File& folder)
    {
        ::rmdir (nativePath (folder).c_str());
    }
#else
    // Windows: the framework's own, wide-character, file functions.
    juce::String fromNativeName (const char* bytes)
    {
        return juce::String::fromUTF8 (bytes);
    }

    std::string nativeName (const juce::String& text)
    {
        return text.toStdString();
    }

    std::string nativePath (const juce::File& file)
    {
        return nativeName (file.getFullPathName());
    }

    juce::File workingFolder()
    {
        return juce::File::getCurrentWorkingDirectory();
    }

    bool isFolder (const juce::File& file)
    {
        return file.isDirectory();
    }

    bool existsAtAll (const juce::File& file)
    {
        return file.exists();
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a == b || a.getLinkedTarget() == b.getLinkedTarget();
    }

    juce::String makeFolder (const juce::File& folder)
    {
        const auto made = folder.createDirectory();
        return made.wasOk() ? juce::String() : made.getErrorMessage();
    }

    void removeEmptyFolder (const juce::File& folder)
    {
        folder.deleteFile();
    }
#endif
}
