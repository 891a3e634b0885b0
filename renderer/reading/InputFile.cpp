#include "reading/InputFile.h"
#include "Failure.h"
#include "NativeFiles.h"

#include <cstring>

#if ZEVO_RENDER_POSIX
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace render
{
    namespace
    {
        // Reading a header takes the first; reading on, each read doubles
        // up to the last, so that the decoders' reads of a few kilobytes
        // cost one system call a megabyte, and a look at a header little.
        constexpr int firstReadBytes = 1 << 16, largestReadBytes = 1 << 20;

#if ZEVO_RENDER_POSIX
        juce::int64 modifiedNanoseconds (const struct stat& info)
        {
#if JUCE_MAC
            return (juce::int64) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
#else
            return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
#endif
        }

        juce::String kindOf (mode_t mode)
        {
            if (S_ISFIFO (mode))
                return "a FIFO";
            if (S_ISSOCK (mode))
                return "a socket";
            if (S_ISCHR (mode) || S_ISBLK (mode))
                return "a device";
            return "not a file";
        }
#endif
    }

    juce::String InputFile::name() const
    {
        return source.getFullPathName();
    }

#if ZEVO_RENDER_POSIX
    InputFile::InputFile (const juce::File& file) : source (file), nextReadBytes (firstReadBytes)
    {
        // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe forever.
        descriptor = ::open (nativePath (file).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
        {
            const auto error = errno;
            if (error == ENOENT || error == ENOTDIR)
                throw UserError ("input file not found: " + name());
            if (error == EACCES || error == EPERM)
                throw UserError ("cannot read " + name() + ": permission denied");
            throw UserError ("cannot read " + name() + ": " + juce::String (std::strerror (error)));
        }

        struct stat info;
        if (::fstat (descriptor, &info) != 0)
        {
            const auto error = errno;
            ::close (descriptor);
            throw UserError ("cannot read " + name() + ": " + juce::String (std::strerror (error)));
        }
        if (! S_ISREG (info.st_mode))
        {
            ::close (descriptor);
            if (S_ISDIR (info.st_mode))
                throw UserError (name() + " is a folder, not an audio file");
            throw UserError (name() + " is not a regular file (it is " + kindOf (info.st_mode) + "); only audio files can be rendered");
        }
        ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
        openedSize = (juce::int64) info.st_size;
        openedModified = modifiedNanoseconds (info);
    }

    InputFile::~InputFile()
    {
        ::close (descriptor);
    }

    bool InputFile::fill (juce::int64 position) noexcept
    {
        if (descriptorPosition != position && ::lseek (descriptor, (off_t) position, SEEK_SET) != (off_t) position)
        {
            problem = "cannot read " + name() + ": " + juce::String (std::strerror (errno));
            return false;
        }
        descriptorPosition = position;
        const auto wanted = (int) juce::jmin ((juce::int64) nextReadBytes, openedSize - position);
        nextReadBytes = juce::jmin (2 * nextReadBytes, largestReadBytes);
        buffer.resize ((size_t) wanted);
        bufferStart = position;
        bufferLength = 0;
        while (bufferLength < wanted)
        {
            const auto n = ::read (descriptor, buffer.data() + bufferLength, (size_t) (wanted - bufferLength));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                problem = "cannot read " + name() + ": " + juce::String (std::strerror (errno));
                return false;
            }
            if (n == 0)
            {
                problem = name() + " changed while it was being read: it is now shorter than when its render started";
                return false;
            }
            bufferLength += (int) n;
            descriptorPosition += n;
        }
        return true;
    }

    void InputFile::checkUnchanged() const
    {
        if (problem.isNotEmpty())
            throw UserError (problem);
        struct stat info;
        if (::fstat (descriptor, &info) != 0 || (juce::int64) info.st_size != openedSize || modifiedNanoseconds (info) != openedModified)
            throw UserError (name() + " changed while it was being read: its size or modification time is not what it was when its render started");
    }
#else
    // Windows: a name that is no file, or cannot be opened, is refused by
    // the framework's stream; folders are told apart first.
    InputFile::InputFile (const juce::File& file) : source (file), nextReadBytes (firstReadBytes)
    {
        if (file.isDirectory())
            throw UserError (name() + " is a folder, not an audio file");
        if (! file.existsAsFile())
            throw UserError ("input file not found: " + name());
        stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            throw UserError ("cannot read " + name() + ": " + stream->getStatus().getErrorMessage());
        openedSize = stream->getTotalLength();
        openedModified = file.getLastModificationTime();
    }

    InputFile::~InputFile() = default;

    bool InputFile::fill (juce::int64 position) noexcept
    {
        const auto wanted = (int) juce::jmin ((juce::int64) nextReadBytes, openedSize - position);
        nextReadBytes = juce::jmin (2 * nextReadBytes, largestReadBytes);
        buffer.resize ((size_t) wanted);
        bufferStart = position;
        bufferLength = 0;
        if (! stream->setPosition (position))
        {
            problem = "cannot read " + name();
            return false;
        }
        bufferLength = juce::jmax (0, stream->read (buffer.data(), wanted));
        if (bufferLength < wanted)
        {
            problem = name() + " changed while it was being read: it is now shorter than when its render started";
            return false;
        }
        return true;
    }

    void InputFile::checkUnchanged() const
    {
        if (problem.isNotEmpty())
            throw UserError (problem);
        if (source.getSize() != openedSize || source.getLastModificationTime() != openedModified)
            throw UserError (name() + " changed while it was being read: its size or modification time is not what it was when its render started");
    }
#endif

    int InputFile::read (juce::int64 position, void* destination, int bytes) noexcept
    {
        auto* out = static_cast<char*> (destination);
        int copied = 0;
        while (copied < bytes && position + copied < openedSize)
        {
            const auto at = position + copied;
            if ((at < bufferStart || at >= bufferStart + bufferLength) && ! fill (at))
                break;
            const auto offset = (int) (at - bufferStart);
            const auto n = juce::jmin (bytes - copied, bufferLength - offset);
            std::memcpy (out + copied, buffer.data() + offset, (size_t) n);
            copied += n;
        }
        return copied;
    }
}
