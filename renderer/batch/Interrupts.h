#pragma once

// What an interrupt (Ctrl-C, a kill, a closed terminal) or a crash must not
// leave behind: hidden temporary files beside their destinations, and worker
// processes still rendering. The handler may only touch plain memory and make
// system calls, so everything it needs lives in fixed tables.
#include "Platform.h"

#include <string>

namespace render::interrupts
{
    // Each returns a slot to release when the file is gone or committed, or -1
    // when the table is full (the file is then left to the normal clean-up).
    // The path is as the system names the file (NativeFiles.h).
    int removeOnSignal (const std::string& temporaryFile);
    void forgetFile (int slot);

#if ZEVO_RENDER_POSIX
    // A worker process is stopped with the same signal, and waited for, before
    // this process ends: its own handler removes its files.
    int stopOnSignal (int processId);
    void forgetProcess (int slot);
#endif
}
