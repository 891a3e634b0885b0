// What a VST3 host sees when it scans and instantiates the built bundle.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

TEST (HostScan, ListsOneDynamicsEffectByZevo)
{
    auto found = host::scan();
    ASSERT_EQ (found.size(), 1) << "bundle: " << host::bundle().getFullPathName();

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "ZEVO DORO UMBRA");
    EXPECT_EQ (d.manufacturerName, "ZEVO");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostScan, ShowsTheEightParametersThenBypassWithTheirVst3Ids)
{
    struct Row { const char* name; juce::int64 vst3Id; };
    const Row rows[] = {
        { "Input", 100358090 },  { "Output", 1141971201 }, { "Attack", 740224584 }, { "Release", 1090594823 },
        { "Ratio", 108285963 },  { "Mix", 108124 },        { "Auto Trim", 3568674 }, { "In", 724532998 },
        { "Bypass", 0x62797073 },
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
    }

    // Value texts come from the plug-in itself.
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "28.0 dB");
    EXPECT_EQ (params[2]->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 ("450 \xc2\xb5s")));
    EXPECT_EQ (params[5]->getCurrentValueAsText(), "100 %");
    EXPECT_TRUE (params[8] == instance->getBypassParameter());
}

TEST (HostScan, StateSavedByTheHostRestoresIntoASecondInstance)
{
    auto first = host::load();
    auto second = host::load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const std::pair<const char*, float> changes[] = {
        { "100358090", 0.75f },   // input
        { "740224584", 0.2f },    // attack
        { "108285963", 1.0f },    // ratio: ALL
        { "108124", 0.5f },       // mix
        { "724532998", 0.0f },    // active off
    };
    for (auto [id, normalised] : changes)
        host::parameterWithId (*first, id)->setValueNotifyingHost (normalised);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto [id, normalised] : changes)
        EXPECT_NEAR (host::parameterWithId (*second, id)->getValue(), normalised, 1e-3) << id;
    EXPECT_EQ (host::parameterWithId (*second, "108285963")->getCurrentValueAsText(), "ALL");
}

TEST (HostScan, AcceptsMonoAndStereoButNotMixedLayouts)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->setBusesLayout (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (HostScan, MonoInstanceProcessesAudio)
{
    auto instance = host::load (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (instance->setBusesLayout (mono));

    instance->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * float (block * 256 + i)));
        instance->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
    instance->releaseResources();
}
