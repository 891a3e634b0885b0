#pragma once

// An input opened for reading as it is when its render starts. Anything but a
// regular file (a folder, a FIFO, a device) is refused at once, and a file
// that cannot be opened is refused with the system's reason. Every read is
// checked for the bytes it asked for, and the file's size and modification
// time are kept, so a file that changes while it is read (a copy still in
// progress, a recording still being written, a file on a share cut short) is
// told from one that is whole: the decoders below would otherwise take a
// short read for the end of the audio.
//
// The decoders call read() from C callbacks, so it never throws: what went
// wrong waits in fault() for the caller to throw.
#include "Platform.h"

#include <memory>
#include <vector>

namespace render
{
    class InputFile
    {
    public:
        // Throws UserError naming the file and why it cannot be read.
        explicit InputFile (const juce::File& file);
        ~InputFile();
        InputFile (const InputFile&) = delete;
        InputFile& operator= (const InputFile&) = delete;

        juce::String name() const;  // its path, as messages give it

        // Its size when it was opened; reads never go past it.
        juce::int64 size() const noexcept { return openedSize; }

        // Copies up to bytes from position on into destination and returns
        // how many it copied: fewer only at the size it was opened with, or
        // when the file has shrunk or cannot be read, which fault() then says.
        int read (juce::int64 position, void* destination, int bytes) noexcept;

        // Why a read fell short, naming the file; empty while none has.
        const juce::String& fault() const noexcept { return problem; }

        // Throws UserError when a read fell short or the file's size or
        // modification time are not what they were when it was opened.
        void checkUnchanged() const;

    private:
        bool fill (juce::int64 position) noexcept;

        juce::File source;
        juce::int64 openedSize = 0;
        juce::String problem;

        // What was read last, for the small reads the decoders make.
        std::vector<char> buffer;
        juce::int64 bufferStart = 0;
        int bufferLength = 0;
        int nextReadBytes;  // how much the next fill takes

#if ZEVO_RENDER_POSIX
        int descriptor = -1;
        juce::int64 descriptorPosition = 0;
        juce::int64 openedModified = 0;  // nanoseconds
#else
        // Windows: the framework's stream, as before.
        std::unique_ptr<juce::FileInputStream> stream;
        juce::Time openedModified;
#endif
    };
}
