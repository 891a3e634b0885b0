// What a screen reader gets from the editor, read through the controls' own
// accessibility handlers: names, roles, help, values and on/off states, the
// order of the walk, and that what it changes reaches the host as one gesture.
#include "EditorTestSupport.h"
#include "GestureCounter.h"

#include <stdexcept>

using editortest::click;
using editortest::EditorFixture;
using editortest::GestureCounter;
using editortest::OnScreen;
using editortest::pump;
using Access = EditorTestAccess;
using Role = juce::AccessibilityRole;

namespace
{
    juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        if (handler == nullptr)
            throw std::runtime_error ("no accessibility handler for " + c.getName().toStdString());
        return *handler;
    }

    juce::String valueText (juce::AccessibilityHandler& h)
    {
        auto* value = h.getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String ("(none)");
    }

    // "-" for something that cannot be on or off, else "on" or "off".
    std::string onOff (juce::AccessibilityHandler& h)
    {
        const auto state = h.getCurrentState();
        return ! state.isCheckable() ? "-" : state.isChecked() ? "on"
                                                               : "off";
    }

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
}

TEST_F (EditorFixture, EveryControlReadsOutItsNameRoleHelpValueAndState)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    auto& e = *editor;
    auto& ratio = Access::ratioButtons (e);

    const struct Row
    {
        juce::Component* control;
        const char* title;
        Role role;
        const char* help;
        const char* value;
        std::string state;
    } table[] = {
        { &Access::slider (e, "INPUT"), "Input", Role::slider,
          "Quanto segnale entra. La soglia e' fissa: piu' alzi, piu' comprime.", "28.0 dB", "-" },
        { &Access::slider (e, "OUTPUT"), "Output", Role::slider, "Volume finale.", "0.0 dB", "-" },
        { &Access::slider (e, "ATTACK"), "Attack", Role::slider,
          "Quanto in fretta abbassa sui colpi. Piu' basso = piu' veloce.", "450 \xc2\xb5s", "-" },
        { &Access::slider (e, "RELEASE"), "Release", Role::slider,
          "Quanto in fretta torna su. Dopo compressioni lunghe si allunga da solo.", "450 ms", "-" },
        // clang-format off
        { ratio[0], "Ratio 4", Role::radioButton, "", "(none)", "on" },
        { ratio[1], "Ratio 8", Role::radioButton, "", "(none)", "off" },
        { ratio[2], "Ratio 12", Role::radioButton, "", "(none)", "off" },
        { ratio[3], "Ratio 20", Role::radioButton, "", "(none)", "off" },
        // clang-format on
        { ratio[4], "Ratio all", Role::radioButton, "Tutti i tasti premuti insieme: compressione esagerata e sporca.",
          "(none)", "off" },
        { &Access::vuMeter (e), "Gain reduction meter", Role::progressBar, "", "no gain reduction", "-" },
        { &Access::powerSwitch (e), "Power", Role::toggleButton,
          "Acceso: compressore attivo. Spento: segnale originale, per confrontare.", "On", "on" },
        { &Access::grButton (e), "Show gain reduction", Role::toggleButton,
          "Il VU mostra quanto sta comprimendo: fermo sullo 0, scende a sinistra.", "On", "on" },
        { &Access::outButton (e), "Show output", Role::toggleButton,
          "Il VU mostra il livello in uscita (0 VU = -18 dBFS).", "Off", "off" },
        { &Access::trimButton (e), "Auto trim", Role::toggleButton,
          "Abbassa l'uscita di quanto alzi INPUT: cambia quanto comprime, non il volume.", "On", "on" },
        { &Access::slider (e, "MIX"), "Mix", Role::slider,
          "Compressione in parallelo: sotto il 100% rimescola il segnale originale.", "100 %", "-" },
        { &Access::autoCheckButton (e), "Automatic update check", Role::toggleButton,
          "Controlla automaticamente se esiste una versione piu' recente all'apertura del plugin.", "Off", "off" },
        { &Access::statusLink (e), "Update status", Role::button, "", "CHECK FOR UPDATES", "-" },
    };

    auto& window = handlerOf (e);
    EXPECT_EQ (window.getTitle(), "ZEVO DORO UMBRA");
    EXPECT_EQ (window.getRole(), Role::group);

    // The screen reader's walk is the panel order of the table, and nothing
    // else: the captions and the knobs' value boxes are not visited.
    const auto children = window.getChildren();
    ASSERT_EQ (children.size(), std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& row = table[i];
        auto& h = handlerOf (*row.control);
        SCOPED_TRACE (row.title);

        EXPECT_EQ (children[i], &h);
        EXPECT_EQ (h.getParent(), &window);
        EXPECT_EQ (h.getTitle(), utf8 (row.title));
        EXPECT_EQ (h.getRole(), row.role);
        EXPECT_EQ (h.getHelp(), utf8 (row.help));
        EXPECT_EQ (valueText (h), utf8 (row.value));
        EXPECT_EQ (onOff (h), row.state);
        EXPECT_FALSE (h.isIgnored());
        // Everything but the meter can be operated: pressed, or set.
        const bool operable = h.getActions().contains (juce::AccessibilityActionType::press)
                              || (h.getValueInterface() != nullptr && ! h.getValueInterface()->isReadOnly());
        EXPECT_EQ (operable, row.control != &Access::vuMeter (e));
    }

    // The printed captions carry no second name of their own.
    for (auto* caption : { "INPUT", "OUTPUT", "ATTACK", "RELEASE", "MIX", "IN" })
        EXPECT_EQ (Access::caption (e, caption).getAccessibilityHandler(), nullptr) << caption;
}

