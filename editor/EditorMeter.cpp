#include "editor/VodeZeroAudioProcessorEditor.h"

#include "editor/MeterBallistics.h"

// Every tick takes both meter values from the audio thread (whichever the
// mode shows, so the other never piles up), moves the needle one ballistics
// step, and repaints the meter only when the needle visibly moves.
void VodeZeroAudioProcessorEditor::timerCallback()
{
    const float gainReduction = audioProcessor.gainReductionMeter.exchange (0.0f);
    const float meanSquare = audioProcessor.outputLevelMeter.exchange (0.0f);

    meterLevelDb = MeterBallistics::step (vuMeter.mode, meterLevelDb, gainReduction, meanSquare);

    const float shown = MeterBallistics::toScale (meterLevelDb);

    if (MeterBallistics::movesNeedle (shown, vuMeter.valueDb))
    {
        vuMeter.valueDb = shown;
        vuMeter.repaint();
    }
}

void VodeZeroAudioProcessorEditor::setMeterMode (MeterMode mode)
{
    // Kept with the plug-in's state so the project reopens with the same mode.
    audioProcessor.setMeterMode (mode);

    if (mode != vuMeter.mode)
    {
        vuMeter.mode = mode;
        vuMeter.repaint();

        // The meter's name says what it shows.
        if (auto* handler = vuMeter.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    }

    // A mode neither button names (from a project) lights neither.
    grButton.setToggleState (mode == MeterMode::gainReduction, juce::dontSendNotification);
    outButton.setToggleState (mode == MeterMode::output, juce::dontSendNotification);

    // Start from rest: no reduction, or the bottom of the output scale.
    meterLevelDb = showsOutput (mode) ? MeterBallistics::scaleBottomDb : 0.0f;
}
