// The user's own editor scale as hosts see it, through the VST3 view and the
// LV2 UI of the built plug-in: the window opens at the stored scale times the
// host's, stays fixed, and a choice made in the window's own menu reaches the
// host as the window's new size and the next window's.
#include "host/HostFixture.h"
#include "support/DisplayInput.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A settings folder of this test's own (made atomically), which the
    // plug-in finds through XDG_CONFIG_HOME while the test runs.
    class OwnSettingsFolder
    {
    public:
        OwnSettingsFolder()
        {
            if (const char* previous = std::getenv ("XDG_CONFIG_HOME"))
                previousValue = previous;
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~OwnSettingsFolder()
        {
            if (previousValue.has_value())
                ::setenv ("XDG_CONFIG_HOME", previousValue->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        juce::File settingsFile() const { return folder.getChildFile ("ZEVO/ZEVO DORO UMBRA.settings"); }

        // No update check, and the scale given (none: no such key).
        void store (std::optional<int> percent) const
        {
            settingsFile().getParentDirectory().createDirectory();
            juce::String values = "  <VALUE name=\"autoCheckUpdates\" val=\"0\"/>\n";
            if (percent.has_value())
                values << "  <VALUE name=\"editorScale\" val=\"" << *percent << "\"/>\n";
            settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
        }

        juce::String stored() const { return settingsFile().loadFileAsString(); }

    private:
        testsupport::ScratchFolder made { "zevo-host-scale-" };
        juce::File folder { made.path().string() };
        std::optional<std::string> previousValue;
    };

    // The plug-in's window as a host shows it.
    struct OpenWindow
    {
        explicit OpenWindow (juce::AudioPluginInstance& instance) : editor (instance.createEditor())
        {
            if (editor == nullptr)
                return;
            editor->setVisible (true);
            editor->addToDesktop (0);
            pump (100);
        }

        ~OpenWindow()
        {
            // The X11 embedding's replies to each resize must arrive before
            // the window goes.
            pump (300);
            editor.reset();
            pump (5);
        }

        juce::Rectangle<int> size() const { return editor->getBounds().withZeroOrigin(); }

        // Waits for the host's window to take a size the plug-in asked for.
        bool becomes (juce::Rectangle<int> wanted)
        {
            for (int waited = 0; waited < 3000 && size() != wanted; waited += 20)
                pump (20);
            return size() == wanted;
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    juce::Rectangle<int> designSizeAt (float scale)
    {
        return { juce::roundToInt (960.0f * scale), juce::roundToInt (420.0f * scale) };
    }

    class HostEditorScale : public ::testing::TestWithParam<host::Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load() { return host::load (48000.0, 512, GetParam()); }

        OwnSettingsFolder settings;
    };
}

INSTANTIATE_TEST_SUITE_P (, HostEditorScale, ::testing::Values (host::Format::vst3, host::Format::lv2),
                          [] (const auto& param) { return std::string (param.param == host::Format::vst3 ? "VST3" : "LV2"); });

TEST_P (HostEditorScale, OpensAtTheStoredScaleTimesTheHostsAndStaysFixed)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (const std::optional<int> percent : { std::optional<int> (175), std::optional<int>(), std::optional<int> (100), std::optional<int> (125),
                                              std::optional<int> (150), std::optional<int> (175), std::optional<int> (200),
                                              std::optional<int> (300) })
    {
        SCOPED_TRACE (percent.has_value() ? std::to_string (*percent) + " %" : std::string ("no scale stored"));
        settings.store (percent);
        const auto user = percent.has_value() && *percent <= 200 ? (float) *percent / 100.0f : 1.0f;

        OpenWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_TRUE (window.becomes (designSizeAt (user))) << window.size().toString();
        EXPECT_FALSE (window.editor->isResizable());

        // The VST3 host's content scale multiplies the user's.
        if (GetParam() == host::Format::vst3 && (! percent.has_value() || *percent == 150))
        {
            window.editor->setScaleFactor (2.0f);
            EXPECT_TRUE (window.becomes (designSizeAt (2.0f * user))) << window.size().toString();
            window.editor->setScaleFactor (1.0f);
            EXPECT_TRUE (window.becomes (designSizeAt (user))) << window.size().toString();
        }
    }
}

// A person's right-click on the window's header and a choice from its menu,
// on the display's own mouse and keyboard: the plug-in's window is drawn by
// its own copy of the framework, which only the display reaches.
TEST_P (HostEditorScale, AChoiceFromTheWindowsMenuResizesItAndTheNextWindow)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    settings.store (std::nullopt);

    {
        OpenWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.becomes (designSizeAt (1.0f)));

        const auto header = window.editor->getScreenPosition() + juce::Point<int> (480, 40);
        ASSERT_TRUE (displayinput::clickAt (header.x, header.y, 3));
        pump (200);

        // Down from the menu's title to 150 %, then Return.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (displayinput::pressAndRelease ("Down"));
        ASSERT_TRUE (displayinput::pressAndRelease ("Return"));

        EXPECT_TRUE (window.becomes (designSizeAt (1.5f))) << window.size().toString();
        EXPECT_TRUE (settings.stored().contains ("name=\"editorScale\" val=\"150\"")) << settings.stored();
    }

    OpenWindow next (*instance);
    ASSERT_NE (next.editor, nullptr);
    EXPECT_TRUE (next.becomes (designSizeAt (1.5f))) << next.size().toString();
}
