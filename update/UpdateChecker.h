#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "update/FeedRequest.h"

#include <functional>

// Finds out in the background whether a newer version is published: fetches
// the maker's JSON version feed on its own thread, compares versions and
// delivers a Result on the message thread. One checker per open editor.
class UpdateChecker : public juce::Thread
{
public:
    // The outcome of one check, passed by value to the message thread.
    struct Result
    {
        bool updateAvailable = false;
        bool failed = false;
        juce::String latestVersion;
        juce::String notes;
        juce::String downloadUrl;
    };

    // The addresses default to the maker's site (a build setting); tests
    // point them at a local server.
    explicit UpdateChecker (juce::String feedUrl = ZEVO_FEED_URL, juce::String defaultDownloadUrl = ZEVO_DOWNLOAD_URL);
    ~UpdateChecker() override;

    // Starts one check unless one is already running (then both arguments are
    // dropped and the running check alone delivers).
    void startCheck (juce::String currentVersion, std::function<void (Result)> onResult);

    void run() override;

    // True when the feed's version is greater than the running one, compared
    // part by part as numbers ("1.0.10" > "1.0.9", "1.0" == "1.0.0").
    static bool isNewerVersion (const juce::String& latest, const juce::String& current);

    // True when a download address taken from the feed may be opened in the
    // user's browser: an absolute https address with a host, made of plain
    // URL characters only. Anything else keeps the default download page.
    static bool isSafeDownloadUrl (const juce::String& url);

    const juce::String feedUrl;
    const juce::String defaultDownloadUrl;

private:
    juce::String currentVersion;
    std::function<void (Result)> onResult;

    // The transfer, which the destructor can abort from the message thread.
    FeedRequest request { 4000 };

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