TEST_F (EditorFixture, ScreenReaderFollowsWhatTheControlsShow)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    auto& e = *editor;
    auto& ratio = Access::ratioButtons (e);

    // The host automates the ratio: the marked choice moves with the lit key.
    parameter ("ratio").setValueNotifyingHost (parameter ("ratio").convertTo0to1 (2.0f));
    pump();
    for (int i = 0; i < ratio.size(); ++i)
        EXPECT_EQ (onOff (handlerOf (*ratio[i])), i == 2 ? "on" : "off") << i;

    parameter ("attack").setValueNotifyingHost (parameter ("attack").convertTo0to1 (300.0f));
    parameter ("active").setValueNotifyingHost (0.0f);
    pump();
    EXPECT_EQ (valueText (handlerOf (Access::slider (e, "ATTACK"))), utf8 ("300 \xc2\xb5s"));
    EXPECT_EQ (onOff (handlerOf (Access::powerSwitch (e))), "off");
    EXPECT_EQ (valueText (handlerOf (Access::powerSwitch (e))), "Off");

    // The meter is named after its mode and read in that mode's words.
    auto& meter = handlerOf (Access::vuMeter (e));
    Access::vuMeter (e).valueDb = -6.5f;
    EXPECT_EQ (valueText (meter), "6.5 dB of gain reduction");
    click (Access::outButton (e));
    Access::vuMeter (e).valueDb = -3.0f;
    EXPECT_EQ (meter.getTitle(), "Output meter");
    EXPECT_EQ (valueText (meter), "-3 VU");
    EXPECT_EQ (onOff (handlerOf (Access::outButton (e))), "on");
    EXPECT_EQ (onOff (handlerOf (Access::grButton (e))), "off");

    // The update status is read as it is shown, with its tooltip as help.
    UpdateChecker::Result upToDate;
    upToDate.latestVersion = "1.0.0";
    Access::applyUpdateResult (e, upToDate);
    auto& status = handlerOf (Access::statusLink (e));
    EXPECT_EQ (valueText (status), "UP TO DATE");
    EXPECT_EQ (status.getHelp(), "Stai usando l'ultima versione. Clicca per ricontrollare.");
}

