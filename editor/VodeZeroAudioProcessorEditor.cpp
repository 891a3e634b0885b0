#include "editor/VodeZeroAudioProcessorEditor.h"

#include "editor/RatioButton.h"
#include "editor/UserSettings.h"
#include "engine/Parameters.h"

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
    // Installed on the window, so every child inherits it.
    setLookAndFeel (&customLookAndFeel);

    setupKnob (inputKnob, "INPUT", ParameterIds::input, true);
    setupKnob (outputKnob, "OUTPUT", ParameterIds::output, true);
    setupKnob (attackKnob, "ATTACK", ParameterIds::attack, false);
    setupKnob (releaseKnob, "RELEASE", ParameterIds::release, false);
    setupKnob (mixKnob, "MIX", ParameterIds::mix, false);

    inputKnob.slider.setTooltip ("Quanto segnale entra. La soglia e' fissa: piu' alzi, piu' comprime.");
    outputKnob.slider.setTooltip ("Volume finale.");
    attackKnob.slider.setTooltip ("Quanto in fretta abbassa sui colpi. Piu' basso = piu' veloce.");
    releaseKnob.slider.setTooltip ("Quanto in fretta torna su. Dopo compressioni lunghe si allunga da solo.");
    mixKnob.slider.setTooltip ("Compressione in parallelo: sotto il 100% rimescola il segnale originale.");

    // The ratio column works like a row of interlocked hardware keys: a click
    // only selects, it never releases a key, and which key is down comes from
    // the parameter alone (also when the host automates it).
    const auto& ratioChoices = getRatioChoices();

    for (int i = 0; i < ratioChoices.size(); ++i)
    {
        auto* button = new RatioButton (ratioChoices[i]);
        button->setClickingTogglesState (false);
        button->onClick = [this, i] { ratioAttachment->setValueAsCompleteGesture ((float) i); };
        ratioButtons.add (button);
        addAndMakeVisible (button);
    }

    ratioButtons.getLast()->setTooltip ("Tutti i tasti premuti insieme: compressione esagerata e sporca.");

    ratioAttachment = std::make_unique<juce::ParameterAttachment> (
        *audioProcessor.valueTreeState.getParameter (ParameterIds::ratio),
        [this] (float value) {
            const int selected = juce::roundToInt (value);

            for (int i = 0; i < ratioButtons.size(); ++i)
                ratioButtons[i]->setToggleState (i == selected, juce::dontSendNotification);
        },
        nullptr);
    ratioAttachment->sendInitialUpdate();

    addAndMakeVisible (trimButton);
    trimButton.setTooltip ("Abbassa l'uscita di quanto alzi INPUT: cambia quanto comprime, non il volume.");
    trimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.valueTreeState, ParameterIds::trim, trimButton);

    addAndMakeVisible (powerSwitch);
    powerSwitch.setTooltip ("Acceso: compressore attivo. Spento: segnale originale, per confrontare.");
    activeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.valueTreeState, ParameterIds::active, powerSwitch);

    powerLabel.setText ("IN", juce::dontSendNotification);
    powerLabel.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    powerLabel.setJustificationType (juce::Justification::centred);
    powerLabel.setColour (juce::Label::textColourId, palette->text);
    addAndMakeVisible (powerLabel);

    addAndMakeVisible (vuMeter);

    // GR and OUT are a radio pair whose lit state only setMeterMode decides.
    grButton.setClickingTogglesState (false);
    addAndMakeVisible (grButton);
    outButton.setClickingTogglesState (false);
    addAndMakeVisible (outButton);
    grButton.setTooltip ("Il VU mostra quanto sta comprimendo: fermo sullo 0, scende a sinistra.");
    outButton.setTooltip ("Il VU mostra il livello in uscita (0 VU = -18 dBFS).");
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

    autoCheckButton.setTooltip ("Controlla automaticamente se esiste una versione piu' recente all'apertura del plugin.");
    autoCheckButton.setToggleState (settings->getBoolValue (UserSettings::autoCheckUpdatesKey,
                                                            UserSettings::autoCheckUpdatesDefault),
                                    juce::dontSendNotification);
    // Written at once: the host may unload the plug-in without warning, and
    // the next window (in any project) must already see the new choice.
    autoCheckButton.onClick = [this] {
        settings->setValue (UserSettings::autoCheckUpdatesKey, autoCheckButton.getToggleState());
        settings->saveIfNeeded();
    };
    addAndMakeVisible (autoCheckButton);

    setupAccessibility();

    // Fixed size: no resize limits, not resizable, so the host sees exactly
    // this window.
    setSize (960, 420);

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

void VodeZeroAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& caption,
                                              const juce::String& parameterId, bool large)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The value box is editable: typed values go through the parameter's own
    // text parsing, so "300" or "300 µs" both work.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
    slider.setColour (juce::Slider::textBoxTextColourId, palette->textDim);
    // From about eight o'clock round to four o'clock, as on hardware.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    addAndMakeVisible (slider);

    auto& label = knob.label;
    label.setText (caption, juce::dontSendNotification);
    label.setFont (juce::FontOptions (large ? 12.0f : 10.5f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, palette->text);
    addAndMakeVisible (label);

    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.valueTreeState, parameterId, slider);
}
