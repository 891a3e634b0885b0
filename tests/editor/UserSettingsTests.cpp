// The per-user settings file behind the AUTO toggle: where it lives, what a
// missing or broken file gives, and that a click is written at once.
#include "EditorTestSupport.h"
#include "editor/UserSettings.h"

using editortest::click;
using editortest::SettingsFolder;
using Access = EditorTestAccess;

namespace
{
    // A processor and its editors with a settings folder, but no settings
    // file written in advance.
    struct SettingsFixture : public ::testing::Test
    {
        // The editor refers to the fixture's processor and must go first. Editors held as locals
        // of a test body do, since the fixture is destroyed after the body.
        std::unique_ptr<VodeZeroAudioProcessorEditor> openEditor()
        {
            return std::make_unique<VodeZeroAudioProcessorEditor> (processor);
        }

        // Reads the file from disk and not the editor's state, so a value seen here has really
        // been written. The two bracketed texts tell a missing file from a file without the key.
        juce::String storedValue()
        {
            auto xml = juce::parseXML (settings.settingsFile());
            // parseXML also gives null for a file that does not parse, so that case reads as "<no
            // file>" too.
            if (xml == nullptr)
                return "<no file>";
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "autoCheckUpdates")
                    return value->getStringAttribute ("val");
            return "<no key>";
        }

        // Declared before the processor: members are built in this order and destroyed in reverse,
        // so the folder is there for the processor's whole life.
        SettingsFolder settings;
        VodeZeroAudioProcessor processor;
    };
}

TEST_F (SettingsFixture, FileLivesInTheZevoFolderOfTheUsersConfiguration)
{
    EXPECT_EQ (UserSettings::settingsFile(), settings.root().getChildFile ("ZEVO/ZEVO DORO UMBRA.settings"));

    const auto options = UserSettings::options();
    EXPECT_EQ (options.applicationName, "ZEVO DORO UMBRA");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "ZEVO");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // With a delay of 3 seconds, a click that left saving to the timer would fail the tests that
    // read the file straight after it.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);
}

TEST (UserSettingsLocation, WithoutAnAbsoluteXdgConfigHomeItIsTheDotConfigFolder)
{
    // Not used again by name: it is here for what its constructor and destructor do around a test
    // that changes an environment variable of the whole process.
    SettingsFolder restoresTheVariable;
    // juce::File expands the leading ~ to the user's home folder.
    const auto expected = juce::File ("~/.config/ZEVO/ZEVO DORO UMBRA.settings");

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (UserSettings::settingsFile(), expected);

    // A relative path is not a valid XDG folder and is ignored.
    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ (UserSettings::settingsFile(), expected);
}

TEST_F (SettingsFixture, NoFileMeansAutoOnUntilTheFirstClickWritesIt)
{
    auto editor = openEditor();
    auto& autoButton = Access::autoCheckButton (*editor);

    EXPECT_TRUE (autoButton.getToggleState());
    EXPECT_EQ (Access::statusLink (*editor).text, "CHECKING...");
    // Opening an editor must not write the default, or a missing file could no longer be told from
    // a choice the user made.
    EXPECT_FALSE (settings.settingsFile().exists());

    click (autoButton);
    EXPECT_FALSE (autoButton.getToggleState());
    EXPECT_EQ (storedValue(), "0");
}

TEST_F (SettingsFixture, StoredValuesAndBrokenFiles)
{
    // A stored value other than 1 turns AUTO off, even the text "true", while content that cannot
    // be read counts as no choice and leaves it on.
    const struct
    {
        const char* what;
        std::function<void (const SettingsFolder&)> prepare;
        bool autoOn;
    } table[] = {
        // clang-format off
        { "1",               [] (const SettingsFolder& s) { s.storeAutoCheck ("1"); }, true },
        { "0",               [] (const SettingsFolder& s) { s.storeAutoCheck ("0"); }, false },
        { "the text true",   [] (const SettingsFolder& s) { s.storeAutoCheck ("true"); }, false },
        // clang-format on
        { "not XML", [] (const SettingsFolder& s) {
             // Creates the folder itself, so that the row does not depend on an earlier one having
             // done so.
             s.settingsFile().getParentDirectory().createDirectory();
             s.settingsFile().replaceWithText ("autoCheckUpdates = 0\n\x01\x02");
         },
          true },
        { "a folder", [] (const SettingsFolder& s) { s.settingsFile().createDirectory(); }, true },
    };

    for (const auto& row : table)
    {
        // Removes a file as well as a folder at this path. Without it, the text left by the "not
        // XML" row would stop the last row from creating its folder.
        settings.settingsFile().deleteRecursively();
        row.prepare (settings);

        // Opened after the row is prepared, because the stored value is picked up on opening. It
        // closes at the end of the row, in the AUTO rows possibly with its check still running.
        auto editor = openEditor();
        EXPECT_EQ (Access::autoCheckButton (*editor).getToggleState(), row.autoOn) << row.what;
        EXPECT_EQ (Access::statusLink (*editor).text, row.autoOn ? "CHECKING..." : "CHECK FOR UPDATES") << row.what;
    }
}

TEST_F (SettingsFixture, ClickingAutoWritesTheFileAtOnceAndTheNextEditorReadsIt)
{
    settings.storeAutoCheck ("0");
    auto first = openEditor();
    auto& autoButton = Access::autoCheckButton (*first);

    // Switching it on stores 1 and starts no check in the open editor.
    click (autoButton);
    EXPECT_TRUE (autoButton.getToggleState());
    EXPECT_EQ (storedValue(), "1");
    EXPECT_EQ (Access::statusLink (*first).text, "CHECK FOR UPDATES");
    // The stored choice takes effect when an editor opens. A check started by the click would also
    // change the text tested above.
    EXPECT_FALSE (Access::updateChecker (*first).isThreadRunning());

    click (autoButton);
    EXPECT_FALSE (autoButton.getToggleState());
    EXPECT_EQ (storedValue(), "0");

    // Another instance's editor, opened now, sees the choice and checks nothing.
    VodeZeroAudioProcessor otherInstance;
    // Has a processor of its own and opens while the first editor is still there, so the 0 can
    // reach it through the file without waiting for that editor to close.
    VodeZeroAudioProcessorEditor second (otherInstance);
    EXPECT_FALSE (Access::autoCheckButton (second).getToggleState());
    EXPECT_EQ (Access::statusLink (second).text, "CHECK FOR UPDATES");
    EXPECT_FALSE (Access::updateChecker (second).isThreadRunning());
}

TEST_F (SettingsFixture, AnEditorOpenSideBySideKeepsItsOwnButton)
{
    settings.storeAutoCheck ("0");
    auto left = openEditor();
    VodeZeroAudioProcessor otherInstance;
    // Opened before the click, so it has already read 0. The click then changes the file to 1, but
    // an open button does not follow the file.
    VodeZeroAudioProcessorEditor right (otherInstance);

    click (Access::autoCheckButton (*left));
    EXPECT_TRUE (Access::autoCheckButton (*left).getToggleState());
    EXPECT_FALSE (Access::autoCheckButton (right).getToggleState());
    EXPECT_EQ (storedValue(), "1");
}
