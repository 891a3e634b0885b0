// What is particular to the VST3: the identifiers a VST3 host keeps for the
// parameters. What every format shares is in HostFormatTests.cpp.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

// The identifiers hosts have kept in projects and automation since the first
// version, written out here and nowhere else: every other host test finds
// the parameters by the identifier the parameter table computes, and this one
// holds both the built plug-in and that computation to these numbers.
TEST (HostScan, ShowsTheEightParametersThenBypassWithTheirVst3Ids)
{
    struct Row
    {
        const char* name;
        juce::int64 vst3Id;
    };
    const Row rows[] = {
        // clang-format off
        { "Input", 100358090 },  { "Output", 1141971201 }, { "Attack", 740224584 }, { "Release", 1090594823 },
        { "Ratio", 108285963 },  { "Mix", 108124 },        { "Auto Trim", 3568674 }, { "In", 724532998 },
        { "Bypass", 0x62797073 },
        // clang-format on
    };

    auto instance = host::load();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (100), rows[i].name);
        EXPECT_EQ (hosted->getParameterID(), juce::String (rows[i].vst3Id));
        if (i < (int) ParameterTable::count)
        {
            EXPECT_EQ (ParameterTable::vst3IdOf (ParameterTable::all[i]), rows[i].vst3Id);
        }
    }

    // Value texts come from the plug-in itself.
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "28.0 dB");
    EXPECT_EQ (params[2]->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 ("450 \xc2\xb5s")));
    EXPECT_EQ (params[5]->getCurrentValueAsText(), "100 %");
    EXPECT_TRUE (params[8] == instance->getBypassParameter());
}
