#pragma once

// What the editor tests share: access to the editor's private members, a
// per-test settings folder, and helpers to click, pump and render.
#include "editor/VodeZeroAudioProcessorEditor.h"
#include "support/MeterModePrinting.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Declared a friend by the editor: the tests read its members through this
// and nothing else does.
struct EditorTestAccess
{
    using Editor = VodeZeroAudioProcessorEditor;

    // A knob by its caption, through the editor's rows.
    static juce::Slider& slider (Editor& e, const juce::String& caption)
    {
        for (auto* knob : e.knobs)
            if (knob->label.getText() == caption)
                return knob->slider;

        ADD_FAILURE() << "no knob captioned " << caption;
        return e.knobs.getFirst()->slider;
    }

    // A printed caption: a knob's, or the power switch's.
    static juce::Label& caption (Editor& e, const juce::String& text)
    {
        for (auto* knob : e.knobs)
            if (knob->label.getText() == text)
                return knob->label;

        if (e.powerLabel.getText() != text)
            ADD_FAILURE() << "no caption " << text;
        return e.powerLabel;
    }

    // The components of one row of the control table, and of all of them in
    // the table's order.
    static std::vector<juce::Component*> componentsOf (Editor& e, const EditorControls::Control& row) { return e.componentsOf (row); }
    static std::vector<juce::Component*> controlsInPanelOrder (Editor& e) { return e.controlsInPanelOrder(); }

    static juce::OwnedArray<juce::ToggleButton>& ratioButtons (Editor& e) { return e.ratioButtons; }
    static juce::ToggleButton& trimButton (Editor& e) { return e.trimButton; }
    static PowerSwitch& powerSwitch (Editor& e) { return e.powerSwitch; }
    static VuMeter& vuMeter (Editor& e) { return e.vuMeter; }
    static juce::ToggleButton& grButton (Editor& e) { return e.grButton; }
    static juce::ToggleButton& outButton (Editor& e) { return e.outButton; }
    static StatusLink& statusLink (Editor& e) { return e.statusLink; }
    static juce::ToggleButton& autoCheckButton (Editor& e) { return e.autoCheckButton; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) { return e.tooltipWindow; }
    static UpdateChecker& updateChecker (Editor& e) { return e.updateChecker; }
    static const Palette& palette (Editor& e) { return *e.palette; }
    static float& meterLevelDb (Editor& e) { return e.meterLevelDb; }
    static juce::Image& logo (Editor& e) { return e.logo; }
    static const UpdateChecker::Result& lastUpdateResult (Editor& e) { return e.lastUpdateResult; }
    static const FocusRing& focusRing (Editor& e) { return e.focusRing; }

    struct Areas
    {
        juce::Rectangle<int> header, leftRail, rightRail, footer;
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> sections;

        // Where a panel of the control table lies on the window.
        juce::Rectangle<int> panel (EditorControls::Panel p) const
        {
            if (p == EditorControls::Panel::footer)
                return footer;
            for (size_t i = 0; i < panels.size(); ++i)
                if (panels[i] == p)
                    return sections[i].second;
            return {};
        }

        std::vector<EditorControls::Panel> panels;  // of each section
    };

    static Areas areas (Editor& e)
    {
        Areas a { e.headerArea, e.leftRail, e.rightRail, e.footerArea, {}, {} };
        for (auto& s : e.sections)
        {
            a.sections.emplace_back (s.title, s.bounds);
            a.panels.push_back (s.panel);
        }
        return a;
    }

    static void tick (Editor& e) { e.timerCallback(); }
    static bool timerRunning (Editor& e) { return e.isTimerRunning(); }
    static int timerInterval (Editor& e) { return e.getTimerInterval(); }
    static void setMeterMode (Editor& e, MeterMode mode) { e.setMeterMode (mode); }
    static void applyUpdateResult (Editor& e, const UpdateChecker::Result& r) { e.applyUpdateResult (r); }
    static std::function<void (UpdateChecker::Result)> resultHandler (Editor& e) { return e.makeUpdateResultHandler(); }
    static void replaceBrowser (Editor& e, std::function<void (const juce::URL&)> f) { e.openInBrowser = std::move (f); }
};

