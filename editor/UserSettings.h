#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file that every editor of every instance opens, so a
// choice made in one project holds everywhere on the machine.
namespace UserSettings
{
    // Whether an editor checks for a newer version when it opens (on unless
    // the user switched it off).
    inline constexpr const char* autoCheckUpdatesKey = "autoCheckUpdates";
    inline constexpr bool autoCheckUpdatesDefault = true;

    // How large the user wants the editor, in percent of its design size,
    // stored as the whole number ("150"). The host's own content scale
    // multiplies it.
    inline constexpr const char* editorScaleKey = "editorScale";
    inline constexpr int editorScales[] = { 100, 125, 150, 175, 200 };
    inline constexpr int editorScaleDefault = 100;

    juce::PropertiesFile::Options options();

    // ZEVO DORO UMBRA.settings in the folder "ZEVO" of the user's
    // application data.
    juce::File settingsFile();

    // Reads the file if there is one; a missing or unreadable file simply
    // leaves every key at its default.
    std::unique_ptr<juce::PropertiesFile> open();

    // The stored scale when it is one of editorScales; anything else (no
    // key, another number, a text) gives the default.
    int editorScale (const juce::PropertiesFile&);

    // Writes one key at once. The file is read again first: another
    // instance's editor may have changed another key since this one opened
    // it, and that change must not be written over with an old value.
    void store (juce::PropertiesFile&, const juce::String& key, const juce::var& value);
}
