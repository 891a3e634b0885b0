#include "editor/UserSettings.h"

namespace UserSettings
{

    juce::PropertiesFile::Options options()
    {
        // The file's name and folder are where every existing user's choice
        // is kept: they stay as they are even if the product is renamed.
        juce::PropertiesFile::Options o;
        o.applicationName = "ZEVO DORO UMBRA";
        o.filenameSuffix = "settings";
        o.folderName = "ZEVO";
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = false;
        o.ignoreCaseOfKeyNames = false;
        o.doNotSave = false;
        o.millisecondsBeforeSaving = 3000;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }

    juce::File settingsFile()
    {
#if JUCE_LINUX
        // The framework would put the folder straight into the home directory on
        // Linux; per-user configuration belongs under the XDG config folder.
        // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        const auto configDir = juce::File::isAbsolutePath (configHome)
                                   ? juce::File (configHome)
                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        const auto o = options();
        return configDir.getChildFile (o.folderName).getChildFile (o.applicationName + "." + o.filenameSuffix);
#else
        return options().getDefaultFile();
#endif
    }

    std::unique_ptr<juce::PropertiesFile> open()
    {
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options());
    }

    int editorScale (const juce::PropertiesFile& file)
    {
        const auto text = file.getValue (editorScaleKey).trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 3)
            return editorScaleDefault;

        for (const auto scale : editorScales)
            if (text.getIntValue() == scale)
                return scale;

        return editorScaleDefault;
    }

    void store (juce::PropertiesFile& file, const juce::String& key, const juce::var& value)
    {
        file.reload();
        file.setValue (key, value);
        file.saveIfNeeded();
    }

}
