#include "batch/Interrupts.h"

#include <atomic>
#include <csignal>
#include <cstring>

#if ZEVO_RENDER_POSIX
#include <sys/wait.h>
#include <unistd.h>
#else
#include <cstdio>
#endif

namespace render::interrupts
{
    namespace
    {
        // A few files per render (WAV, PNG, preset).
        constexpr int maxFiles = 8;
        constexpr size_t maxPathBytes = 4096;

        // A path slot is claimed by setting its flag, then written; the
        // handler reads only slots whose flag says the path is complete.
        char paths[maxFiles][maxPathBytes] {};
        std::atomic<int> pathState[maxFiles] {};  // 0 free, 1 being written, 2 ready

#if ZEVO_RENDER_POSIX
        constexpr int maxProcesses = 256;  // one per core
        std::atomic<int> processes[maxProcesses] {};

        void stopProcesses (int signalNumber)
        {
            for (auto& slot : processes)
                if (const auto id = slot.load(); id > 0)
                    ::kill (id, signalNumber);
            for (auto& slot : processes)
                if (const auto id = slot.load(); id > 0)
                    ::waitpid (id, nullptr, 0);
        }

        void removeFile (const char* path)
        {
            ::unlink (path);  // unlike remove(), safe in a signal handler
        }

        // The ways a user or a job runner stops a program, and the ways a
        // hosted plug-in might crash it.
        constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL };
#else
        void stopProcesses (int)
        {
        }

        void removeFile (const char* path)
        {
            std::remove (path);
        }

        constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGFPE, SIGILL };
#endif

        extern "C" void cleanUpAndStop (int signalNumber)
        {
            stopProcesses (signalNumber);
            for (int i = 0; i < maxFiles; ++i)
                if (pathState[i].load() == 2)
                    removeFile (paths[i]);
            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
        }

        void installOnce()
        {
            static const bool installed = [] {
                for (auto number : handledSignals)
                    std::signal (number, cleanUpAndStop);
                return true;
            }();
            juce::ignoreUnused (installed);
        }
    }

    int removeOnSignal (const std::string& path)
    {
        installOnce();
        if (path.size() >= maxPathBytes)
            return -1;
        for (int slot = 0; slot < maxFiles; ++slot)
        {
            auto expected = 0;
            if (pathState[slot].compare_exchange_strong (expected, 1))
            {
                std::memcpy (paths[slot], path.c_str(), path.size() + 1);
                pathState[slot].store (2);
                return slot;
            }
        }
        return -1;
    }

    void forgetFile (int slot)
    {
        if (slot >= 0)
            pathState[slot].store (0);
    }

#if ZEVO_RENDER_POSIX
    int stopOnSignal (int processId)
    {
        installOnce();
        for (int slot = 0; slot < maxProcesses; ++slot)
        {
            auto expected = 0;
            if (processes[slot].compare_exchange_strong (expected, processId))
                return slot;
        }
        return -1;
    }

    void forgetProcess (int slot)
    {
        if (slot >= 0)
            processes[slot].store (0);
    }
#endif
}
