#pragma once

// Shared by the update checker's tests: a local stand-in for the maker's web
// site (feed_server.py run as a child process), a way to let the message
// thread deliver posted results, and a recorder for those deliveries.

#include "update/UpdateChecker.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

#if ! JUCE_WINDOWS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The build leaves JUCE's modal loops off, so MessageManager's own
// runDispatchLoopUntil is not compiled in. The tests run on the message
// thread and call the platform's single dispatch step instead, which is what
// that function is made of.
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace updatetest
{
    // The download page a checker falls back on when the feed names none.
    inline constexpr const char* defaultDownload = "https://default.example.com/plugins/zevo-comp";

    inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // Dispatches pending messages until done() holds or the time is up.
    inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = nowMs() + timeoutMs;

        while (! done())
        {
            if (nowMs() >= end)
                return false;

            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        }

        return true;
    }

    // Handles everything already posted (for example by a thread that has ended).
    inline void drainMessages()
    {
        for (int spins = 0; spins < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++spins)
        {
        }
    }

    // What the checker's callback saw, filled in on the message thread.
    struct Deliveries
    {
        int count = 0;
        bool allOnMessageThread = true;
        UpdateChecker::Result last;

        static std::function<void (UpdateChecker::Result)> recordInto (std::shared_ptr<Deliveries> deliveries)
        {
            return [deliveries] (UpdateChecker::Result result) {
                ++deliveries->count;
                deliveries->allOnMessageThread = deliveries->allOnMessageThread
                                                 && juce::MessageManager::existsAndIsCurrentThread();
                deliveries->last = std::move (result);
            };
        }
    };

    // feed_server.py as a child process on 127.0.0.1; killed with this object.
    class FeedServer
    {
    public:
        explicit FeedServer (juce::StringArray extraArguments = {})
        {
            juce::StringArray command { "python3", scriptFile().getFullPathName() };
            command.addArray (extraArguments);

            if (! process.start (command, juce::ChildProcess::wantStdOut))
                return;

            // The first line of output is the port the server chose.
            juce::String line;
            char c = 0;

            while (line.length() < 8 && process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

            port = line.trim().getIntValue();
            scheme = extraArguments.contains ("--cert") ? "https" : "http";
        }

        ~FeedServer() { process.kill(); }

        bool isRunning() const { return port > 0; }
        int getPort() const { return port; }

        juce::String url (const juce::String& path) const
        {
            return scheme + "://127.0.0.1:" + juce::String (port) + path;
        }

        // The most recent feed request as the server received it (plain HTTP
        // servers only): {"method", "path", "userAgents", "count"}.
        juce::var lastRequest() const
        {
            auto stream = juce::URL (url ("/last-request"))
                              .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                      .withConnectionTimeoutMs (2000));

            return stream != nullptr ? juce::JSON::parse (stream->readEntireStreamAsString()) : juce::var();
        }

        static juce::File scriptFile() { return juce::File (testpaths::feedServer); }

    private:
        juce::ChildProcess process;
        juce::String scheme { "http" };
        int port = 0;
    };

#if ! JUCE_WINDOWS
    // A port of 127.0.0.1 that refuses every connection and stays this
    // test's own: bound, and never listened on, for as long as it lives. (A
    // port that was merely free a moment ago could be taken in between by
    // another test's server.)
    class RefusingPort
    {
    public:
        RefusingPort()
        {
            handle = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);
            if (handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                && ::getsockname (handle, reinterpret_cast<sockaddr*> (&address), &length) == 0)
                port = ntohs (address.sin_port);
        }
        ~RefusingPort()
        {
            if (handle >= 0)
                ::close (handle);
        }
        RefusingPort (const RefusingPort&) = delete;
        RefusingPort& operator= (const RefusingPort&) = delete;

        int getPort() const { return port; }

    private:
        int handle = -1;
        int port = 0;
    };
#endif

    // Runs one check to the end: waits for its delivery, for its thread to end
    // and for anything else it may have posted.
    inline std::shared_ptr<Deliveries> runCheck (UpdateChecker& checker, const juce::String& currentVersion = "1.0.0",
                                                 int timeoutMs = 10000)
    {
        auto deliveries = std::make_shared<Deliveries>();
        checker.startCheck (currentVersion, Deliveries::recordInto (deliveries));
        pumpMessagesUntil ([&] { return deliveries->count > 0; }, timeoutMs);
        checker.waitForThreadToExit (2000);
        drainMessages();
        return deliveries;
    }
    // A failed check carries nothing but the failure and the default page.
    inline void expectOneBareFailure (const Deliveries& deliveries, const juce::String& defaultDownloadUrl)
    {
        ASSERT_EQ (deliveries.count, 1);
        EXPECT_TRUE (deliveries.last.failed);
        EXPECT_FALSE (deliveries.last.updateAvailable);
        EXPECT_TRUE (deliveries.last.latestVersion.isEmpty());
        EXPECT_EQ (deliveries.last.downloadUrl, defaultDownloadUrl);
    }
}  // namespace updatetest
