#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One GET of the version feed, run on the update thread, that another thread
// can abort at any moment. The network library only looks at a progress
// callback while it sends a request body, so a plain GET that is connecting,
// waiting for headers or following redirects would otherwise hold the thread
// until its timeouts run out, and whoever closes the editor would wait for it.
// cancel() closes the connection in flight instead, and the thread returns at
// once.
//
// Redirects are followed here, one hop at a time, rather than by the network
// library, so that every hop can be checked: a feed fetched over https never
// continues over anything else.
class FeedRequest
{
public:
    enum class Outcome
    {
        received,  // a final 2xx answer's body arrived (it may be empty)
        failed,    // no connection, a timeout, an unsafe or endless redirect,
                   // or an answer with any other status: an error page is
                   // never taken for a feed, whatever it holds
        stopped    // shouldStop() turned true, or cancel() was called
    };

    static constexpr int maxRedirects = 5;
    static constexpr int maxBodyBytes = 256 * 1024;

    explicit FeedRequest (int connectionTimeoutMs);

    // Fetches the address with the extra request headers and fills body.
    // shouldStop is asked before every hop and between the pieces of the body.
    Outcome fetch (const juce::URL& address, const juce::String& extraHeaders, juce::String& body,
                   const std::function<bool()>& shouldStop);

    // Aborts the transfer in flight, from any thread. Call after making
    // shouldStop() true, so that no new transfer starts afterwards.
    void cancel();

    // Where a redirect's Location leads from the address that answered with
    // it: absolute, scheme-relative, host-relative or relative to the path.
    static juce::URL resolveLocation (const juce::URL& from, const juce::String& location);

    // A hop is allowed only to http or https, and never away from https once
    // the feed was asked for over https.
    static bool mayFollow (const juce::URL& original, const juce::URL& next);

private:
    // The connection, or nothing when it failed or was stopped; the stream
    // is registered for cancel() while it connects and while it is read.
    bool connect (juce::WebInputStream&, const std::function<bool()>& shouldStop);
    bool readBody (juce::WebInputStream&, juce::String& body, const std::function<bool()>& shouldStop);
    void release();

    const int connectionTimeoutMs;

    juce::CriticalSection inFlightLock;
    juce::WebInputStream* inFlight = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FeedRequest)
};
