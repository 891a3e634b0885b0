// The controls of a new editor: their initial state from the parameters,
// their value texts, their tooltips, and the ratio column's behaviour.
#include "EditorTestSupport.h"
#include "GestureCounter.h"

#include <thread>

using editortest::click;
using editortest::EditorFixture;
using editortest::GestureCounter;
using editortest::litPattern;
using editortest::pump;
using Access = EditorTestAccess;

namespace
{
    // The index the host knows the "ratio" parameter by.
    int ratioIndex (VodeZeroAudioProcessor& p) { return p.valueTreeState.getParameter ("ratio")->getParameterIndex(); }
}

// The fixture builds a fresh processor and nothing touches it before the editor opens, so the
// values below are the parameter defaults. Changing a default means changing its row here.
TEST_F (EditorFixture, NewEditorShowsTheDefaultParameters)
{
    auto editor = openEditor();

    // The micro sign is spelled as its two UTF-8 bytes. A hex escape swallows each hex digit that
    // follows it, which works here because "s" is not one; a unit starting with a to f would need
    // a split literal.
    const std::pair<const char*, const char*> knobTexts[] = {
        // clang-format off
        { "INPUT", "28.0 dB" }, { "OUTPUT", "0.0 dB" }, { "ATTACK", "450 \xc2\xb5s" },
        { "RELEASE", "450 ms" }, { "MIX", "100 %" },
        // clang-format on
    };

    for (const auto& [caption, text] : knobTexts)
    {
        auto& slider = Access::slider (*editor, caption);
        // The text comes from the slider's own formatting of its current value, so this covers
        // value, decimals and unit at once. CharPointer_UTF8 is needed because a plain char
        // pointer is taken as ASCII.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), juce::String (juce::CharPointer_UTF8 (text))) << caption;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << caption;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << caption;
        EXPECT_TRUE (slider.isTextBoxEditable()) << caption;
    }

    // One digit per button in column order, so this also proves that no second ratio is lit.
    EXPECT_EQ (litPattern (Access::ratioButtons (*editor)), "10000");
    EXPECT_TRUE (Access::trimButton (*editor).getToggleState());
    EXPECT_TRUE (Access::powerSwitch (*editor).getToggleState());
    EXPECT_TRUE (Access::grButton (*editor).getToggleState());
    EXPECT_FALSE (Access::outButton (*editor).getToggleState());
    // The fixture stores "0" for the automatic check before the editor exists, so no result
    // replaces this prompt.
    EXPECT_EQ (Access::statusLink (*editor).text, "CHECK FOR UPDATES");
    EXPECT_EQ (Access::statusLink (*editor).getName(), "update status");

    // The meter refresh runs from the start, about 30 times a second.
    EXPECT_TRUE (Access::timerRunning (*editor));
    EXPECT_EQ (Access::timerInterval (*editor), 33);
}

