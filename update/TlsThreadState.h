#pragma once

// Frees what the TLS library behind the network code keeps for the calling
// thread, if that library is loaded (OpenSSL under libcurl on Linux; nothing
// elsewhere).
//
// The framework's threads are detached: a thread that has been stopped still
// runs its thread-exit clean-up afterwards, and OpenSSL frees each thread's
// state both there and in its own clean-up at process exit, which is not safe
// while other threads are still running. A process (a host, a test program)
// ending just as the update check's thread ends then freed the same memory
// twice. A thread that frees its state itself before it finishes leaves
// nothing for either clean-up.
void releaseTlsThreadState();
