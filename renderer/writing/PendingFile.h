#pragma once

// A result file on its way to its destination: written where no one sees it
// and put in place only when everything has succeeded, so that a failed,
// interrupted or killed render never leaves half a file.
//
// On Linux it is an unnamed file in the destination's folder (O_TMPFILE),
// linked into place when complete: whatever ends the process, even SIGKILL,
// the system removes it. Where the file system offers no unnamed files (or
// ZEVO_RENDER_NAMED_TEMPORARIES=1 asks), and on other POSIX systems, it is a
// hidden file beside the destination, renamed into place, named after this
// machine and process (".take-umbra.wav.zevo-render-HOST-PID-RANDOM"): an
// interrupt removes it, the batch removes a killed worker's, and a later
// render into the same folder removes any whose process is gone.
//
// On Windows it is the framework's hidden temporary file, as it always was.
#include "Platform.h"

#include <memory>
#include <string>

namespace render
{
    class PendingFile
    {
    public:
        // Checks that the destination can be written (throws UserError
        // otherwise) before any audio is rendered.
        explicit PendingFile (const juce::File& destination);
        ~PendingFile();
        PendingFile (const PendingFile&) = delete;
        PendingFile& operator= (const PendingFile&) = delete;

        const juce::File& destination() const noexcept { return target; }

        // A stream that writes the file from its start (one at a time);
        // throws std::runtime_error when it cannot be made.
        std::unique_ptr<juce::OutputStream> createOutputStream();

        // Puts the finished file into place; throws on failure.
        void commit();

#if ZEVO_RENDER_POSIX
        // Removes what the process processId left beside destination; for
        // a worker that was killed while it rendered.
        static void removeLeftoversOf (const juce::File& destination, int processId);
#endif

    private:
        juce::File target;
        int signalSlot = -1;  // its place in the list an interrupt cleans up
#if ZEVO_RENDER_POSIX
        int descriptor = -1;
        std::string namedPath;  // empty while the file has no name
        bool committed = false;
#else
        juce::TemporaryFile temp;
#endif
    };
}
