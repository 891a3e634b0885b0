// The editor without a mouse: Tab walks the controls in panel order, keys
// move knobs and press buttons (one host gesture each), the focused control
// is marked only while the keyboard is in use, and a mouse user's clicks
// never take the keyboard away from the host.
#include "EditorTestSupport.h"
#include "GestureCounter.h"

using editortest::EditorFixture;
using editortest::GestureCounter;
using editortest::OnScreen;
using editortest::pump;
using editortest::render;
using Access = EditorTestAccess;

namespace
{
    juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getTitle() : juce::String ("(nothing)");
    }

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);

    // The pixels where two pictures of the window differ.
    juce::RectangleList<int> differences (const juce::Image& a, const juce::Image& b)
    {
        juce::RectangleList<int> where;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    where.addWithoutMerging ({ x, y, 1, 1 });
        return where;
    }
}

TEST_F (EditorFixture, TabWalksTheControlsInPanelOrder)
{
    auto editor = openEditor();
    OnScreen screen (*editor);

    const juce::StringArray panelOrder {
        "Input", "Output",                                                  // GAIN
        "Attack", "Release",                                                // TIME
        "Ratio 4", "Ratio 8", "Ratio 12", "Ratio 20", "Ratio all",          // RATIO
        "Power", "Show gain reduction", "Show output", "Auto trim", "Mix",  // METER & MIX
        "Automatic update check", "Update status",                          // footer
    };

    // The keyboard a host hands the window stays with the window itself,
    // which uses no key; the first Tab goes on to the first control.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), editor.get());
    juce::StringArray forwards;
    for (int i = 0; i < panelOrder.size(); ++i)
    {
        EXPECT_TRUE (screen.press (tab));
        forwards.add (focusedTitle());
    }
    EXPECT_EQ (forwards, panelOrder);

    // Past the end it comes round again, and Shift+Tab walks back.
    EXPECT_TRUE (screen.press (tab));
    EXPECT_EQ (focusedTitle(), "Input");
    EXPECT_TRUE (screen.press (shiftTab));
    EXPECT_EQ (focusedTitle(), "Update status");
    EXPECT_TRUE (screen.press (shiftTab));
    EXPECT_EQ (focusedTitle(), "Automatic update check");
}

TEST_F (EditorFixture, KnobKeysStepJumpAndReachTheEndsInOneGestureEach)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    GestureCounter gestures (processor);

    // Each row starts the knob where the row says, so no row depends on
    // what the rows before it did.
    const struct
    {
        const char* knob;
        const char* id;
        float from;
        juce::KeyPress key;
        float expected;
    } table[] = {
        // A step is a hundredth of the travel, a big step a tenth (INPUT
        // runs 0 .. 60 dB).
        // clang-format off
        { "INPUT", "input", 28.0f, juce::KeyPress (juce::KeyPress::upKey), 28.6f },
        { "INPUT", "input", 28.6f, juce::KeyPress (juce::KeyPress::rightKey), 29.2f },
        { "INPUT", "input", 29.2f, juce::KeyPress (juce::KeyPress::downKey), 28.6f },
        { "INPUT", "input", 28.6f, juce::KeyPress (juce::KeyPress::leftKey), 28.0f },
        { "INPUT", "input", 28.0f, juce::KeyPress (juce::KeyPress::pageUpKey), 34.0f },
        { "INPUT", "input", 34.0f, juce::KeyPress (juce::KeyPress::pageDownKey), 28.0f },
        { "INPUT", "input", 28.0f, juce::KeyPress (juce::KeyPress::endKey), 60.0f },
        { "INPUT", "input", 60.0f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        // clang-format on
        // On a skewed knob the shares are of the travel, not of the range;
        // at the fine end a step still moves at least one parameter step.
        // clang-format off
        { "ATTACK", "attack", 450.0f, juce::KeyPress (juce::KeyPress::homeKey), 20.0f },
        { "ATTACK", "attack", 20.0f, juce::KeyPress (juce::KeyPress::upKey), 21.0f },
        { "ATTACK", "attack", 21.0f, juce::KeyPress (juce::KeyPress::endKey), 800.0f },
        { "ATTACK", "attack", 800.0f, juce::KeyPress (juce::KeyPress::pageDownKey), 652.0f },
        { "MIX", "mix", 1.0f, juce::KeyPress (juce::KeyPress::pageDownKey), 0.9f },
        { "MIX", "mix", 0.9f, juce::KeyPress (juce::KeyPress::downKey), 0.89f },
        // clang-format on
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (std::string (row.knob) + " " + row.key.getTextDescription().toStdString() + " from " + std::to_string (row.from));
        parameter (row.id).setValueNotifyingHost (parameter (row.id).convertTo0to1 (row.from));
        pump();
        ASSERT_NEAR (plainValue (row.id), row.from, 1.0e-4f);
        Access::slider (*editor, row.knob).grabKeyboardFocus();
        gestures.clear();

        EXPECT_TRUE (screen.press (row.key));

        EXPECT_NEAR (plainValue (row.id), row.expected, 1.0e-4f);
        const std::vector<int> once { parameter (row.id).getParameterIndex() };
        EXPECT_EQ (gestures.begins, once);
        EXPECT_EQ (gestures.ends, once);
    }

    // At an end the key is still the knob's, but nothing changes and the host
    // hears nothing.
    Access::slider (*editor, "MIX").grabKeyboardFocus();
    screen.press (juce::KeyPress (juce::KeyPress::endKey));
    gestures.clear();
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ (plainValue ("mix"), 1.0f);
    EXPECT_TRUE (gestures.begins.empty());

    // Keys with a modifier and keys the knob has no use for go on to the
    // host untouched.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::commandModifier, 0),
                             space, juce::KeyPress ('z') })
    {
        EXPECT_FALSE (screen.press (key)) << key.getTextDescription();
        EXPECT_FLOAT_EQ (plainValue ("mix"), 1.0f);
    }
    EXPECT_TRUE (gestures.begins.empty());
}

