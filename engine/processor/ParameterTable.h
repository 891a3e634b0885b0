#pragma once

// The eight automatable parameters, each written here once: ID, name, range,
// step, skew, default, unit and how its value reads as text. Everything else
// that names a parameter is made from this table: the layout hosts see
// (Parameters.cpp), the values the signal path takes per block
// (SignalPathSettings.h), the editor's rows, the factory presets, and the
// programs that host the built plug-in (zevo-render, the preset writer, the
// host tests), which find each parameter by the identifier its format gives
// it.
//
// It is plain C++ and includes nothing of the plug-in or the framework, so
// that those hosts read it without linking any of the plug-in's code.
//
// The IDs are what hosts automate and what saved projects store: they never
// change. Neither does the order, which is the parameter index hosts see.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ParameterTable
{
    enum class Kind
    {
        continuous,  // a float over its range
        choice,      // one of its texts, by index
        toggle       // off or on
    };

    // How a continuous parameter's value reads as text; choices and toggles
    // read as the framework has them (the choice's text; "On", "Off").
    // Every text parses back from the number it starts with (a text without
    // one reads as 0), before the framework clamps and snaps it.
    enum class Text
    {
        decimals,     // the value with `decimals` places, a space and the unit
        wholeNumber,  // the value rounded (halves to even), a space and the unit
        percent,      // the value times 100 rounded (halves to even), a space and
                      // the unit; a text reads as its number times 0.01, within 0 to 1
        framework
    };

    struct Parameter
    {
        int index;         // where hosts list it: 0 is "input"
        const char* id;    // what hosts automate and saved states store (ASCII)
        const char* name;  // what hosts show
        Kind kind;
        // The plain range: a choice's runs from 0 to its last index, a
        // toggle's from 0 to 1, both in steps of 1. Skew 1 is linear; 0.5 puts
        // the middle of the travel at a quarter of the range.
        float start, end, step, skew;
        float defaultValue;  // plain: a value, a choice's index, 1 for on
        const char* unit;    // UTF-8, shown in the value text only ("" for none)
        Text text;
        int decimals;  // for Text::decimals
        const char* const* choices = nullptr;
        int numChoices = 0;
    };

    // The plug-in version every parameter was introduced with, as the
    // framework's parameter IDs carry it (a parameter added later would need
    // a column with its own).
    inline constexpr int versionHint = 1;

    // The ratio's texts, which the editor's ratio keys show too.
    inline constexpr const char* ratioChoices[] = { "4", "8", "12", "20", "ALL" };
    inline constexpr int numRatioChoices = static_cast<int> (std::size (ratioChoices));

    // clang-format off
    //                                   #  ID         name         kind              start   end      step    skew  default unit         text               decimals choices
    inline constexpr Parameter input   { 0, "input",   "Input",     Kind::continuous,   0.0f,   60.0f,   0.1f, 1.0f,  28.0f, "dB",        Text::decimals,    1 };
    inline constexpr Parameter output  { 1, "output",  "Output",    Kind::continuous, -24.0f,   24.0f,   0.1f, 1.0f,   0.0f, "dB",        Text::decimals,    1 };
    inline constexpr Parameter attack  { 2, "attack",  "Attack",    Kind::continuous,  20.0f,  800.0f,   1.0f, 0.5f, 450.0f, "\xc2\xb5s", Text::wholeNumber, 0 };
    inline constexpr Parameter release { 3, "release", "Release",   Kind::continuous,  50.0f, 1100.0f,   1.0f, 0.5f, 450.0f, "ms",        Text::decimals,    0 };
    inline constexpr Parameter ratio   { 4, "ratio",   "Ratio",     Kind::choice,       0.0f,    4.0f,   1.0f, 1.0f,   0.0f, "",          Text::framework,   0,       ratioChoices, numRatioChoices };
    inline constexpr Parameter mix     { 5, "mix",     "Mix",       Kind::continuous,   0.0f,    1.0f, 0.001f, 1.0f,   1.0f, "%",         Text::percent,     0 };
    inline constexpr Parameter trim    { 6, "trim",    "Auto Trim", Kind::toggle,       0.0f,    1.0f,   1.0f, 1.0f,   1.0f, "",          Text::framework,   0 };
    inline constexpr Parameter active  { 7, "active",  "In",        Kind::toggle,       0.0f,    1.0f,   1.0f, 1.0f,   1.0f, "",          Text::framework,   0 };
    // clang-format on

    // Every parameter, in the order hosts see them.
    inline constexpr Parameter all[] = { input, output, attack, release, ratio, mix, trim, active };
    inline constexpr std::size_t count = std::size (all);

    // Every parameter's default, in that order.
    constexpr std::array<float, count> defaults()
    {
        std::array<float, count> values {};
        for (std::size_t i = 0; i < count; ++i)
            values[i] = all[i].defaultValue;
        return values;
    }

    // The identifier the framework's VST3 layer gives a parameter: the
    // string hash of its ID (h = 31 h + c over its characters, from 0) with
    // the top bit cleared. Hosts keep it in their projects and automation.
    constexpr std::uint32_t vst3IdOf (const char* id)
    {
        std::uint32_t hash = 0;
        for (; *id != 0; ++id)
            hash = 31u * hash + static_cast<unsigned char> (*id);
        return hash & 0x7fffffffu;
    }

    constexpr std::uint32_t vst3IdOf (const Parameter& parameter) { return vst3IdOf (parameter.id); }

    // The table's own rules, checked where it is compiled.
    namespace check
    {
        constexpr bool sameText (const char* a, const char* b)
        {
            for (; *a != 0 && *a == *b; ++a, ++b)
            {
            }
            return *a == *b;
        }

        // The framework hashes characters, this one bytes: the same for
        // ASCII only.
        constexpr bool isAscii (const char* text)
        {
            for (; *text != 0; ++text)
                if (static_cast<unsigned char> (*text) > 0x7f)
                    return false;
            return true;
        }

        constexpr bool isWellFormed (const Parameter& p)
        {
            const bool stepsOfOne = p.step == 1.0f && p.skew == 1.0f;
            switch (p.kind)
            {
                case Kind::choice:
                    return stepsOfOne && p.numChoices > 0 && p.start == 0.0f && p.end == p.numChoices - 1.0f
                           && p.text == Text::framework;
                case Kind::toggle:
                    return stepsOfOne && p.start == 0.0f && p.end == 1.0f && p.text == Text::framework
                           && (p.defaultValue == 0.0f || p.defaultValue == 1.0f);
                case Kind::continuous:
                    return p.start < p.end && p.step > 0.0f && p.skew > 0.0f && p.text != Text::framework;
            }
            return false;
        }

        constexpr bool tableIsWellFormed()
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto& p = all[i];
                if (p.index != static_cast<int> (i) || ! isAscii (p.id) || ! isWellFormed (p)
                    || p.defaultValue < p.start || p.defaultValue > p.end)
                    return false;

                for (std::size_t j = 0; j < i; ++j)
                    if (sameText (all[j].id, p.id) || vst3IdOf (all[j]) == vst3IdOf (p))
                        return false;
            }
            return true;
        }

        static_assert (tableIsWellFormed(), "each row's index is its place, IDs are ASCII and distinct, ranges hold their defaults");
    }
}