TEST (VuMeterReading, WordsForWhatTheNeedleShows)
{
    constexpr auto reduction = MeterMode::gainReduction, output = MeterMode::output;
    // Any mode but gain reduction shows the output, as the face does.
    const auto unknown = static_cast<MeterMode> (2);

    const struct
    {
        MeterMode mode;
        float valueDb;
        const char* words;
    } table[] = {
        // clang-format off
        { reduction, 0.0f, "no gain reduction" },
        { reduction, -0.04f, "no gain reduction" },
        { reduction, -6.5f, "6.5 dB of gain reduction" },
        { reduction, -6.04f, "6 dB of gain reduction" },
        { reduction, -20.0f, "20 dB of gain reduction" },
        { reduction, -24.0f, "more than 20 dB of gain reduction" },
        { output, -3.0f, "-3 VU" },
        { output, -0.02f, "0 VU" },
        { output, 1.46f, "+1.5 VU" },
        { output, 3.0f, "+3 VU" },
        { output, 4.0f, "above +3 VU" },
        { output, -20.0f, "-20 VU" },
        { output, -24.0f, "below -20 VU" },
        { unknown, -7.0f, "-7 VU" },
        // clang-format on
    };

    for (const auto& row : table)
        EXPECT_EQ (VuMeter::readingFor (row.mode, row.valueDb), row.words) << static_cast<int> (row.mode) << ", " << row.valueDb;

    EXPECT_EQ (VuMeter::titleFor (reduction), "Gain reduction meter");
    EXPECT_EQ (VuMeter::titleFor (output), "Output meter");
    EXPECT_EQ (VuMeter::titleFor (unknown), "Output meter");
}

// A screen reader sets a knob, selects a ratio, switches the power: each is
// one gesture for the host, as the same change with the mouse is.
TEST_F (EditorFixture, ScreenReaderChangesAreOneGestureEach)
{
    auto editor = openEditor();
    OnScreen screen (*editor);
    auto& e = *editor;
    GestureCounter gestures (processor);

    const struct
    {
        const char* what;
        const char* id;
        std::function<void()> act;
        float expected;
    } table[] = {
        { "set INPUT by number", "input",
          [&] { handlerOf (Access::slider (e, "INPUT")).getValueInterface()->setValue (40.0); }, 40.0f },
        { "set ATTACK by text", "attack",
          [&] { handlerOf (Access::slider (e, "ATTACK")).getValueInterface()->setValueAsString ("300"); }, 300.0f },
        { "select ratio 20", "ratio",
          [&] { handlerOf (*Access::ratioButtons (e)[3]).getActions().invoke (juce::AccessibilityActionType::press); }, 3.0f },
        { "toggle the power", "active",
          [&] { handlerOf (Access::powerSwitch (e)).getActions().invoke (juce::AccessibilityActionType::toggle); }, 0.0f },
        { "press TRIM", "trim",
          [&] { handlerOf (Access::trimButton (e)).getActions().invoke (juce::AccessibilityActionType::press); }, 0.0f },
    };

    for (const auto& row : table)
    {
        gestures.clear();
        row.act();
        pump();

        EXPECT_FLOAT_EQ (plainValue (row.id), row.expected) << row.what;
        const std::vector<int> once { parameter (row.id).getParameterIndex() };
        EXPECT_EQ (gestures.begins, once) << row.what;
        EXPECT_EQ (gestures.ends, once) << row.what;
    }

    // The selected ratio offers no way to be switched off, and pressing it
    // again changes nothing.
    auto& lit = handlerOf (*Access::ratioButtons (e)[3]);
    EXPECT_FALSE (lit.getActions().contains (juce::AccessibilityActionType::toggle));
    gestures.clear();
    lit.getActions().invoke (juce::AccessibilityActionType::press);
    pump();
    EXPECT_TRUE (gestures.begins.empty());
    EXPECT_EQ (onOff (lit), "on");
}
