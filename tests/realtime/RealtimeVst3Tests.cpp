// The audio thread's promise through the framework's VST3 layer: the built
// module, loaded and prepared by JUCE's VST3 hosting as a DAW prepares it,
// is called on its IAudioProcessor::process as a host's audio thread calls
// it, with counting armed around that call only (realtime/Counting.h). Blocks
// of the announced size allocate nothing, and neither do blocks longer than
// announced, which the layer processes in pieces of the announced size.
//
// The layer takes its processor's callback lock, uncontended, for each piece
// it processes; that lock is the framework's own design, so locks are not
// counted here (the plug-in's own processing is proven lock-free by
// realtime/RealtimeSafetyTests.cpp).
#include "realtime/Counting.h"
#include "support/TestPaths.h"

#include "PluginBundles.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    namespace Vst = Steinberg::Vst;

    // Host-side buffers for one stereo bus in and one out, made before
    // anything is counted.
    struct HostBuffers
    {
        explicit HostBuffers (int longest)
        {
            juce::Random random (26);
            for (int c = 0; c < 2; ++c)
            {
                input[c].resize ((size_t) longest);
                output[c].assign ((size_t) longest, 0.0f);
                for (auto& x : input[c])
                    x = random.nextFloat() * 2.0f - 1.0f;
                inputPointers[c] = input[c].data();
                outputPointers[c] = output[c].data();
            }
            inBus.numChannels = 2;
            inBus.channelBuffers32 = inputPointers;
            outBus.numChannels = 2;
            outBus.channelBuffers32 = outputPointers;

            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
        }

        std::vector<float> input[2], output[2];
        float* inputPointers[2] {};
        float* outputPointers[2] {};
        Vst::AudioBusBuffers inBus {}, outBus {};
        Vst::ProcessData data {};
    };

    // The module's component behind JUCE's hosted instance.
    Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
    {
        struct Finder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } finder;
        instance.getExtensions (finder);
        return finder.component;
    }
}

TEST (RealtimeVst3, ProcessAllocatesNothingInAnnouncedOrLongerBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int announced = 512;

    juce::String error;
    auto instance = hosting::loadBundle (juce::File (testpaths::vst3Bundle), rate, announced, error);
    ASSERT_NE (instance, nullptr) << error;

    auto* component = componentOf (*instance);
    ASSERT_NE (component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), Steinberg::kResultOk);

    // Without this the test below could pass because the counters do not see
    // into the module: preparing it allocates its buffers there.
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, announced * 2, rate };
        realtimecount::allocations = 0;
        {
            realtimecount::Armed scope;
            processor->setupProcessing (setup);
        }
        EXPECT_GT (realtimecount::allocations.load(), 0);
    }

    instance->prepareToPlay (rate, announced);

    HostBuffers buffers (8192);

    for (const int samples : { announced, 100, 1, 2 * announced, 8192 })
    {
        SCOPED_TRACE (juce::String (samples) + " samples after announcing " + juce::String (announced));
        buffers.data.numSamples = samples;
        processor->process (buffers.data);  // outside the count: anything done once

        realtimecount::allocations = 0;
        {
            realtimecount::Armed scope;
            for (int i = 0; i < 3; ++i)
                processor->process (buffers.data);
        }
        EXPECT_EQ (realtimecount::allocations.load(), 0);
    }

    processor->release();
    instance->releaseResources();
}
