// The editor's size of the user's own: what the settings file gives, the menu
// that chooses it (mouse, keyboard, screen reader) and that the choice holds
// for the next window. The window's size as hosts see it is tested through
// the built plug-in (tests/host/HostEditorTests.cpp).
#include "EditorTestSupport.h"
#include "editor/UserSettings.h"
#include "support/DisplayInput.h"

using editortest::EditorFixture;
using editortest::OnScreen;
using editortest::pump;
using Access = EditorTestAccess;

namespace
{
    // The scale the editor draws itself at (the host sets none here).
    float drawnScale (juce::Component& editor)
    {
        return editor.getTransform().mat00;
    }

    juce::String storedScale (const editortest::SettingsFolder& settings)
    {
        auto xml = juce::parseXML (settings.settingsFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == UserSettings::editorScaleKey)
                return value->getStringAttribute ("val");
        return "<no key>";
    }

    void storeSettings (const editortest::SettingsFolder& settings, const juce::String& values)
    {
        settings.settingsFile().getParentDirectory().createDirectory();
        settings.settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
    }

    juce::String valueElement (const char* key, const juce::String& text)
    {
        return "  <VALUE name=\"" + juce::String (key) + "\" val=\"" + text + "\"/>\n";
    }

    // The menu window on the screen, if one is open: a desktop window of its
    // own that screen readers see as a menu.
    juce::Component* openMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window->isShowing())
                if (auto* handler = window->getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
                    return window;
        return nullptr;
    }

    // What a screen reader hears of the menu, item by item; the checked
    // item carries a "*".
    juce::StringArray spokenItems (juce::Component& menu)
    {
        juce::StringArray items;
        for (auto* item : menu.getAccessibilityHandler()->getChildren())
            items.add (item->getTitle() + (item->getCurrentState().isChecked() ? " *" : ""));
        return items;
    }

    bool pressInMenu (juce::Component& menu, int keyCode)
    {
        const bool used = menu.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
        pump();
        return used;
    }
}

TEST_F (EditorFixture, TheStoredScaleIsOneOfTheFiveOrTheDesignSize)
{
    const struct
    {
        const char* stored;  // nullptr: no such key
        int percent;
    } table[] = {
        { nullptr, 100 },
        { "100", 100 },
        { "125", 125 },
        { "150", 150 },
        { "175", 175 },
        { "200", 200 },
        // Out of range, between the steps, or not a whole number.
        { "90", 100 },
        { "250", 100 },
        { "130", 100 },
        { "150.0", 100 },
        { "-150", 100 },
        { "1e2", 100 },
        { "big", 100 },
        { "", 100 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.stored != nullptr ? row.stored : "(no key)");
        // The file that today's editors write, with the new key beside
        // theirs: AUTO is read from it exactly as before.
        storeSettings (settings, valueElement (UserSettings::autoCheckUpdatesKey, "0")
                                     + (row.stored != nullptr ? valueElement (UserSettings::editorScaleKey, row.stored) : ""));
        auto editor = openEditor();
        EXPECT_FLOAT_EQ (drawnScale (*editor), (float) row.percent / 100.0f);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (960, 420));
        EXPECT_FALSE (Access::autoCheckButton (*editor).getToggleState());
    }

    // A file that is not XML at all gives the design size too.
    settings.settingsFile().replaceWithText ("editorScale = 150\n\x01");
    EXPECT_FLOAT_EQ (drawnScale (*openEditor()), 1.0f);
}

TEST_F (EditorFixture, ARightClickOnTheBackgroundChoosesTheScaleTheNextWindowOpensAt)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    ASSERT_EQ (openMenu(), nullptr);

    // On the header, where nothing but the painted panel is.
    screen.clickAt ({ 480, 40 }, juce::ModifierKeys::rightButtonModifier);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (spokenItems (*menu), juce::StringArray ({ "Editor scale", "100 % *", "125 %", "150 %", "175 %", "200 %" }));

    // Down from the title to the fourth size.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (pressInMenu (*menu, juce::KeyPress::downKey));
    EXPECT_TRUE (pressInMenu (*menu, juce::KeyPress::returnKey));
    pump (100);

    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_FLOAT_EQ (drawnScale (*editor), 1.75f);
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (960, 420));
    EXPECT_EQ (storedScale (settings), "175");
    EXPECT_FLOAT_EQ (drawnScale (*openEditor()), 1.75f);

    // A printed caption is background too; a knob is not.
    screen.clickAt (Access::caption (*editor, "INPUT").getBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (spokenItems (*menu).contains ("175 % *"));
    EXPECT_TRUE (pressInMenu (*menu, juce::KeyPress::escapeKey));
    EXPECT_EQ (openMenu(), nullptr);

    screen.clickOn (Access::slider (*editor, "OUTPUT"));
    screen.clickAt (Access::slider (*editor, "OUTPUT").getBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (storedScale (settings), "175");
}

TEST_F (EditorFixture, ShiftF10AndTheMenuKeyOpenTheMenuWhereverTheKeyboardIs)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    const juce::KeyPress shiftF10 (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0);

    // The window itself holds the keyboard.
    EXPECT_TRUE (screen.press (shiftF10));
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // A screen reader starts on the title; a press on a size chooses it.
    EXPECT_EQ (menu->getAccessibilityHandler()->getChildren().front()->getTitle(), "Editor scale");
    menu->getAccessibilityHandler()->getChildren()[3]->getActions().invoke (juce::AccessibilityActionType::press);
    pump (100);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_FLOAT_EQ (drawnScale (*editor), 1.5f);
    EXPECT_EQ (storedScale (settings), "150");

    // On a control; Escape closes the menu and the control keeps the keyboard.
    auto& attack = Access::slider (*editor, "ATTACK");
    attack.grabKeyboardFocus();
    EXPECT_TRUE (screen.press (shiftF10));
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (spokenItems (*menu).contains ("150 % *"));
    EXPECT_TRUE (pressInMenu (*menu, juce::KeyPress::escapeKey));
    pump (100);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_TRUE (attack.hasKeyboardFocus (false));

    // F10 alone is the host's.
    EXPECT_FALSE (screen.press (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_EQ (openMenu(), nullptr);

    // The Menu key, pressed on the display's keyboard.
    ASSERT_TRUE (displayinput::pressAndRelease ("Menu"));
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (pressInMenu (*menu, juce::KeyPress::escapeKey));
    EXPECT_FLOAT_EQ (drawnScale (*editor), 1.5f);
}

TEST_F (EditorFixture, AScaleChosenInOneWindowSurvivesAnotherWindowsAutoClick)
{
    auto left = openEditor();
    VodeZeroAudioProcessor otherInstance;
    VodeZeroAudioProcessorEditor right (otherInstance);

    {
        OnScreen screen (*left);
        EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        menu->getAccessibilityHandler()->getChildren()[5]->getActions().invoke (juce::AccessibilityActionType::press);
        pump (100);
    }
    ASSERT_EQ (storedScale (settings), "200");

    // The other window read the file before the change; its AUTO click
    // writes its own key and keeps the new scale.
    editortest::click (Access::autoCheckButton (right));
    EXPECT_EQ (storedScale (settings), "200");
    EXPECT_FLOAT_EQ (drawnScale (*openEditor()), 2.0f);
    EXPECT_TRUE (settings.settingsFile().loadFileAsString().contains ("name=\"autoCheckUpdates\" val=\"1\""));
}
