#pragma once

// The factory presets: one row each, with the name hosts list, a line that
// says what it is for, and every parameter's value in the plug-in's own
// value text (what a host shows, and what zevo-render --set takes).
//
// The build writes them from here as VST3 preset files and as an LV2 presets
// bundle (tools/preset-writer); zevo-render takes their names for --preset
// and lists them with --list-presets. The single program the plug-in reports
// to hosts stays as it is: these are files beside it.
//
// What each does to zevo-render's built-in programme is measured by
// bench/presets.sh (bench/README.md has the figures).
namespace FactoryPresets
{
    struct Setting
    {
        const char* id;    // the parameter ID
        const char* text;  // its value, as the plug-in writes it
    };

    struct Preset
    {
        const char* name;
        const char* description;
        Setting settings[8];  // every parameter, in the plug-in's order
    };

    // clang-format off
    inline constexpr Preset all[] = {
        { "Lead Vocal", "Rides a sung lead: catches the loud words quickly, lets the breaths through.",
          { { "input", "22.0 dB" }, { "output", "7.5 dB" }, { "attack", "250 µs" }, { "release", "300 ms" },
            { "ratio", "4" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Spoken Voice", "Podcast and voice-over: even level word to word, slow enough not to pump.",
          { { "input", "24.0 dB" }, { "output", "11.5 dB" }, { "attack", "400 µs" }, { "release", "550 ms" },
            { "ratio", "8" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Drum Bus Glue", "Holds a drum bus together: slow attack keeps the hits, fast release keeps the groove.",
          { { "input", "21.0 dB" }, { "output", "6.0 dB" }, { "attack", "800 µs" }, { "release", "120 ms" },
            { "ratio", "4" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Room Mics Crush", "All ratios in: room microphones squashed hard, the sound of the room pulled forward.",
          { { "input", "30.0 dB" }, { "output", "17.0 dB" }, { "attack", "120 µs" }, { "release", "200 ms" },
            { "ratio", "ALL" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Parallel Drums", "Crushed drums blended under the dry ones: weight and sustain, transients intact.",
          { { "input", "32.0 dB" }, { "output", "20.0 dB" }, { "attack", "80 µs" }, { "release", "150 ms" },
            { "ratio", "ALL" }, { "mix", "40 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Bass Even", "Evens out a bass line note to note; the release is long enough not to distort lows.",
          { { "input", "22.0 dB" }, { "output", "9.5 dB" }, { "attack", "500 µs" }, { "release", "400 ms" },
            { "ratio", "8" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Gentle Leveller", "A light touch for a mix or a group: a couple of dB on the loudest passages.",
          { { "input", "14.0 dB" }, { "output", "4.0 dB" }, { "attack", "800 µs" }, { "release", "800 ms" },
            { "ratio", "4" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Rhythm Guitar", "Tightens strummed and picked guitars: a steadier level, the pick attack still there.",
          { { "input", "20.0 dB" }, { "output", "6.0 dB" }, { "attack", "600 µs" }, { "release", "200 ms" },
            { "ratio", "4" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Acoustic Guitar", "Smooths an acoustic guitar or piano without dulling it; part of the dry signal stays.",
          { { "input", "18.0 dB" }, { "output", "5.5 dB" }, { "attack", "700 µs" }, { "release", "450 ms" },
            { "ratio", "4" }, { "mix", "80 %" }, { "trim", "On" }, { "active", "On" } } },
        { "Peak Limiter", "Fast and hard: stops the peaks of a bus or a bounce with little change to the rest.",
          { { "input", "14.0 dB" }, { "output", "4.0 dB" }, { "attack", "20 µs" }, { "release", "80 ms" },
            { "ratio", "20" }, { "mix", "100 %" }, { "trim", "On" }, { "active", "On" } } },
    };
    // clang-format on
}