namespace editortest
{
    // Lets the message loop deliver posted clicks, async parameter updates
    // and update results for the given time.
    inline void pump (int milliseconds = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A real click as the framework performs it (posted, then delivered).
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    inline juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // The editor on the (virtual) screen as a VST3 host shows it: inside a
    // plug-in window of the framework's (a plain component that brings itself
    // to the front on a click), which the host gives the keyboard when it
    // opens it. Only on the screen does the editor have accessibility
    // handlers and keyboard focus. Keys and mouse presses go in through the
    // window's peer, the way the operating system delivers them.
    class OnScreen
    {
    public:
        explicit OnScreen (juce::Component& content) : editor (content)
        {
            window.setBroughtToFrontOnMouseClick (true);
            window.setBounds (content.getLocalBounds());
            window.addAndMakeVisible (content);
            window.addToDesktop (0);
            window.setVisible (true);

            // What the framework does when the host focuses the window; the
            // window takes it once the display has it on the screen.
            for (int waited = 0; waited < 5000 && ! window.hasKeyboardFocus (true); waited += 10)
            {
                window.grabKeyboardFocus();
                pump (10);
            }

            EXPECT_TRUE (window.hasKeyboardFocus (true)) << "the window never got the keyboard";
            pump();
        }

        ~OnScreen()
        {
            window.removeChildComponent (&editor);
            window.removeFromDesktop();
        }

        // Whether anything in the window used the key (if not, a plug-in's
        // window hands it on to the host).
        bool press (const juce::KeyPress& key) { return window.getPeer()->handleKeyPress (key); }

        // A click at a point of the editor, with the left button unless
        // told otherwise.
        void clickAt (juce::Point<int> where, int button = juce::ModifierKeys::leftButtonModifier)
        {
            auto* peer = window.getPeer();
            const auto at = window.getLocalPoint (&editor, where).toFloat();
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    juce::ModifierKeys (button),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
            pump();
        }

        void clickOn (juce::Component& child) { clickAt (editor.getLocalArea (&child, child.getLocalBounds()).getCentre()); }

    private:
        juce::Component& editor;
        juce::Component window;
    };

    // Every test gets an empty settings folder of its own: the editor's
    // settings file lands in $XDG_CONFIG_HOME/ZEVO, never in the real user's.
    // That redirection is the Linux (XDG) location; the editor tests are run
    // on Linux only.
    class SettingsFolder
    {
    public:
        SettingsFolder()
        {
            const char* previous = std::getenv ("XDG_CONFIG_HOME");
            hadPrevious = previous != nullptr;
            if (hadPrevious)
                previousValue = previous;
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~SettingsFolder()
        {
            if (hadPrevious)
                ::setenv ("XDG_CONFIG_HOME", previousValue.toRawUTF8(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        juce::File root() const { return folder; }
        juce::File settingsFile() const { return root().getChildFile ("ZEVO").getChildFile ("ZEVO DORO UMBRA.settings"); }

        // Writes the file the way the framework stores it, with the given
        // value text for "autoCheckUpdates".
        void storeAutoCheck (const juce::String& valueText) const
        {
            settingsFile().getParentDirectory().createDirectory();
            settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                            "  <VALUE name=\"autoCheckUpdates\" val=\""
                                            + valueText + "\"/>\n"
                                                          "</PROPERTIES>\n");
        }

    private:
        testsupport::ScratchFolder scratch { "zevo-editor-test-" };
        juce::File folder { scratch.path().string() };
        bool hadPrevious = false;
        juce::String previousValue;
    };

    // A processor and its editor, with automatic update checks switched off
    // so nothing reaches the network unless a test asks for it.
    struct EditorFixture : public ::testing::Test
    {
        EditorFixture()
        {
            settings.storeAutoCheck ("0");
        }

        std::unique_ptr<VodeZeroAudioProcessorEditor> openEditor()
        {
            return std::make_unique<VodeZeroAudioProcessorEditor> (processor);
        }

        juce::RangedAudioParameter& parameter (const char* id)
        {
            return *processor.valueTreeState.getParameter (id);
        }

        float plainValue (const char* id)
        {
            return processor.valueTreeState.getRawParameterValue (id)->load();
        }

        SettingsFolder settings;
        VodeZeroAudioProcessor processor;
    };

    // Every ratio button's lit state, in order, e.g. "10000".
    inline std::string litPattern (juce::OwnedArray<juce::ToggleButton>& buttons)
    {
        std::string s;
        for (auto* b : buttons)
            s += b->getToggleState() ? '1' : '0';
        return s;
    }
}
