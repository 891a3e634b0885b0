#include "update/UpdateChecker.h"

#include "update/FeedDocument.h"
#include "update/TlsThreadState.h"

#include <cstdlib>

namespace
{
    // The version texts cut into their dotted parts, each read as a number the
    // way atoi reads it: leading blanks and a sign are allowed, reading stops at
    // the first non-digit and a part without digits counts 0 ("0-beta" is 0).
    // strtoll stands in for atoi so that an absurdly long part saturates instead
    // of overflowing.
    juce::Array<long long> versionParts (const juce::String& text)
    {
        juce::StringArray tokens;
        tokens.addTokens (text.trim().trimCharactersAtStart ("vV"), ".", "");

        juce::Array<long long> parts;

        for (const auto& token : tokens)
            parts.add (std::strtoll (token.toRawUTF8(), nullptr, 10));

        return parts;
    }

    bool isPlainUrlCharacter (juce::juce_wchar c)
    {
        // RFC 3986 unreserved and reserved characters plus '%' for escapes,
        // without '$': some systems hand the address to a shell inside double
        // quotes, where '$' would start a substitution.
        static const juce::String punctuation ("-._~:/?#[]@!&'()*+,;=%");

        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || punctuation.containsChar (c);
    }

    bool isValidHost (const juce::String& host)
    {
        if (host.isEmpty())
            return false;

        if (host.startsWithChar ('['))
            return host.length() > 2
                   && host.endsWithChar (']')
                   && host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");

        return host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")
               && ! host.startsWithChar ('.')
               && ! host.startsWithChar ('-');
    }
}  // namespace

UpdateChecker::UpdateChecker (juce::String feedUrlToUse, juce::String defaultDownloadUrlToUse)
    : juce::Thread ("ZEVO DORO update check"),
      feedUrl (std::move (feedUrlToUse)),
      defaultDownloadUrl (std::move (defaultDownloadUrlToUse))
{
}

UpdateChecker::~UpdateChecker()
{
    // The editor closes while a check may still be waiting on the network:
    // ask the thread to leave, then close its connection, so it returns at
    // once whatever the server does. The wait is the last resort only.
    signalThreadShouldExit();
    request.cancel();
    stopThread (5500);
}

void UpdateChecker::startCheck (juce::String currentVersionToUse, std::function<void (Result)> onResultToUse)
{
    // One check at a time: the running one keeps its version and callback and
    // is the only one that delivers. The members are only written here, while
    // no thread reads them.
    if (isThreadRunning())
        return;

    currentVersion = std::move (currentVersionToUse);
    onResult = std::move (onResultToUse);
    startThread (juce::Thread::Priority::background);
}

void UpdateChecker::run()
{
    // On every way out of this thread (update/TlsThreadState.h).
    struct ReleaseTlsStateOnReturn
    {
        ~ReleaseTlsStateOnReturn() { releaseTlsThreadState(); }
    } releaseTlsState;

    Result result;
    result.downloadUrl = defaultDownloadUrl;

    juce::String body;
    const auto outcome = request.fetch (juce::URL (feedUrl), "User-Agent: VODEZERO/" + currentVersion, body,
                                        [this] { return threadShouldExit(); });

    // Closing the editor during the transfer ends the check without a word.
    if (outcome == FeedRequest::Outcome::stopped || threadShouldExit())
        return;

    if (outcome == FeedRequest::Outcome::failed)
    {
        result.failed = true;
    }
    else
    {
        const auto feed = feeddocument::parse (body);

        if (auto* object = feed.getDynamicObject())
        {
            result.latestVersion = object->getProperty ("version").toString();
            result.notes = object->getProperty ("notes").toString();

            // The download address is later opened in the user's browser.
            // Whatever came over the network must not be able to launch
            // anything but a web page (a "javascript:" or "file:" address, a
            // local program, a plain-http page open to tampering), so any
            // feed address that is not a clean absolute https one is ignored
            // and the maker's own download page stays.
            const auto feedDownloadUrl = object->getProperty ("url").toString();

            if (feedDownloadUrl.isNotEmpty() && isSafeDownloadUrl (feedDownloadUrl))
                result.downloadUrl = feedDownloadUrl;

            if (result.latestVersion.isEmpty())
                result.failed = true;
            else
                result.updateAvailable = isNewerVersion (result.latestVersion, currentVersion);
        }
        else
        {
            // Empty bodies, anything but a JSON object, and bodies nested
            // too deeply to be parsed safely.
            result.failed = true;
        }
    }

    // The result crosses to the message thread by value, together with its
    // own copy of the callback, so nothing here is shared once it is posted.
    juce::MessageManager::callAsync ([callback = onResult, result] {
        if (callback)
            callback (result);
    });
}

bool UpdateChecker::isNewerVersion (const juce::String& latest, const juce::String& current)
{
    const auto latestParts = versionParts (latest);
    const auto currentParts = versionParts (current);
    const auto count = juce::jmax (latestParts.size(), currentParts.size());

    for (int i = 0; i < count; ++i)
    {
        // A missing part counts 0, so "1.0" and "1.0.0" are the same version.
        const auto l = latestParts[i];
        const auto c = currentParts[i];

        if (l != c)
            return l > c;
    }

    return false;
}

bool UpdateChecker::isSafeDownloadUrl (const juce::String& url)
{
    // Deliberately strict, and checked by hand rather than with a lenient
    // parser: the scheme must be exactly https (in any letter case), followed
    // by "//" and a host, with only plain URL characters anywhere. This turns
    // away other schemes, relative paths, blanks and control characters
    // (which browsers and shells strip or interpret), backslashes, non-ASCII
    // look-alikes, "user@host" disguises and empty hosts.
    constexpr int maxLength = 2048;

    if (url.isEmpty() || url.length() > maxLength)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainUrlCharacter (*p))
            return false;

    const juce::String prefix ("https://");

    if (! url.startsWithIgnoreCase (prefix))
        return false;

    const auto rest = url.substring (prefix.length());
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    if (authority.containsChar ('@'))
        return false;

    auto host = authority;

    // A port, if any, follows the last ':' outside an IPv6 literal.
    const auto colon = authority.lastIndexOfChar (':');

    if (colon >= 0 && colon > authority.lastIndexOfChar (']'))
    {
        const auto port = authority.substring (colon + 1);

        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789")
            || port.getIntValue() < 1 || port.getIntValue() > 65535)
            return false;

        host = authority.substring (0, colon);
    }

    return isValidHost (host);
}
