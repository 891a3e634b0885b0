#include "PendingFile.h"
#include "Failure.h"
#include "Interrupts.h"

namespace render
{
    PendingFile::PendingFile (const juce::File& destination)
        : target (destination),
          temp (destination, juce::TemporaryFile::useHiddenFile)
    {
        const auto folder = destination.getParentDirectory();
        if (destination.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": it is a folder");
        if (! folder.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": the folder "
                             + folder.getFullPathName() + " does not exist");

        // Proving the folder writable now, rather than after the render, means
        // a bad path costs nothing and leaves nothing behind.
        const auto created = temp.getFile().create();
        if (created.failed())
            throw UserError ("cannot write in " + folder.getFullPathName() + ": " + created.getErrorMessage());
        signalSlot = interrupts::removeOnSignal (temp.getFile());
    }

    PendingFile::~PendingFile()
    {
        // Gone before it leaves the interrupt's list, so no moment lets it stay.
        if (signalSlot >= 0)
            temp.deleteTemporaryFile();
        interrupts::forgetFile (signalSlot);
    }

    void PendingFile::commit()
    {
        interrupts::forgetFile (signalSlot);
        signalSlot = -1;
        if (! temp.overwriteTargetFileWithTemporary())
            throw std::runtime_error (("cannot move the finished file into place at " + target.getFullPathName()).toStdString());
    }
}
