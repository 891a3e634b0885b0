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

    juce::PropertiesFile::Options options();

    // ZEVO DORO UMBRA.settings in the folder "ZEVO" of the user's
    // application data.
    juce::File settingsFile();

    // Reads the file if there is one; a missing or unreadable file simply
    // leaves every key at its default.
    std::unique_ptr<juce::PropertiesFile> open();
}
