// The update checker against a real HTTP server on 127.0.0.1: what each kind
// of feed answer delivers, what the request looks like on the wire, one check
// at a time, and shutdown while the network is slow or silent.

#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using updatetest::defaultDownload;
using updatetest::Deliveries;
using updatetest::FeedServer;
using updatetest::nowMs;
using updatetest::runCheck;

namespace
{
    constexpr const char* feedDownload = "https://downloads.example.com/zevo/1.2.0";

    // The threads of this process, or -1 where they cannot be counted. (The
    // checker's thread cannot be picked out by name here: Linux refuses thread
    // names longer than 15 characters, so it keeps the program's name.)
    int countThreads()
    {
#if JUCE_LINUX
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
#else
        return -1;
#endif
    }

    // A thread that has left its run function can take a moment more to vanish
    // from the system's list.
    bool threadCountReturnsTo (int expected)
    {
        const auto end = nowMs() + 1000;

        while (countThreads() != expected)
        {
            if (nowMs() > end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    class UpdateCheckerFeed : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // A sanitizer's runtime starts a thread of its own along with the
            // program's first; let that happen before any thread is counted.
            std::thread ([] {}).join();
            server = std::make_unique<FeedServer>();
        }
        static void TearDownTestSuite() { server.reset(); }

        void SetUp() override
        {
            ASSERT_TRUE (server->isRunning()) << "could not start " << FeedServer::scriptFile().getFullPathName();
        }

        static inline std::unique_ptr<FeedServer> server;
    };

    //==============================================================================
    struct FeedCase
    {
        const char* path;
        bool failed;
        bool updateAvailable;
        const char* latestVersion;
        const char* notes;        // nullptr: not looked at
        const char* downloadUrl;  // nullptr: not looked at
    };

    const FeedCase feedCases[] = {
        // clang-format off
    { "/newer", false, true, "1.2.0", "Nuovo rilevatore.", feedDownload },
    { "/newer-bare", false, true, "1.2.0", "", defaultDownload },
    { "/equal", false, false, "1.0.0", "Uguale.", feedDownload },
    { "/equal-short", false, false, "1.0", "", defaultDownload },
    { "/older", false, false, "0.9.9", "Vecchia.", feedDownload },
    { "/other-keys", false, true, "1.0.1", "", defaultDownload },
        // clang-format on
        // A version that is not text is read as text.
        { "/number-version", false, true, "2", "", defaultDownload },
        // Redirects are followed, relative or absolute.
        // clang-format off
    { "/moved", false, true, "1.2.0", "Nuovo rilevatore.", feedDownload },
    { "/moved-absolute", false, true, "1.2.0", "Nuovo rilevatore.", feedDownload },
        // clang-format on
        // Redirects that go round in circles or leave the web fail the check.
        // clang-format off
    { "/loop", true, false, "", "", defaultDownload },
    { "/to-file", true, false, "", "", defaultDownload },
        // clang-format on
        // Only a 2xx answer is a feed: an error status fails the check
        // whatever body comes with it.
        // clang-format off
    { "/not-found-json", true, false, "", "", defaultDownload },
    { "/server-error-json", true, false, "", "", defaultDownload },
        // clang-format on
        // Nesting: a feed may nest 32 levels deep; anything deeper fails
        // unparsed, however deep (a parser that recursed would overflow the
        // thread's stack), and brackets inside texts, in either quotes, do not
        // count.
        // clang-format off
    { "/nested-32", false, true, "1.2.0", "", defaultDownload },
    { "/nested-33", true, false, "", "", defaultDownload },
    { "/deep-array", true, false, "", "", defaultDownload },
    { "/deep-object", true, false, "", "", defaultDownload },
    { "/single-quoted-text", true, false, "", "", defaultDownload },
    { "/brackets-in-text", false, true, "1.2.0", "\\\"" "[{[{[{[{[{[{[{[{[{[{" "[{[{[{[{[{[{[{[{[{[{" "[{[{[{[{[{[{[{[{[{[{" "[{[{[{[{[{[{[{[{[{[{", defaultDownload },
        // clang-format on
        // Download addresses that stay the default page.
        // clang-format off
    { "/url-empty", false, true, "1.2.0", "", defaultDownload },
    { "/url-http", false, true, "1.2.0", "", defaultDownload },
    { "/url-script", false, true, "1.2.0", "", defaultDownload },
    { "/url-file", false, true, "1.2.0", "", defaultDownload },
        // clang-format on
        // Answers that are not a feed.
        // clang-format off
    { "/html-error", true, false, "", "", defaultDownload },
    { "/empty", true, false, "", "", defaultDownload },
    { "/array", true, false, "", "", defaultDownload },
    { "/string", true, false, "", "", defaultDownload },
    { "/truncated", true, false, "", "", defaultDownload },
    { "/missing", true, false, "", "", defaultDownload },
        // clang-format on
        // A feed object without a usable version.
        // clang-format off
    { "/no-version", true, false, "", nullptr, nullptr },
    { "/empty-version", true, false, "", nullptr, nullptr },
        // clang-format on
    };

    // How a case reads in failures (its name is its path).
    void PrintTo (const FeedCase& c, std::ostream* os)
    {
        *os << c.path << (c.failed ? " fails" : c.updateAvailable ? " offers an update"
                                                                  : " is up to date");
    }

    class UpdateCheckerFeedAnswer : public UpdateCheckerFeed,
                                    public ::testing::WithParamInterface<FeedCase>
    {
    };

    TEST_P (UpdateCheckerFeedAnswer, DeliversOneResultOnTheMessageThread)
    {
        const auto& c = GetParam();

        UpdateChecker checker (server->url (c.path), defaultDownload);
        const auto deliveries = runCheck (checker, "1.0.0");

        ASSERT_EQ (deliveries->count, 1);
        EXPECT_TRUE (deliveries->allOnMessageThread);
        EXPECT_FALSE (checker.isThreadRunning());

        const auto& result = deliveries->last;
        EXPECT_EQ (result.failed, c.failed);
        EXPECT_EQ (result.updateAvailable, c.updateAvailable);
        EXPECT_FALSE (result.failed && result.updateAvailable);
        EXPECT_EQ (result.latestVersion, juce::String (c.latestVersion));

        if (c.notes != nullptr)
        {
            EXPECT_EQ (result.notes, juce::String (c.notes));
        }

        if (c.downloadUrl != nullptr)
        {
            EXPECT_EQ (result.downloadUrl, juce::String (c.downloadUrl));
        }
    }

    INSTANTIATE_TEST_SUITE_P (, UpdateCheckerFeedAnswer, ::testing::ValuesIn (feedCases),
                              [] (const ::testing::TestParamInfo<FeedCase>& paramInfo) {
                                  return juce::String (paramInfo.param.path).substring (1).replaceCharacter ('-', '_').toStdString();
                              });

    //==============================================================================
    TEST (UpdateCheckerSetup, DefaultsToTheMakersHttpsAddresses)
    {
        UpdateChecker checker;

        EXPECT_EQ (checker.feedUrl, juce::String (ZEVO_FEED_URL));
        EXPECT_EQ (checker.defaultDownloadUrl, juce::String (ZEVO_DOWNLOAD_URL));
        EXPECT_TRUE (checker.feedUrl.endsWith ("/plugins/versioni/zevo-comp-umbra.json"));
        EXPECT_TRUE (checker.defaultDownloadUrl.endsWith ("/plugins/zevo-comp"));
        EXPECT_TRUE (UpdateChecker::isSafeDownloadUrl (checker.feedUrl));
        EXPECT_TRUE (UpdateChecker::isSafeDownloadUrl (checker.defaultDownloadUrl));

        EXPECT_EQ (checker.getThreadName(), juce::String ("ZEVO DORO update check"));
        EXPECT_FALSE (checker.isThreadRunning());
    }

    TEST_F (UpdateCheckerFeed, SendsOneGetWithTheRunningVersionAsUserAgent)
    {
        for (const juce::String version : { "1.0.0", "2.5.1-dev" })
        {
            const auto before = (int) server->lastRequest()["count"];

            UpdateChecker checker (server->url ("/newer"), defaultDownload);
            ASSERT_EQ (runCheck (checker, version)->count, 1);

            const auto request = server->lastRequest();
            EXPECT_EQ (request["method"].toString(), "GET");
            EXPECT_EQ (request["path"].toString(), "/newer");
            EXPECT_EQ ((int) request["count"], before + 1);

            ASSERT_TRUE (request["userAgents"].isArray());
            ASSERT_EQ (request["userAgents"].size(), 1);
            EXPECT_EQ (request["userAgents"][0].toString(), "VODEZERO/" + version);
        }
    }

    TEST_F (UpdateCheckerFeed, RefusedConnectionFailsPromptly)
    {
        updatetest::RefusingPort refusing;
        ASSERT_GT (refusing.getPort(), 0);

        UpdateChecker checker ("http://127.0.0.1:" + juce::String (refusing.getPort()) + "/newer", defaultDownload);

        const auto start = nowMs();
        const auto deliveries = runCheck (checker);

        updatetest::expectOneBareFailure (*deliveries, defaultDownload);
        EXPECT_LT (nowMs() - start, 3000.0);
    }

    TEST_F (UpdateCheckerFeed, SecondStartWhileCheckingIsIgnored)
    {
        const auto before = (int) server->lastRequest()["count"];

        UpdateChecker checker (server->url ("/slow"), defaultDownload);
        auto first = std::make_shared<Deliveries>();
        auto second = std::make_shared<Deliveries>();

        checker.startCheck ("1.0.0", Deliveries::recordInto (first));
        ASSERT_TRUE (checker.isThreadRunning());
        checker.startCheck ("9.9.9", Deliveries::recordInto (second));

        updatetest::pumpMessagesUntil ([&] { return first->count > 0; }, 10000);
        ASSERT_TRUE (checker.waitForThreadToExit (2000));
        updatetest::drainMessages();

        EXPECT_EQ (first->count, 1);
        EXPECT_EQ (second->count, 0);
        EXPECT_TRUE (first->last.updateAvailable) << "the first check's version (1.0.0) was used";

        const auto request = server->lastRequest();
        EXPECT_EQ ((int) request["count"], before + 1);
        EXPECT_EQ (request["userAgents"][0].toString(), "VODEZERO/1.0.0");
    }

    TEST_F (UpdateCheckerFeed, StartsAgainOnceACheckHasEnded)
    {
        UpdateChecker checker (server->url ("/newer"), defaultDownload);

        const auto first = runCheck (checker, "1.0.0");
        ASSERT_EQ (first->count, 1);
        EXPECT_TRUE (first->last.updateAvailable);

        // The new version and callback replace the old ones.
        const auto second = runCheck (checker, "1.2.0");
        ASSERT_EQ (second->count, 1);
        EXPECT_FALSE (second->last.updateAvailable);
        EXPECT_FALSE (second->last.failed);
        EXPECT_EQ (first->count, 1);
        EXPECT_EQ (server->lastRequest()["userAgents"][0].toString(), "VODEZERO/1.2.0");
    }

    TEST_F (UpdateCheckerFeed, EmptyCallbackIsAllowed)
    {
        UpdateChecker checker (server->url ("/newer"), defaultDownload);
        checker.startCheck ("1.0.0", nullptr);

        ASSERT_TRUE (checker.waitForThreadToExit (10000));
        updatetest::drainMessages();
    }

    //==============================================================================
    TEST_F (UpdateCheckerFeed, SilentServerFailsAfterTheTimeout)
    {
        UpdateChecker checker (server->url ("/hang"), defaultDownload);

        const auto start = nowMs();
        const auto deliveries = runCheck (checker, "1.0.0", 15000);
        const auto elapsed = nowMs() - start;

        ASSERT_EQ (deliveries->count, 1);
        EXPECT_TRUE (deliveries->last.failed);
        EXPECT_FALSE (deliveries->last.updateAvailable);
        // The request gives up after about four silent seconds, not forever.
        EXPECT_GT (elapsed, 3000.0);
        EXPECT_LT (elapsed, 5500.0);
    }

    //==============================================================================
    // Closing the editor destroys its checker on the message thread: whatever the
    // network is doing, that must return at once, with the thread ended by itself
    // (never killed) and nothing delivered afterwards. One row per stage of a
    // request's way, each stalled by the server.
    enum class Listener
    {
        feedServer,  // the feed server, by path
        silentTls,   // accepts, and never answers the TLS handshake
        fullQueue    // never accepts: the connection never gets past connecting
    };

    struct ShutdownCase
    {
        const char* what;
        Listener listener;
        const char* path;
        int waitBeforeCloseMs;
    };

    const ShutdownCase shutdownCases[] = {
        // clang-format off
    { "ConnectionNeverAccepted", Listener::fullQueue, "/newer", 1000 },
    { "TlsHandshakeNeverAnswered", Listener::silentTls, "/newer", 1000 },
    { "AcceptsAndNeverAnswers", Listener::feedServer, "/hang", 1500 },
    { "HeadersTrickleIn", Listener::feedServer, "/header-trickle", 1500 },
    { "BodyTricklesIn", Listener::feedServer, "/trickle", 1500 },
    { "SlowRedirectChain", Listener::feedServer, "/slow-redirect/0", 4500 },  // on its second hop
    { "AnswerOnItsWay", Listener::feedServer, "/slow", 100 },
        // clang-format on
    };

    void PrintTo (const ShutdownCase& c, std::ostream* os) { *os << c.what << " (" << c.path << ")"; }

    class UpdateCheckerShutdown : public UpdateCheckerFeed,
                                  public ::testing::WithParamInterface<ShutdownCase>
    {
    protected:
        static void SetUpTestSuite()
        {
            UpdateCheckerFeed::SetUpTestSuite();
            silentTls = std::make_unique<FeedServer> (juce::StringArray { "--stall", "handshake" });
            fullQueue = std::make_unique<FeedServer> (juce::StringArray { "--stall", "connect" });
        }

        static void TearDownTestSuite()
        {
            fullQueue.reset();
            silentTls.reset();
            UpdateCheckerFeed::TearDownTestSuite();
        }

        static juce::String addressFor (const ShutdownCase& c)
        {
            switch (c.listener)
            {
                case Listener::silentTls:
                    return "https://127.0.0.1:" + juce::String (silentTls->getPort()) + c.path;
                case Listener::fullQueue:
                    return "http://127.0.0.1:" + juce::String (fullQueue->getPort()) + c.path;
                case Listener::feedServer:
                    break;
            }
            return server->url (c.path);
        }

        static inline std::unique_ptr<FeedServer> silentTls, fullQueue;
    };

    TEST_P (UpdateCheckerShutdown, ReturnsAtOnceAndDeliversNothing)
    {
        const auto& c = GetParam();
        ASSERT_TRUE (silentTls->isRunning() && fullQueue->isRunning());

        const auto threadsBefore = countThreads();
        auto deliveries = std::make_shared<Deliveries>();

        auto checker = std::make_unique<UpdateChecker> (addressFor (c), defaultDownload);
        checker->startCheck ("1.0.0", Deliveries::recordInto (deliveries));
        juce::Thread::sleep (c.waitBeforeCloseMs);
        ASSERT_TRUE (checker->isThreadRunning()) << "the check ended before the close";

        const auto start = nowMs();
        checker.reset();
        const auto elapsed = nowMs() - start;
        RecordProperty ("closeMs", juce::String (elapsed, 1).toStdString());

        // The editor's close waits for this. Generous for a loaded machine,
        // and far below the network's own timeouts (4 s per connection) and
        // the destructor's 5.5 s last resort.
        EXPECT_LT (elapsed, 1500.0);

        if (threadsBefore >= 0)
        {
            EXPECT_TRUE (threadCountReturnsTo (threadsBefore)) << countThreads() << " threads, " << threadsBefore << " before";
        }

        updatetest::pumpMessagesUntil ([] { return false; }, 200);
        updatetest::drainMessages();
        EXPECT_EQ (deliveries->count, 0);
    }

    INSTANTIATE_TEST_SUITE_P (, UpdateCheckerShutdown, ::testing::ValuesIn (shutdownCases),
                              [] (const ::testing::TestParamInfo<ShutdownCase>& paramInfo) { return std::string (paramInfo.param.what); });

    TEST (UpdateCheckerIdle, IsDestroyedAtOnce)
    {
        const auto start = nowMs();
        {
            UpdateChecker checker ("http://127.0.0.1:1/never", defaultDownload);
        }
        EXPECT_LT (nowMs() - start, 100.0);
    }

}  // namespace
