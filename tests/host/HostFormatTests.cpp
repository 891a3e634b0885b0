// The built plug-in as hosts load it, through JUCE's hosting, in both of the
// formats it ships as: every check below runs once for the VST3 module and
// once for the LV2 bundle.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace
{
    struct FormatCase
    {
        host::Format format;
        const char* formatName;  // as hosts list it, and the test's name
        const char* category;    // as the scan lists it
        const char* version;     // as the scan lists it
        const char* parameters;  // the plug-in's own, in the host's order
        const char* inputText;   // the text a host shows for INPUT's default
        bool offersMono;         // a mono arrangement besides stereo
    };

    // The LV2 rows differ where JUCE's LV2 hosting differs, not the plug-in:
    // it lists parameters by URI and leaves the version out (the lilv host
    // checks it). Value texts are the plug-in's own in both: LV2 has no way
    // to ask a plug-in for them, so the plug-in offers them through an
    // extension patched into JUCE (tools/patches/juce/lv2-parameter-texts.patch).
    const FormatCase formats[] = {
        { host::Format::vst3, "VST3", "Fx|Dynamics", "1.0.0",
          "Input|Output|Attack|Release|Ratio|Mix|Auto Trim|In", "28.0 dB", true },
        { host::Format::lv2, "LV2", "Compressor Plugin", "",
          "In|Attack|Input|Mix|Output|Ratio|Release|Auto Trim", "28.0 dB", false },
    };

    // One silent block, as a host runs the plug-in while it plays: an LV2
    // plug-in takes parameter changes and reports its latency only then.
    void runOnce (juce::AudioPluginInstance& instance, double sampleRate = 48000.0, int blockSize = 512)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    void PrintTo (const FormatCase& c, std::ostream* os)
    {
        *os << c.formatName;
    }

    class HostFormat : public ::testing::TestWithParam<FormatCase>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
        {
            return host::load (sampleRate, blockSize, GetParam().format);
        }
    };

    // The plug-in's own parameters in the host's order, the bypass left out.
    std::string parameterNames (juce::AudioPluginInstance& instance)
    {
        juce::StringArray names;
        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter())
                names.add (p->getName (100));
        return names.joinIntoString ("|").toStdString();
    }

    // Runs an impulse at sample 100 through the instance and returns where
    // the largest output sample landed.
    int impulseArrival (juce::AudioPluginInstance& instance, int blockSize, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int arrival = -1;
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (b * blockSize + i == 100)
                        buffer.setSample (c, i, 0.5f);
            instance.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (buffer.getSample (0, i)) > largest)
                {
                    largest = std::abs (buffer.getSample (0, i));
                    arrival = b * blockSize + i;
                }
        }
        return arrival;
    }
}

INSTANTIATE_TEST_SUITE_P (, HostFormat, ::testing::ValuesIn (formats),
                          [] (const ::testing::TestParamInfo<FormatCase>& paramInfo) { return std::string (paramInfo.param.formatName); });

TEST_P (HostFormat, ScanListsOneDynamicsEffectByZevo)
{
    auto found = host::scan (GetParam().format);
    ASSERT_EQ (found.size(), 1) << "bundle: " << host::bundle (GetParam().format).getFullPathName();

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "ZEVO DORO UMBRA");
    EXPECT_EQ (d.manufacturerName, "ZEVO");
    EXPECT_EQ (d.version, GetParam().version);
    EXPECT_EQ (d.category, GetParam().category);
    EXPECT_EQ (d.pluginFormatName, GetParam().formatName);
    EXPECT_FALSE (d.isInstrument);
}