TEST_F (EditorFixture, KnobsEditTheirParameters)
{
    auto editor = openEditor();

    // Typing into the value box goes through the parameter's own parsing.
    auto& attack = Access::slider (*editor, "ATTACK");
    // The slider offers no accessor for its value box, so the box is found as the first Label
    // among its children.
    auto* valueBox = [&attack]() -> juce::Label* {
        for (auto* child : attack.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    // An ASSERT, not an EXPECT: the next step dereferences the pointer, so the test has to stop
    // here if the box is absent.
    ASSERT_NE (valueBox, nullptr);
    // The synchronous notification makes the slider take the text before setText returns, so the
    // parameter can be read without pumping.
    valueBox->setText ("300", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue ("attack"), 300.0f);

    // The host moving a parameter moves the knob.
    parameter ("input").setValueNotifyingHost (parameter ("input").convertTo0to1 (41.5f));
    pump();
    // The host sets normalised values, hence convertTo0to1 above; 41.5 has to survive the trip to
    // 0..1 and back to show as "41.5 dB".
    EXPECT_EQ (Access::slider (*editor, "INPUT").getTextFromValue (Access::slider (*editor, "INPUT").getValue()), "41.5 dB");
}

TEST_F (EditorFixture, TooltipsAreTheItalianTexts)
{
    auto editor = openEditor();
    auto& e = *editor;
    auto& ratio = Access::ratioButtons (e);

    // Sliders, buttons and labels share this tooltip base, so one table can hold them all. An
    // empty text asserts that the control has no tooltip.
    const std::pair<juce::SettableTooltipClient*, const char*> table[] = {
        // clang-format off
        { &Access::slider (e, "INPUT"), "Quanto segnale entra. La soglia e' fissa: piu' alzi, piu' comprime." },
        { &Access::slider (e, "OUTPUT"), "Volume finale." },
        { &Access::slider (e, "ATTACK"), "Quanto in fretta abbassa sui colpi. Piu' basso = piu' veloce." },
        { &Access::slider (e, "RELEASE"), "Quanto in fretta torna su. Dopo compressioni lunghe si allunga da solo." },
        { &Access::slider (e, "MIX"), "Compressione in parallelo: sotto il 100% rimescola il segnale originale." },
        { ratio[0], "" }, { ratio[1], "" }, { ratio[2], "" }, { ratio[3], "" },
        { ratio[4], "Tutti i tasti premuti insieme: compressione esagerata e sporca." },
        { &Access::trimButton (e), "Abbassa l'uscita di quanto alzi INPUT: cambia quanto comprime, non il volume." },
        { &Access::powerSwitch (e), "Acceso: compressore attivo. Spento: segnale originale, per confrontare." },
        { &Access::grButton (e), "Il VU mostra quanto sta comprimendo: fermo sullo 0, scende a sinistra." },
        { &Access::outButton (e), "Il VU mostra il livello in uscita (0 VU = -18 dBFS)." },
        { &Access::autoCheckButton (e), "Controlla automaticamente se esiste una versione piu' recente all'apertura del plugin." },
        { &Access::caption (e, "INPUT"), "" }, { &Access::caption (e, "MIX"), "" }, { &Access::caption (e, "IN"), "" },
        { &Access::statusLink (e), "" },
        // clang-format on
    };

    // These strings are built from plain char pointers, so the texts stay ASCII and write e' for
    // an accented e.
    for (const auto& [control, tooltip] : table)
        EXPECT_EQ (control->getTooltip(), juce::String (tooltip));
}

TEST_F (EditorFixture, RatioClickSetsTheParameterInOneGesture)
{
    auto editor = openEditor();
    auto& buttons = Access::ratioButtons (*editor);
    GestureCounter gestures (processor);

    // Each click lands on a button that is dark at that moment: the column starts at 0, then goes
    // to 2, 4 and back to 0. A repeated button would send nothing and fail the gesture checks.
    const struct
    {
        int button;
        const char* lit;
    } clicks[] = { { 2, "00100" }, { 4, "00001" }, { 0, "10000" } };

    for (const auto& c : clicks)
    {
        // Without this the second click would be compared with two recorded gestures instead of
        // one.
        gestures.clear();
        click (*buttons[c.button]);

        // The parameter holds the button's position, not the ratio printed on it: the button for
        // 12 is number 2 and gives 2.0.
        EXPECT_FLOAT_EQ (plainValue ("ratio"), (float) c.button);
        // Comparing the whole vector rejects a doubled gesture as well as one on another
        // parameter.
        EXPECT_EQ (gestures.begins, std::vector<int> { ratioIndex (processor) }) << c.button;
        EXPECT_EQ (gestures.ends, std::vector<int> { ratioIndex (processor) }) << c.button;
        EXPECT_EQ (litPattern (buttons), c.lit);
    }
}

TEST_F (EditorFixture, ClickOnTheLitRatioSendsNothing)
{
    auto editor = openEditor();
    auto& buttons = Access::ratioButtons (*editor);
    GestureCounter gestures (processor);

    // Ratio 0 is the default, so this button is already lit when clicked.
    click (*buttons[0]);

    // The value alone could not tell: resending 0 would leave it at 0 too.
    EXPECT_TRUE (gestures.begins.empty());
    EXPECT_FLOAT_EQ (plainValue ("ratio"), 0.0f);
    // A toggle button can switch itself off when clicked while lit; the column must still show one
    // ratio.
    EXPECT_EQ (litPattern (buttons), "10000");
}

TEST_F (EditorFixture, HostAutomationOfRatioRelightsTheButtons)
{
    auto editor = openEditor();
    auto& buttons = Access::ratioButtons (*editor);

    // A host automates from its own thread; the editor follows on the
    // message thread.
    for (const auto& [index, lit] : { std::pair { 4, "00001" }, std::pair { 3, "00010" }, std::pair { 1, "01000" } })
    {
        // The index is copied into a new name because a structured binding cannot be captured
        // directly before C++20.
        std::thread host ([this, i = index] { parameter ("ratio").setValueNotifyingHost (parameter ("ratio").convertTo0to1 ((float) i)); });
        host.join();
        // The join guarantees the parameter is set, but the buttons change only once the message
        // loop has run the posted update.
        pump();
        EXPECT_EQ (litPattern (buttons), lit);
    }
}

TEST_F (EditorFixture, TrimAndPowerFollowAndWriteTheirParameters)
{
    auto editor = openEditor();

    // Both switches start on, so one click takes each to 0.
    click (Access::trimButton (*editor));
    EXPECT_FLOAT_EQ (plainValue ("trim"), 0.0f);
    click (Access::powerSwitch (*editor));
    EXPECT_FLOAT_EQ (plainValue ("active"), 0.0f);

    // No conversion is needed here, since 1.0 is the top of the normalised range. The click above
    // left the parameter at 0, so this is a real change.
    parameter ("active").setValueNotifyingHost (1.0f);
    pump();
    EXPECT_TRUE (Access::powerSwitch (*editor).getToggleState());
}
