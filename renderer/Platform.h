#pragma once

// zevo-render builds on Linux, macOS and Windows. Its worker processes for
// --jobs, and stopping them on an interrupt, are POSIX (posix_spawn, poll,
// waitpid, kill); without POSIX a batch renders its files one after another
// in this process, whatever --jobs says.
#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#define ZEVO_RENDER_POSIX 1
#else
#define ZEVO_RENDER_POSIX 0
#endif
