#pragma once

// A result file on its way to its destination: written to a hidden temporary
// file beside it and renamed into place only when everything has succeeded,
// so a failed or interrupted render never leaves half a file.
#include <juce_core/juce_core.h>

namespace render
{
    class PendingFile
    {
    public:
        // Checks that the destination can be written (throws UserError
        // otherwise) before any audio is rendered. The temporary file is
        // removed unless commit() ran, also when the program is interrupted.
        explicit PendingFile (const juce::File& destination);
        ~PendingFile();
        PendingFile (const PendingFile&) = delete;
        PendingFile& operator= (const PendingFile&) = delete;

        const juce::File& destination() const noexcept { return target; }
        juce::File temporary() const { return temp.getFile(); }

        // Moves the finished temporary file into place; throws on failure.
        void commit();

    private:
        juce::File target;
        juce::TemporaryFile temp;
        int signalSlot = -1;  // its place in the list an interrupt cleans up
    };
}