TEST_F (EditorFixture, SpaceAndEnterPressButtonsInOneGestureEach)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    GestureCounter gestures (processor);
    auto& ratio = Access::ratioButtons (*editor);

    // Each row starts its parameter where the row says.
    const struct
    {
        juce::Component* button;
        juce::KeyPress key;
        const char* id;
        float from, expected;
    } table[] = {
        // clang-format off
        { ratio[2], space, "ratio", 0.0f, 2.0f },
        { ratio[4], enter, "ratio", 2.0f, 4.0f },
        { &Access::trimButton (*editor), space, "trim", 1.0f, 0.0f },
        { &Access::powerSwitch (*editor), enter, "active", 1.0f, 0.0f },
        { &Access::powerSwitch (*editor), space, "active", 0.0f, 1.0f },
        // clang-format on
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.button->getTitle() + " " + row.key.getTextDescription());
        parameter (row.id).setValueNotifyingHost (parameter (row.id).convertTo0to1 (row.from));
        pump();
        row.button->grabKeyboardFocus();
        gestures.clear();

        EXPECT_TRUE (screen.press (row.key));
        pump();

        EXPECT_FLOAT_EQ (plainValue (row.id), row.expected);
        const std::vector<int> once { parameter (row.id).getParameterIndex() };
        EXPECT_EQ (gestures.begins, once);
        EXPECT_EQ (gestures.ends, once);
    }
    EXPECT_EQ (editortest::litPattern (ratio), "00001");

    // The lit ratio pressed again: nothing for the host, as with the mouse.
    ratio[4]->grabKeyboardFocus();
    gestures.clear();
    screen.press (space);
    pump();
    EXPECT_TRUE (gestures.begins.empty());

    // The meter-mode pair, the AUTO toggle and the status link answer the
    // same keys.
    Access::outButton (*editor).grabKeyboardFocus();
    screen.press (space);
    pump();
    EXPECT_EQ (Access::vuMeter (*editor).mode, MeterMode::output);

    Access::autoCheckButton (*editor).grabKeyboardFocus();
    screen.press (enter);
    pump();
    EXPECT_TRUE (Access::autoCheckButton (*editor).getToggleState());

    juce::StringArray opened;
    Access::replaceBrowser (*editor, [&opened] (const juce::URL& url) { opened.add (url.toString (false)); });
    UpdateChecker::Result newer;
    newer.updateAvailable = true;
    newer.latestVersion = "1.2.0";
    newer.downloadUrl = "https://example.org/download";
    Access::applyUpdateResult (*editor, newer);
    Access::statusLink (*editor).grabKeyboardFocus();
    screen.press (space);
    pump();
    EXPECT_EQ (opened, juce::StringArray { "https://example.org/download" });
}

