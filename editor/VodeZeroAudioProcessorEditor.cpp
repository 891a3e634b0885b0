#include "editor/VodeZeroAudioProcessorEditor.h"

#include "editor/RatioButton.h"
#include "editor/UserSettings.h"
#include "engine/processor/Parameters.h"

#if ZEVO_HAS_LOGO_RESOURCE
#include "ZevoResources.h"
#endif

namespace
{
    juce::Image loadLogo()
    {
#if ZEVO_HAS_LOGO_RESOURCE
        return juce::ImageCache::getFromMemory (BinaryData::ZEVO_LOGO_RED_png, BinaryData::ZEVO_LOGO_RED_pngSize);
#else
        return {};
#endif
    }
}

VodeZeroAudioProcessorEditor::VodeZeroAudioProcessorEditor (VodeZeroAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    using EditorControls::Kind;

    // Installed on the window, so every child inherits it.
    setLookAndFeel (&customLookAndFeel);

    for (const auto& row : EditorControls::all)
        if (EditorControls::isKnob (row))
            addKnob (row);

    // These buttons carry their captions on them.
    for (auto [button, kind] : { std::pair<juce::Button*, Kind> { &trimButton, Kind::trimButton },
                                 { &grButton, Kind::gainReductionButton },
                                 { &outButton, Kind::outputButton },
                                 { &autoCheckButton, Kind::autoCheckButton } })
    {
        const auto* caption = EditorControls::rowOf (kind).caption;
        button->setName (caption);
        button->setButtonText (caption);
    }

    // The ratio column works like a row of interlocked hardware keys: a click
    // only selects, it never releases a key, and which key is down comes from
    // the parameter alone (also when the host automates it).
    static constexpr const auto& ratioRow = EditorControls::rowOf (Kind::ratioKeys);
    const auto& ratioChoices = getRatioChoices();

    for (int i = 0; i < ratioChoices.size(); ++i)
    {
        auto* button = new RatioButton (ratioChoices[i]);
        button->setClickingTogglesState (false);
        button->onClick = [this, i] { ratioAttachment->setValueAsCompleteGesture ((float) i); };
        ratioButtons.add (button);
        addAndMakeVisible (button);
    }

    ratioButtons.getLast()->setTooltip (EditorControls::allRatiosTooltip);

    ratioAttachment = std::make_unique<juce::ParameterAttachment> (
        *audioProcessor.valueTreeState.getParameter (ratioRow.parameter->id),
        [this] (float value) {
            const int selected = juce::roundToInt (value);

            for (int i = 0; i < ratioButtons.size(); ++i)
                ratioButtons[i]->setToggleState (i == selected, juce::dontSendNotification);
        },
        nullptr);
    ratioAttachment->sendInitialUpdate();

    static constexpr const auto& trimRow = EditorControls::rowOf (Kind::trimButton);
    addAndMakeVisible (trimButton);
    trimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.valueTreeState, trimRow.parameter->id, trimButton);

    static constexpr const auto& powerRow = EditorControls::rowOf (Kind::powerSwitch);
    addAndMakeVisible (powerSwitch);
    activeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.valueTreeState, powerRow.parameter->id, powerSwitch);

    powerLabel.setText (powerRow.caption, juce::dontSendNotification);
    powerLabel.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    powerLabel.setJustificationType (juce::Justification::centred);
    powerLabel.setColour (juce::Label::textColourId, palette->text);
    powerLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (powerLabel);

    addAndMakeVisible (vuMeter);

    // GR and OUT are a radio pair whose lit state only setMeterMode decides.
    grButton.setClickingTogglesState (false);
    addAndMakeVisible (grButton);
    outButton.setClickingTogglesState (false);
    addAndMakeVisible (outButton);
    grButton.onClick = [this] { setMeterMode (MeterMode::gainReduction); };
    outButton.onClick = [this] { setMeterMode (MeterMode::output); };

    // The meter mode travels with the project, in the plug-in's state.
    setMeterMode (audioProcessor.getMeterMode().value_or (MeterMode::gainReduction));

    // A logo that cannot be decoded stays null; paint writes the name instead.
    logo = loadLogo();

    settings = UserSettings::open();

    addAndMakeVisible (statusLink);
    statusLink.setStatus ("CHECK FOR UPDATES", palette->textDim);
    statusLink.onClick = [this] { statusLinkClicked(); };

    autoCheckButton.setToggleState (settings->getBoolValue (UserSettings::autoCheckUpdatesKey,
                                                            UserSettings::autoCheckUpdatesDefault),
                                    juce::dontSendNotification);
    // Written at once: the host may unload the plug-in without warning, and
    // the next window (in any project) must already see the new choice.
    autoCheckButton.onClick = [this] {
        UserSettings::store (*settings, UserSettings::autoCheckUpdatesKey, autoCheckButton.getToggleState());
    };
    addAndMakeVisible (autoCheckButton);

    setupAccessibility();

    // Fixed size, not resizable, so the host sees exactly this window. The
    // limits hold it there when a wrapper fits it to a host's window: at a
    // scale of 1.75 the LV2 UI works the size out in floating point, and
    // would make it a pixel larger each time.
    setSize (960, 420);
    setResizeLimits (960, 420, 960, 420);

    // The user's own size. The layout stays the design's 960 x 420, drawn
    // larger: the host sees a window of that size times the scale, just as
    // fixed.
    userScale = UserSettings::editorScale (*settings);

    // The VST3 wrapper (but on macOS) and the LV2 UI place a new window at
    // its design size and then give it the host's scale, which applies the
    // user's too; scaled any earlier, the LV2 UI would measure it wrongly.
    // Where nothing sets a scale, the user's applies now.
#if JUCE_MAC
    constexpr bool vst3SetsScale = false;
#else
    constexpr bool vst3SetsScale = true;
#endif
    const auto wrapper = audioProcessor.wrapperType;
    if (! (wrapper == juce::AudioProcessor::wrapperType_LV2 || (wrapper == juce::AudioProcessor::wrapperType_VST3 && vst3SetsScale)))
        applyScale();

    // About 30 meter refreshes per second.
    startTimer (33);

    if (autoCheckButton.getToggleState())
        startUpdateCheck();
}

VodeZeroAudioProcessorEditor::~VodeZeroAudioProcessorEditor()
{
    // The look and feel is a member, so it dies before the window base that
    // points at it: detach it first. The members then go in reverse order.
    setLookAndFeel (nullptr);
}

void VodeZeroAudioProcessorEditor::addKnob (const EditorControls::Control& row)
{
    auto& added = *knobs.add (new Knob (row));

    auto& slider = added.slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The value box is editable: typed values go through the parameter's own
    // text parsing, so "300" or "300 µs" both work.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
    slider.setColour (juce::Slider::textBoxTextColourId, palette->textDim);
    // From about eight o'clock round to four o'clock, as on hardware.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    addAndMakeVisible (slider);

    auto& label = added.label;
    label.setText (row.caption, juce::dontSendNotification);
    label.setFont (juce::FontOptions (row.kind == EditorControls::Kind::largeKnob ? 12.0f : 10.5f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, palette->text);
    // A printed word is part of the background: a right-click on it opens
    // the window's own menu.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    added.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.valueTreeState, row.parameter->id, slider);
}

VodeZeroAudioProcessorEditor::Knob& VodeZeroAudioProcessorEditor::knob (const ParameterTable::Parameter& parameter)
{
    for (auto* k : knobs)
        if (k->control.parameter->index == parameter.index)
            return *k;

    // Only the layout asks, for knobs of the table.
    jassertfalse;
    return *knobs.getFirst();
}
