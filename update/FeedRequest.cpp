#include "update/FeedRequest.h"

namespace
{
    bool isRedirect (int statusCode)
    {
        return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
    }

    bool isSuccess (int statusCode) { return statusCode >= 200 && statusCode <= 299; }

    // Scheme, host and port of an address: "https://host:port".
    juce::String originOf (const juce::URL& url)
    {
        const auto text = url.toString (false);
        const auto afterScheme = text.indexOf ("://");

        if (afterScheme < 0)
            return {};

        const auto pathStart = text.indexOfAnyOf ("/?#", afterScheme + 3);
        return pathStart < 0 ? text : text.substring (0, pathStart);
    }
}  // namespace

FeedRequest::FeedRequest (int timeoutMs) : connectionTimeoutMs (timeoutMs) {}

FeedRequest::Outcome FeedRequest::fetch (const juce::URL& address, const juce::String& extraHeaders,
                                         juce::String& body, const std::function<bool()>& shouldStop)
{
    // Each hop's address is kept as text: copying a URL onto another trips
    // over the framework's copy of an empty POST body.
    auto current = address.toString (true);

    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        const juce::URL currentUrl (current);
        juce::WebInputStream stream (currentUrl, false);
        stream.withExtraHeaders (extraHeaders)
            .withConnectionTimeout (connectionTimeoutMs)
            .withNumRedirectsToFollow (0);

        const auto connected = connect (stream, shouldStop);

        if (shouldStop())
        {
            release();
            return Outcome::stopped;
        }

        if (! connected)
        {
            release();
            return Outcome::failed;
        }

        if (isRedirect (stream.getStatusCode()))
        {
            release();
            const auto location = stream.getResponseHeaders()["Location"].trim();
            const auto next = resolveLocation (currentUrl, location);

            if (location.isEmpty() || ! mayFollow (address, next))
                return Outcome::failed;

            current = next.toString (true);
            continue;
        }

        if (! isSuccess (stream.getStatusCode()))
        {
            release();
            return Outcome::failed;
        }

        const auto complete = readBody (stream, body, shouldStop);
        release();
        return complete ? Outcome::received : Outcome::stopped;
    }

    // More hops than any sane site needs: a loop.
    return Outcome::failed;
}

bool FeedRequest::connect (juce::WebInputStream& stream, const std::function<bool()>& shouldStop)
{
    {
        // Registered under the lock only while no stop is asked for: a
        // cancel() that comes later finds the stream, one that came earlier
        // left shouldStop() true, so no transfer can slip past both.
        const juce::ScopedLock sl (inFlightLock);

        if (shouldStop())
            return false;

        inFlight = &stream;
    }

    return stream.connect (nullptr);
}

bool FeedRequest::readBody (juce::WebInputStream& stream, juce::String& body, const std::function<bool()>& shouldStop)
{
    // Small pieces, with a look at the stop request between them; a feed is a
    // few hundred bytes, so anything past maxBodyBytes is not one.
    constexpr int pieceBytes = 256;
    juce::MemoryOutputStream received;
    char piece[pieceBytes];

    for (;;)
    {
        const auto got = stream.read (piece, pieceBytes);

        if (shouldStop())
            return false;

        if (got <= 0)
            break;

        received.write (piece, (size_t) got);

        if (received.getDataSize() > (size_t) maxBodyBytes)
            break;
    }

    body = received.toString();
    return true;
}

void FeedRequest::release()
{
    const juce::ScopedLock sl (inFlightLock);
    inFlight = nullptr;
}

void FeedRequest::cancel()
{
    const juce::ScopedLock sl (inFlightLock);

    if (inFlight != nullptr)
        inFlight->cancel();
}

juce::URL FeedRequest::resolveLocation (const juce::URL& from, const juce::String& location)
{
    if (location.contains ("://"))
        return juce::URL (location);

    const auto base = from.toString (false);

    if (location.startsWith ("//"))
        return juce::URL (from.getScheme() + ":" + location);

    if (location.startsWithChar ('/'))
        return juce::URL (originOf (from) + location);

    // Relative to the directory of the current path.
    const auto origin = originOf (from);
    const auto path = base.substring (origin.length()).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto directory = path.upToLastOccurrenceOf ("/", true, false);
    return juce::URL (origin + (directory.isEmpty() ? "/" : directory) + location);
}

bool FeedRequest::mayFollow (const juce::URL& original, const juce::URL& next)
{
    const auto scheme = next.getScheme().toLowerCase();

    if (scheme != "https" && scheme != "http")
        return false;

    if (original.getScheme().equalsIgnoreCase ("https") && scheme != "https")
        return false;

    return originOf (next).length() > scheme.length() + 3;
}
