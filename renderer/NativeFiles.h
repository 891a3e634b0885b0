#pragma once

// File names as the system has them. On POSIX a name is any bytes but '/'
// and NUL, not necessarily UTF-8 (a Latin-1 name from an old archive, say),
// while the framework's strings and files are UTF-8. So names come in through
// a lossless decoding: every byte that is not part of valid UTF-8 becomes one
// of the 128 code points U+DC80 to U+DCFF, which valid UTF-8 never holds, and
// goes back to the same byte on the way out. Whatever touches the disk with
// such a name goes through the functions here; the framework's own file
// functions are used only for paths it made itself. Messages show such bytes
// escaped (\xE9), so what is printed is always valid UTF-8.
//
// On Windows names are UTF-16 and the framework's files handle them, so
// there the functions here are the framework's.
#include "Platform.h"

#include <string>

namespace render
{
    // argv's bytes (or any name the system gives) as a string, losslessly.
    juce::String fromNativeName (const char* bytes);

    // The bytes to hand the system for a string made by fromNativeName.
    std::string nativeName (const juce::String& text);
    std::string nativePath (const juce::File& file);

    // The text with every byte that was not UTF-8 shown as \xNN, for people.
    juce::String shownText (const juce::String& text);

    // The same inside JSON text, where the backslash itself is escaped.
    juce::String shownJson (const juce::String& json);

    // The folder this process works in, whatever its name.
    juce::File workingFolder();

    // The file system, by native name.
    bool isFolder (const juce::File& file);
    bool existsAtAll (const juce::File& file);  // a file, a folder or anything else

    // Both name one file: the same path, or the same file through a link
    // (or a hard link) where both exist.
    bool sameFile (const juce::File& a, const juce::File& b);

    // Empty when it was made; the system's reason otherwise.
    juce::String makeFolder (const juce::File& folder);
    void removeEmptyFolder (const juce::File& folder);
}
