#pragma once

#include <juce_core/juce_core.h>

// The version feed's text, judged before it is parsed. The framework's JSON
// parser goes one level down the thread's stack for every array or object it
// enters, so a body of nothing but brackets, well inside the size cap, would
// overflow the update thread's stack and take the host down with it. A real
// feed is one flat object, so a body that nests deeper than maxNesting is
// refused without being parsed at all.
namespace feeddocument
{
    inline constexpr int maxNesting = 32;

    // True when arrays and objects in the text nest more than `levels` deep.
    // Brackets inside texts do not count. Texts are read as the framework's
    // parser reads them (in double or single quotes, a backslash escaping the
    // next character), so the two agree on every level up to where the
    // parser would stop at a syntax error.
    bool nestsDeeperThan (const juce::String& text, int levels);

    // The body's JSON value, or a void value when it nests too deeply or is
    // not JSON.
    juce::var parse (const juce::String& body);
}  // namespace feeddocument
