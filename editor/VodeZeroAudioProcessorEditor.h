#pragma once

#include "editor/ControlKeys.h"
#include "editor/EditorControls.h"
#include "editor/FocusRing.h"
#include "editor/PowerSwitch.h"
#include "editor/StatusLink.h"
#include "editor/VodeZeroLookAndFeel.h"
#include "editor/VuMeter.h"
#include "engine/processor/VodeZeroAudioProcessor.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The plug-in's window: a fixed 960 x 420 panel with the knobs, ratio
// buttons, toggles, power switch, VU meter and the update status footer.
// Every control is a row of EditorControls.h; they are built in
// VodeZeroAudioProcessorEditor.cpp, placed in EditorLayout.cpp and the window
// drawn in EditorPainting.cpp; the meter refresh is EditorMeter.cpp and the
// update status EditorUpdateStatus.cpp; what screen readers and the keyboard
// get is EditorAccessibility.cpp.
class VodeZeroAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    // The text of the running version, shown in the footer and sent with
    // every update check: the build's version, written once in the project()
    // line of CMakeLists.txt.
    static constexpr const char* versionText = JucePlugin_VersionString;

    explicit VodeZeroAudioProcessorEditor (VodeZeroAudioProcessor&);
    ~VodeZeroAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Screen readers and the keyboard walk the controls in panel order.
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    // The host's content scale (1 where it sets none), multiplied by the
    // user's own scale before the window takes it.
    void setScaleFactor (float newScale) override;

    // A right-click on the window's background opens the scale menu.
    void mouseDown (const juce::MouseEvent&) override;

private:
    // One rotary control with its caption above it, built from its row.
    struct Knob
    {
        explicit Knob (const EditorControls::Control& row) : control (row) {}

        const EditorControls::Control& control;
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // One titled panel of the main row, placed by resized and drawn by paint.
    struct Section
    {
        juce::Rectangle<int> bounds;
        juce::String title;
        EditorControls::Panel panel;
    };

    void timerCallback() override;

    void addKnob (const EditorControls::Control&);
    Knob& knob (const ParameterTable::Parameter&);
    void setupAccessibility();

    // The editor's components of one row of the table (the ratio row has one
    // per key), and of every row in the table's order.
    std::vector<juce::Component*> componentsOf (const EditorControls::Control&);
    std::vector<juce::Component*> controlsInPanelOrder();
    void setMeterMode (MeterMode);
    void drawRail (juce::Graphics&, juce::Rectangle<int> rail);

    // The scale menu (EditorScaleMenu.cpp): the user's choice of size,
    // opened by the mouse at a point or by the keyboard at the control that
    // has it.
    void showScaleMenu (std::optional<juce::Point<int>> at);
    void chooseScale (int percent);
    void applyScale();

    void startUpdateCheck();
    void applyUpdateResult (const UpdateChecker::Result&);
    void statusLinkClicked();

    // What the checker calls back with a result. It holds only a safe pointer,
    // so a result that arrives after the window closed is dropped.
    std::function<void (UpdateChecker::Result)> makeUpdateResultHandler();

    // Tests reach the private parts through this, and nothing else does.
    friend struct EditorTestAccess;

    // The members are declared in this order on purpose: construction follows
    // it, destruction reverses it, so every attachment goes before the control
    // it binds, the checker's thread stops before the settings file closes,
    // and the look and feel outlives every component drawn with it.
    VodeZeroAudioProcessor& audioProcessor;

    VodeZeroLookAndFeel customLookAndFeel;
    const Palette* palette = &customLookAndFeel.palette;

    // Ahead of the controls, so they outlive every control that uses them.
    ControlKeys controlKeys;
    FocusRing focusRing { *this };

    // In the order of their rows.
    juce::OwnedArray<Knob> knobs;

    juce::OwnedArray<juce::ToggleButton> ratioButtons;
    std::unique_ptr<juce::ParameterAttachment> ratioAttachment;

    juce::ToggleButton trimButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> trimAttachment;

    PowerSwitch powerSwitch;
    juce::Label powerLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> activeAttachment;

    VuMeter vuMeter;
    juce::ToggleButton grButton;
    juce::ToggleButton outButton;
    float meterLevelDb = 0.0f;

    juce::Image logo;

    std::vector<Section> sections;
    juce::Rectangle<int> headerArea, leftRail, rightRail, footerArea;

    std::unique_ptr<juce::PropertiesFile> settings;
    UpdateChecker updateChecker;
    UpdateChecker::Result lastUpdateResult;
    StatusLink statusLink;
    juce::ToggleButton autoCheckButton;

    // The scale the host asks for, and the user's own in percent (from the
    // settings file).
    float hostScale = 1.0f;
    int userScale = 100;
    bool menuKeyDown = false;

    juce::TooltipWindow tooltipWindow { this, 700 };

    // Opens the download page. Replaceable so tests can see what would be
    // opened without starting a browser.
    std::function<void (const juce::URL&)> openInBrowser = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VodeZeroAudioProcessorEditor)
};
