// Which redirects the feed request follows, and where they lead.

#include "update/FeedRequest.h"

#include <gtest/gtest.h>

namespace
{
    struct RedirectCase
    {
        const char* from;
        const char* location;
        const char* resolved;
        bool followed;  // when the feed itself was asked for at `from`
    };

    const RedirectCase redirectCases[] = {
        // clang-format off
    { "https://site.example/plugins/feed.json", "https://cdn.example/feed.json", "https://cdn.example/feed.json", true },
    { "https://site.example/plugins/feed.json", "/other/feed.json", "https://site.example/other/feed.json", true },
    { "https://site.example:8443/a/b.json?x=1", "c.json", "https://site.example:8443/a/c.json", true },
    { "https://site.example/plugins/feed.json", "//mirror.example/f.json", "https://mirror.example/f.json", true },
    { "https://site.example", "feed.json", "https://site.example/feed.json", true },
        // clang-format on
        // Leaving https, in any spelling, is never followed.
        // clang-format off
    { "https://site.example/feed.json", "http://site.example/feed.json", "http://site.example/feed.json", false },
    { "https://site.example/feed.json", "HTTP://site.example/feed.json", "HTTP://site.example/feed.json", false },
    { "https://site.example/feed.json", "ftp://site.example/feed.json", "ftp://site.example/feed.json", false },
    { "https://site.example/feed.json", "file:///etc/passwd", "file:///etc/passwd", false },
    { "https://site.example/feed.json", "https:///feed.json", "https:///feed.json", false },
        // clang-format on
        // A plain-http feed (a local test server) may go either way.
        // clang-format off
    { "http://127.0.0.1:8000/feed", "/newer", "http://127.0.0.1:8000/newer", true },
    { "http://127.0.0.1:8000/feed", "https://site.example/f", "https://site.example/f", true },
        // clang-format on
    };

    TEST (FeedRequestRedirect, ResolvesAndChecksEveryHop)
    {
        for (const auto& c : redirectCases)
        {
            SCOPED_TRACE (juce::String (c.from) + " -> " + c.location);

            const juce::URL from (c.from);
            const auto next = FeedRequest::resolveLocation (from, c.location);

            EXPECT_EQ (next.toString (true), juce::String (c.resolved));
            EXPECT_EQ (FeedRequest::mayFollow (from, next), c.followed);
        }
    }

    TEST (FeedRequestRedirect, AnHttpsFeedStaysHttpsAfterAnyNumberOfHops)
    {
        // The rule looks at where the feed began, not only at the previous hop.
        const juce::URL feed ("https://site.example/feed.json");
        const juce::URL viaPlainHttpFeed ("http://127.0.0.1/feed");

        EXPECT_FALSE (FeedRequest::mayFollow (feed, juce::URL ("http://cdn.example/feed.json")));
        EXPECT_TRUE (FeedRequest::mayFollow (viaPlainHttpFeed, juce::URL ("http://cdn.example/feed.json")));
    }
}  // namespace
