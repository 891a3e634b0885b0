#include "editor/VodeZeroAudioProcessorEditor.h"

// Places every child. The window has one fixed size (960 x 420); the numbers
// are the panel design, so the steps read as a cutting list: rails, header,
// footer, then the four panels of the main row left to right. The knobs of
// the GAIN and TIME panels are placed by their rows (EditorControls.h);
// every other control has its place here.
void VodeZeroAudioProcessorEditor::resized()
{
    sections.clear();
    auto area = getLocalBounds();

    leftRail = area.removeFromLeft (26);
    rightRail = area.removeFromRight (26);
    headerArea = area.removeFromTop (84);
    footerArea = area.removeFromBottom (30).reduced (16, 0);

    {
        auto footer = footerArea;
        statusLink.setBounds (footer.removeFromRight (210).withSizeKeepingCentre (210, 18));
        footer.removeFromRight (10);
        autoCheckButton.setBounds (footer.removeFromRight (68).withSizeKeepingCentre (68, 18));
    }

    auto mainRow = area.reduced (16, 0).withTrimmedTop (12).withTrimmedBottom (10);

    auto takePanel = [this, &mainRow] (int width, const char* title, EditorControls::Panel panel) {
        auto bounds = mainRow.removeFromLeft (width);
        mainRow.removeFromLeft (10);
        sections.push_back ({ bounds, title, panel });
        return bounds;
    };

    using EditorControls::Panel;
    const auto gain = takePanel (330, "GAIN", Panel::gain);
    const auto time = takePanel (124, "TIME", Panel::time);
    const auto ratio = takePanel (92, "RATIO", Panel::ratio);
    const auto meter = takePanel (mainRow.getWidth(), "METER & MIX", Panel::meterAndMix);

    // Caption on top, 2 px gap, knob below.
    auto placeKnob = [] (Knob& knob, juce::Rectangle<int> column) {
        knob.label.setBounds (column.removeFromTop (14));
        column.removeFromTop (2);
        knob.slider.setBounds (column);
    };

    // The knobs of a panel, in the order of their rows.
    auto knobsIn = [this] (Panel panel) {
        std::vector<Knob*> inPanel;
        for (auto* k : knobs)
            if (k->control.panel == panel)
                inPanel.push_back (k);
        return inPanel;
    };

    // The GAIN knobs share the panel's width, side by side.
    {
        auto inner = gain.reduced (10, 0).withTrimmedTop (26).withTrimmedBottom (8);
        const auto columns = knobsIn (Panel::gain);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto width = inner.getWidth() / (int) (columns.size() - i);
            placeKnob (*columns[i], inner.removeFromLeft (width).reduced (6, 0));
        }
    }

    // The TIME knobs share the panel's height, one above the other.
    {
        auto inner = time.reduced (8, 0).withTrimmedTop (22).withTrimmedBottom (6);
        const auto rows = knobsIn (Panel::time);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto height = inner.getHeight() / (int) (rows.size() - i);
            placeKnob (*rows[i], inner.removeFromTop (height).withTrimmedTop (2).withTrimmedBottom (2));
        }
    }

    {
        auto inner = ratio.reduced (12, 0).withTrimmedTop (26).withTrimmedBottom (10);
        const int rowHeight = inner.getHeight() / ratioButtons.size();

        for (auto* button : ratioButtons)
            button->setBounds (inner.removeFromTop (rowHeight).withTrimmedTop (4).withTrimmedBottom (4));
    }

    {
        auto inner = meter.reduced (12, 0).withTrimmedTop (22).withTrimmedBottom (8);
        vuMeter.setBounds (inner.removeFromTop (150));
        inner.removeFromTop (6);

        auto switchColumn = inner.removeFromLeft (46);
        powerLabel.setBounds (switchColumn.removeFromBottom (12));
        powerSwitch.setBounds (switchColumn.withSizeKeepingCentre (38, 38));

        placeKnob (knob (ParameterTable::mix), inner.removeFromRight (84));

        auto modeBlock = inner.removeFromLeft (54).withSizeKeepingCentre (54, 60);
        grButton.setBounds (modeBlock.removeFromTop (28));
        modeBlock.removeFromTop (4);
        outButton.setBounds (modeBlock.removeFromTop (28));

        const auto trimArea = inner.reduced (4, 0);
        trimButton.setBounds (trimArea.withSizeKeepingCentre (trimArea.getWidth(), 28));
    }
}
