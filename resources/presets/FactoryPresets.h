#pragma once

#include "engine/processor/ParameterTable.h"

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
    struct Preset
    {
        const char* name;
        const char* description;
        // Every parameter's value, as the plug-in writes it, in the order of
        // the parameter table.
        const char* values[ParameterTable::count];

        constexpr const char* valueOf (const ParameterTable::Parameter& parameter) const { return values[parameter.index]; }
    };

    // A row of the table: a row that leaves a value out (or has one too
    // many) stops the build rather than reaching a host.
    template <typename... Texts>
    constexpr Preset preset (const char* name, const char* description, Texts... values)
    {
        static_assert (sizeof...(Texts) == ParameterTable::count, "a value for every parameter");
        return { name, description, { values... } };
    }

    // clang-format off
    // Each row: the name, what it is for, then the values in these columns.
    inline constexpr Preset all[] = {
             //  input      output     attack    release   ratio  mix      trim  active
        preset ("Lead Vocal", "Rides a sung lead: catches the loud words quickly, lets the breaths through.",
                "22.0 dB", "7.5 dB",  "250 µs", "300 ms", "4",   "100 %", "On", "On"),
        preset ("Spoken Voice", "Podcast and voice-over: even level word to word, slow enough not to pump.",
                "24.0 dB", "11.5 dB", "400 µs", "550 ms", "8",   "100 %", "On", "On"),
        preset ("Drum Bus Glue", "Holds a drum bus together: slow attack keeps the hits, fast release keeps the groove.",
                "21.0 dB", "6.0 dB",  "800 µs", "120 ms", "4",   "100 %", "On", "On"),
        preset ("Room Mics Crush", "All ratios in: room microphones squashed hard, the sound of the room pulled forward.",
                "30.0 dB", "17.0 dB", "120 µs", "200 ms", "ALL", "100 %", "On", "On"),
        preset ("Parallel Drums", "Crushed drums blended under the dry ones: weight and sustain, transients intact.",
                "32.0 dB", "20.0 dB", "80 µs",  "150 ms", "ALL", "40 %",  "On", "On"),
        preset ("Bass Even", "Evens out a bass line note to note; the release is long enough not to distort lows.",
                "22.0 dB", "9.5 dB",  "500 µs", "400 ms", "8",   "100 %", "On", "On"),
        preset ("Gentle Leveller", "A light touch for a mix or a group: a couple of dB on the loudest passages.",
                "14.0 dB", "4.0 dB",  "800 µs", "800 ms", "4",   "100 %", "On", "On"),
        preset ("Rhythm Guitar", "Tightens strummed and picked guitars: a steadier level, the pick attack still there.",
                "20.0 dB", "6.0 dB",  "600 µs", "200 ms", "4",   "100 %", "On", "On"),
        preset ("Acoustic Guitar", "Smooths an acoustic guitar or piano without dulling it; part of the dry signal stays.",
                "18.0 dB", "5.5 dB",  "700 µs", "450 ms", "4",   "80 %",  "On", "On"),
        preset ("Peak Limiter", "Fast and hard: stops the peaks of a bus or a bounce with little change to the rest.",
                "14.0 dB", "4.0 dB",  "20 µs",  "80 ms",  "20",  "100 %", "On", "On"),
    };
    // clang-format on
}
