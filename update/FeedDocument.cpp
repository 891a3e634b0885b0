#include "update/FeedDocument.h"

bool feeddocument::nestsDeeperThan (const juce::String& text, int levels)
{
    int depth = 0;
    juce::juce_wchar quote = 0;  // the quote of the text we are in, or 0
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;

            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;

            case '[':
            case '{':
                if (++depth > levels)
                    return true;
                break;

            case ']':
            case '}':
                depth = juce::jmax (0, depth - 1);
                break;

            default:
                break;
        }
    }

    return false;
}

juce::var feeddocument::parse (const juce::String& body)
{
    if (nestsDeeperThan (body, maxNesting))
        return {};

    return juce::JSON::parse (body);
}