TEST_P (HostFormat, ShowsTheEightParametersWithTheirChoicesAndAHostBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (parameterNames (*instance), GetParam().parameters);
    EXPECT_EQ (host::parameterNamed (*instance, "Input")->getCurrentValueAsText(), GetParam().inputText);

    // Choices and switches show the plug-in's own texts.
    EXPECT_EQ (host::parameterNamed (*instance, "Ratio")->getCurrentValueAsText(), "4");
    EXPECT_EQ (host::parameterNamed (*instance, "Ratio")->getText (1.0f, 100), "ALL");
    EXPECT_EQ (host::parameterNamed (*instance, "In")->getCurrentValueAsText(), "On");
    EXPECT_EQ (host::parameterNamed (*instance, "Auto Trim")->getText (0.0f, 100), "Off");

    // The host's own bypass comes on top, off to start with.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (instance->getParameters().size(), 9);
}

TEST_P (HostFormat, StateSavedByTheHostRestoresIntoASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const std::pair<const char*, float> changes[] = {
        // clang-format off
        { "Input", 0.75f },
        { "Attack", 0.2f },
        { "Ratio", 1.0f },   // ALL
        { "Mix", 0.5f },
        { "In", 0.0f },      // the power switch off
        // clang-format on
    };
    for (auto [name, normalised] : changes)
        host::parameterNamed (*first, name)->setValueNotifyingHost (normalised);
    runOnce (*first);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    runOnce (*second);  // an LV2 plug-in tells its host the restored values as it runs

    for (auto [name, normalised] : changes)
        EXPECT_NEAR (host::parameterNamed (*second, name)->getValue(), normalised, 1e-3) << name;
    EXPECT_EQ (host::parameterNamed (*second, "Ratio")->getCurrentValueAsText(), "ALL");
}

TEST_P (HostFormat, ReportsTheSameLatencyAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto instance = load (rate, 256);
        ASSERT_NE (instance, nullptr);
        runOnce (*instance, rate, 256);
        EXPECT_EQ (instance->getLatencySamples(), 49) << rate;
        instance->releaseResources();
    }
}

TEST_P (HostFormat, AcceptsStereoAndMonoOnlyWhereOffered)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        // clang-format off
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), GetParam().offersMono },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        // clang-format on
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

TEST_P (HostFormat, ProcessesAudioInEveryLayoutItOffers)
{
    for (const int channels : { 2, 1 })
    {
        if (channels == 1 && ! GetParam().offersMono)
            continue;
        SCOPED_TRACE (channels);
        auto instance = load (44100.0, 256);
        ASSERT_NE (instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        float largest = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * float (block * 256 + i)));
            instance->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << ", channel " << c << ", sample " << i;
                    largest = std::max (largest, std::abs (buffer.getSample (c, i)));
                }
        }
        EXPECT_GT (largest, 0.01f);
        instance->releaseResources();
    }
}

TEST_P (HostFormat, BypassIsDelayedByTheReportedLatency)
{
    auto instance = load (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    runOnce (*instance, 48000.0, 64);
    EXPECT_EQ (instance->getLatencySamples(), 49);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    // Switching bypass fades over 50 ms; let that pass in silence.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int done = 0; done < 2400; done += 64)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }

    // Bypass: the host hears the input unchanged, 49 samples late, so its
    // latency compensation keeps the track in place.
    std::vector<float> heard;
    for (int b = 0; b < 8; ++b)
    {
        buffer.clear();
        if (b == 1)
            buffer.setSample (0, 36, 0.5f), buffer.setSample (1, 36, -0.25f);  // sample 100
        instance->processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
        {
            heard.push_back (buffer.getSample (0, i));
            ASSERT_EQ (buffer.getSample (1, i), b * 64 + i == 149 ? -0.25f : 0.0f) << "sample " << b * 64 + i;
        }
    }
    for (int i = 0; i < (int) heard.size(); ++i)
        ASSERT_EQ (heard[(size_t) i], i == 149 ? 0.5f : 0.0f) << "sample " << i;

    // Processed, the compressor's impulse response peaks near the same place.
    bypass->setValueNotifyingHost (0.0f);
    const auto processedArrival = impulseArrival (*instance, 64, 16);
    EXPECT_NEAR (processedArrival, 149, 2);
    instance->releaseResources();
}

TEST_P (HostFormat, ShowsItsEditorAtTheFixedSize)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 420);
    EXPECT_FALSE (editor->isResizable());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
