#pragma once

#include "engine/processor/ParameterTable.h"

// Every control of the editor, one row each, in the order the panels read:
// GAIN, TIME, RATIO, METER & MIX (the meter, then the row under it from the
// left), then the footer. That order is the walk of Tab and of a screen
// reader. The editor builds its knobs from these rows and gives every
// control its caption, name and help from them; the focus walk and the tests
// read the same rows.
//
// A new knob is one row here. Its place on the panel is derived in the GAIN
// and TIME panels, whose knobs share the panel between them; anywhere else it
// needs its position in EditorLayout.cpp.
namespace EditorControls
{
    enum class Panel
    {
        gain,
        time,
        ratio,
        meterAndMix,
        footer
    };

    // What a row is. The knobs are built from their rows; every other kind
    // names one control of the editor's own, which the row describes.
    enum class Kind
    {
        largeKnob,  // a rotary control with a larger caption above it
        knob,       // a rotary control with its caption above it
        ratioKeys,  // one interlocked key per choice of the parameter
        meter,      // the VU meter: read, not operated
        powerSwitch,
        trimButton,
        gainReductionButton,  // GR and OUT choose what the meter shows
        outputButton,
        autoCheckButton,  // a setting of the user's, not a parameter
        statusLink        // the update status, which shows its own text
    };

    struct Control
    {
        Kind kind;
        // The parameter it edits, or nullptr.
        const ParameterTable::Parameter* parameter;
        // The printed word: above a knob, under the power switch, on a
        // button; "" for none.
        const char* caption;
        const char* title;    // the name a screen reader says
        const char* tooltip;  // the Italian help; "" for none
        Panel panel;
    };

    // clang-format off
    inline constexpr Control all[] = {
        { Kind::largeKnob, &ParameterTable::input, "INPUT", "Input",
          "Quanto segnale entra. La soglia e' fissa: piu' alzi, piu' comprime.", Panel::gain },
        { Kind::largeKnob, &ParameterTable::output, "OUTPUT", "Output",
          "Volume finale.", Panel::gain },
        { Kind::knob, &ParameterTable::attack, "ATTACK", "Attack",
          "Quanto in fretta abbassa sui colpi. Piu' basso = piu' veloce.", Panel::time },
        { Kind::knob, &ParameterTable::release, "RELEASE", "Release",
          "Quanto in fretta torna su. Dopo compressioni lunghe si allunga da solo.", Panel::time },
        // Each key is named after its choice: "Ratio 4" ... "Ratio all".
        { Kind::ratioKeys, &ParameterTable::ratio, "", "Ratio",
          "", Panel::ratio },
        // Named after what it shows ("Gain reduction meter"), by the meter itself.
        { Kind::meter, nullptr, "", "",
          "", Panel::meterAndMix },
        { Kind::powerSwitch, &ParameterTable::active, "IN", "Power",
          "Acceso: compressore attivo. Spento: segnale originale, per confrontare.", Panel::meterAndMix },
        { Kind::gainReductionButton, nullptr, "GR", "Show gain reduction",
          "Il VU mostra quanto sta comprimendo: fermo sullo 0, scende a sinistra.", Panel::meterAndMix },
        { Kind::outputButton, nullptr, "OUT", "Show output",
          "Il VU mostra il livello in uscita (0 VU = -18 dBFS).", Panel::meterAndMix },
        { Kind::trimButton, &ParameterTable::trim, "TRIM", "Auto trim",
          "Abbassa l'uscita di quanto alzi INPUT: cambia quanto comprime, non il volume.", Panel::meterAndMix },
        { Kind::knob, &ParameterTable::mix, "MIX", "Mix",
          "Compressione in parallelo: sotto il 100% rimescola il segnale originale.", Panel::meterAndMix },
        { Kind::autoCheckButton, nullptr, "AUTO", "Automatic update check",
          "Controlla automaticamente se esiste una versione piu' recente all'apertura del plugin.", Panel::footer },
        // Its help follows the status it shows (EditorUpdateStatus.cpp).
        { Kind::statusLink, nullptr, "", "Update status",
          "", Panel::footer },
    };
    // clang-format on

    // Of the ratio keys only the one that presses them all needs a word of
    // help.
    inline constexpr const char* allRatiosTooltip = "Tutti i tasti premuti insieme: compressione esagerata e sporca.";

    constexpr bool isKnob (const Control& control)
    {
        return control.kind == Kind::largeKnob || control.kind == Kind::knob;
    }

    // The row of a kind that names one control (any kind but the knobs').
    constexpr const Control& rowOf (Kind kind)
    {
        for (const auto& control : all)
            if (control.kind == kind)
                return control;

        // Every such kind has its row: a missing one stops the build where
        // this is evaluated as a constant, and is a bug anywhere else.
        throw "no row of this kind";
    }
}
