// The parameter set as a host sees it: order, IDs, ranges, defaults and the
// exact conversions between values and texts.
#include "engine/processor/VodeZeroAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String micro = juce::String (juce::CharPointer_UTF8 ("\xc2\xb5"));

    juce::RangedAudioParameter& parameter (VodeZeroAudioProcessor& processor, const char* id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    struct ParameterRow
    {
        const char* id;
        const char* name;
        float start, end, step, skew, defaultValue, normalisedDefault;
        juce::String defaultText;
    };
}

TEST (Parameters, HostSeesTheEightInOrderWithTheirRangesAndDefaults)
{
    const ParameterRow rows[] = {
        // clang-format off
        { "input", "Input", 0.0f, 60.0f, 0.1f, 1.0f, 28.0f, 28.0f / 60.0f, "28.0 dB" },
        { "output", "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 0.5f, "0.0 dB" },
        { "attack", "Attack", 20.0f, 800.0f, 1.0f, 0.5f, 450.0f, std::sqrt (430.0f / 780.0f), "450 " + micro + "s" },
        { "release", "Release", 50.0f, 1100.0f, 1.0f, 0.5f, 450.0f, std::sqrt (400.0f / 1050.0f), "450 ms" },
        { "ratio", "Ratio", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, 0.0f, "4" },
        { "mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, 1.0f, "100 %" },
        { "trim", "Auto Trim", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, "On" },
        { "active", "In", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, "On" },
        // clang-format on
    };

    VodeZeroAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        if (std::string (row.id) != "trim" && std::string (row.id) != "active")
        {
            EXPECT_FLOAT_EQ (range.interval, row.step);
        }

        EXPECT_NEAR (p->getDefaultValue(), row.normalisedDefault, 1e-5);
        EXPECT_NEAR (p->getValue(), row.normalisedDefault, 1e-5);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
    }
}

TEST (Parameters, RatioChoicesAreSharedByTheParameter)
{
    VodeZeroAudioProcessor processor;
    auto* ratio = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "ratio"));
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->choices, getRatioChoices());
    EXPECT_EQ (getRatioChoices(), juce::StringArray ({ "4", "8", "12", "20", "ALL" }));
}

TEST (Parameters, ValueToTextAtTheNormalisedPositionsHostsUse)
{
    struct Case
    {
        const char* id;
        float normalised;
        juce::String text;
    };
    const Case cases[] = {
        // clang-format off
        { "attack", 0.5f, "215 " + micro + "s" },   // 20 + 780 * 0.25
        { "attack", 0.0f, "20 " + micro + "s" },
        { "attack", 1.0f, "800 " + micro + "s" },
        { "release", 1.0f, "1100 ms" },
        { "release", 0.0f, "50 ms" },
        { "output", 0.0f, "-24.0 dB" },
        { "input", 1.0f, "60.0 dB" },
        { "mix", 0.5f, "50 %" },
        { "mix", 0.0f, "0 %" },
        { "ratio", 1.0f, "ALL" },
        { "ratio", 0.5f, "12" },
        { "trim", 0.0f, "Off" },
        // clang-format on
    };

    VodeZeroAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (p.getText (c.normalised, 1024), c.text);
        // The texts ignore the maximum length the host asks for.
        EXPECT_EQ (p.getText (c.normalised, 2), c.text);
    }
}

TEST (Parameters, ValueTextsRoundHalvesToEven)
{
    VodeZeroAudioProcessor processor;
    auto& mix = parameter (processor, "mix");

    // 0.125 * 100 = 12.5 is a half and goes to 12; 0.135 * 100 is 13.5 in single
    // precision and goes to 14.
    EXPECT_EQ (mix.getText (0.125f, 0), "12 %");
    EXPECT_EQ (mix.getText (0.135f, 0), "14 %");
}

TEST (Parameters, TextToValueParsesTheLeadingNumberAndClamps)
{
    struct Case
    {
        const char* id;
        juce::String text;
        float expected;
    };
    const Case cases[] = {
        // clang-format off
        { "output", "-3.5 dB", -3.5f },
        { "output", "-3.5", -3.5f },
        { "output", "-3.5dB", -3.5f },
        { "output", "  7", 7.0f },
        { "output", "99 dB", 24.0f },
        { "input", "abc", 0.0f },
        { "attack", "1000", 800.0f },
        { "attack", "abc", 20.0f },
        { "attack", "300 " + micro + "s", 300.0f },
        { "release", "700 ms", 700.0f },
        { "mix", "50", 0.5f },
        { "mix", "50 %", 0.5f },
        { "mix", "250 %", 1.0f },
        { "mix", "-3", 0.0f },
        { "mix", "abc", 0.0f },
        { "ratio", "12", 2.0f },
        { "ratio", "ALL", 4.0f },
        { "active", "Off", 0.0f },
        // clang-format on
    };

    VodeZeroAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- '" + c.text + "'");
        auto& p = parameter (processor, c.id);
        const auto plain = p.convertFrom0to1 (p.getValueForText (c.text));
        EXPECT_NEAR (plain, c.expected, 1e-4);
    }
}