TEST_F (EditorFixture, EscapeHandsTheKeyboardBackToTheHost)
{
    auto editor = openEditor();
    OnScreen screen (*editor);

    // While the window itself holds the keyboard it uses no key but Tab, so
    // a plug-in window passes each one on to the host: arrows, Space, Enter.
    const juce::KeyPress hostKeys[] = { juce::KeyPress (juce::KeyPress::upKey), space, enter,
                                        juce::KeyPress (juce::KeyPress::escapeKey) };
    for (const auto& key : hostKeys)
        EXPECT_FALSE (screen.press (key)) << key.getTextDescription();

    // Escape from a control gives the keyboard back to the window, and so to
    // the host; Tab comes back to the controls.
    Access::slider (*editor, "OUTPUT").grabKeyboardFocus();
    EXPECT_TRUE (screen.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), editor.get());
    for (const auto& key : hostKeys)
        EXPECT_FALSE (screen.press (key)) << key.getTextDescription();
    EXPECT_FLOAT_EQ (plainValue ("output"), 0.0f);

    EXPECT_TRUE (screen.press (tab));
    EXPECT_EQ (focusedTitle(), "Input");
}

TEST_F (EditorFixture, MouseClicksNeverTakeTheKeyboard)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    GestureCounter gestures (processor);

    // A click still works as ever...
    screen.clickOn (*Access::ratioButtons (*editor)[1]);
    EXPECT_FLOAT_EQ (plainValue ("ratio"), 1.0f);
    screen.clickOn (Access::trimButton (*editor));
    EXPECT_FLOAT_EQ (plainValue ("trim"), 0.0f);
    screen.clickOn (Access::slider (*editor, "INPUT"));
    screen.clickAt ({ 480, 40 });
    EXPECT_EQ (gestures.begins.size(), gestures.ends.size());

    // ...but no control takes the keyboard: Space stays the host's
    // transport key, not a second press of the button just clicked.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), editor.get());
    EXPECT_FALSE (screen.press (space));
    EXPECT_FLOAT_EQ (plainValue ("trim"), 0.0f);

    // Nor when nothing had the keyboard: a click brings at most the window
    // itself to the front with it, which uses no key.
    for (auto* target : std::initializer_list<juce::Component*> { &Access::slider (*editor, "OUTPUT"),
                                                                  &Access::vuMeter (*editor),
                                                                  Access::ratioButtons (*editor)[3] })
    {
        juce::Component::unfocusAllComponents();
        screen.clickOn (*target);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || focused == editor.get()) << focused->getTitle();
        EXPECT_FALSE (screen.press (space));
    }
    EXPECT_FLOAT_EQ (plainValue ("ratio"), 3.0f);
}

TEST_F (EditorFixture, FocusIsMarkedOnlyWhileTheKeyboardIsInUse)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    const auto untouched = render (*editor);
    auto& ring = Access::focusRing (*editor);
    auto& release = Access::slider (*editor, "RELEASE");

    // Focus that arrives without a key (a screen reader moving it, say)
    // shows nothing.
    Access::slider (*editor, "ATTACK").grabKeyboardFocus();
    pump();
    EXPECT_EQ (ring.markedControl(), nullptr);
    EXPECT_TRUE (differences (untouched, render (*editor)).isEmpty());

    // Tabbed to: the control is marked, and nothing outside its mark changes.
    screen.press (tab);
    pump();
    ASSERT_EQ (ring.markedControl(), &release) << focusedTitle();
    const auto marked = differences (untouched, render (*editor));
    EXPECT_GT (marked.getBounds().getWidth(), release.getWidth());
    EXPECT_TRUE (FocusRing::areaAround (release).contains (marked.getBounds()));

    // A mouse press anywhere in the window takes the mark away, pixel for
    // pixel; the focus stays where it was.
    screen.clickAt ({ 480, 40 });
    EXPECT_EQ (ring.markedControl(), nullptr);
    EXPECT_TRUE (differences (untouched, render (*editor)).isEmpty());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &release);

    // The next key the control uses brings it back.
    screen.press (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (ring.markedControl(), &release);

    // Escape: the keyboard is off the controls, and so is the mark.
    screen.press (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_EQ (ring.markedControl(), nullptr);
}
