// The control table (editor/EditorControls.h) as the editor reads it: every
// row has its controls on the window, inside its panel, with the row's
// caption, name and help, bound to its parameter, and walked in the table's
// order. A row added to the table is checked here without a word more.
#include "EditorTestSupport.h"

using editortest::EditorFixture;
using editortest::pump;
using Access = EditorTestAccess;
using EditorControls::Kind;

namespace
{
    std::string describe (const EditorControls::Control& row)
    {
        return std::string (*row.title != 0 ? row.title : "meter");
    }

    // Whether the control shows the parameter's current value.
    bool showsValue (juce::Component& control, const EditorControls::Control& row, juce::RangedAudioParameter& parameter, int key)
    {
        const auto plain = parameter.convertFrom0to1 (parameter.getValue());

        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            return std::abs (slider->getValue() - plain) < 1.0e-4;

        auto& button = dynamic_cast<juce::Button&> (control);
        if (row.kind == Kind::ratioKeys)
            return button.getToggleState() == (juce::roundToInt (plain) == key);
        return button.getToggleState() == (plain > 0.5f);
    }
}

TEST_F (EditorFixture, EveryRowHasItsControlsInItsPanelWithItsWords)
{
    auto editor = openEditor();
    auto& e = *editor;
    const auto areas = Access::areas (e);

    for (const auto& row : EditorControls::all)
    {
        SCOPED_TRACE (describe (row));
        const auto controls = Access::componentsOf (e, row);
        ASSERT_FALSE (controls.empty());
        const auto panel = areas.panel (row.panel);

        for (size_t i = 0; i < controls.size(); ++i)
        {
            auto& control = *controls[i];
            EXPECT_EQ (control.getParentComponent(), editor.get());
            EXPECT_TRUE (control.isVisible());
            EXPECT_FALSE (control.getBounds().isEmpty());
            EXPECT_TRUE (panel.contains (control.getBounds())) << control.getBounds().toString() << " outside " << panel.toString();

            if (row.kind == Kind::ratioKeys)
            {
                EXPECT_TRUE (control.getTitle().startsWith (juce::String (row.title) + " ")) << control.getTitle();
            }
            else if (row.kind != Kind::meter)
            {
                EXPECT_EQ (control.getTitle(), row.title);
            }

            const auto isLastRatioKey = row.kind == Kind::ratioKeys && i + 1 == controls.size();
            const juce::String help = isLastRatioKey ? EditorControls::allRatiosTooltip : row.tooltip;
            if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&control))
            {
                EXPECT_EQ (tooltipClient->getTooltip(), help);
            }
        }

        // The caption: above a knob, under the power switch, on a button.
        if (*row.caption == 0)
            continue;

        auto& control = *controls.front();
        if (EditorControls::isKnob (row))
        {
            const auto& caption = Access::caption (e, row.caption);
            EXPECT_EQ (caption.getBottom() + 2, control.getY());
            EXPECT_TRUE (panel.contains (caption.getBounds()));
        }
        else if (row.kind == Kind::powerSwitch)
        {
            EXPECT_GT (Access::caption (e, row.caption).getY(), control.getBottom());
        }
        else
        {
            EXPECT_EQ (dynamic_cast<juce::Button&> (control).getButtonText(), row.caption);
        }
    }
}

TEST_F (EditorFixture, EveryRowWithAParameterFollowsIt)
{
    auto editor = openEditor();

    for (const auto& row : EditorControls::all)
    {
        if (row.parameter == nullptr)
            continue;

        SCOPED_TRACE (row.parameter->id);
        auto& moved = parameter (row.parameter->id);
        const auto controls = Access::componentsOf (*editor, row);

        // The host moves it a third of the way up from the bottom, then to
        // the top; the controls follow both times.
        for (const auto normalised : { 0.34f, 1.0f })
        {
            moved.setValueNotifyingHost (normalised);
            pump();
            for (size_t key = 0; key < controls.size(); ++key)
                EXPECT_TRUE (showsValue (*controls[key], row, moved, (int) key)) << "at " << normalised << ", control " << key;
        }
    }
}

// The keyboard walks the controls panel by panel, as they read on the
// window, skipping only the meter, which is read and not operated. The
// expected walk is written out here rather than taken from the table, so a
// row moved, lost or doubled in the table (or a control the editor finds for
// the wrong row) shows.
TEST_F (EditorFixture, TheKeyboardWalksTheRowsInTheTablesOrder)
{
    auto editor = openEditor();

    // clang-format off
    const std::vector<juce::String> expected {
        "Input", "Output",                                                  // GAIN
        "Attack", "Release",                                                // TIME
        "Ratio 4", "Ratio 8", "Ratio 12", "Ratio 20", "Ratio all",          // RATIO
        "Power", "Show gain reduction", "Show output", "Auto trim", "Mix",  // METER & MIX
        "Automatic update check", "Update status",                          // footer
    };
    // clang-format on

    auto walk = editor->createKeyboardFocusTraverser();
    std::vector<juce::Component*> walked;
    for (auto* c = walk->getNextComponent (editor.get()); c != nullptr && walked.size() <= expected.size(); c = walk->getNextComponent (c))
    {
        if (! walked.empty() && c == walked.front())
            break;
        walked.push_back (c);
    }

    std::vector<juce::String> titles;
    for (auto* c : walked)
    {
        // Each stop is a control of the editor's own, on it.
        EXPECT_EQ (c->getParentComponent(), editor.get()) << c->getTitle();
        titles.push_back (c->getTitle());
    }
    EXPECT_EQ (titles, expected);
}
