// What the strictest hosts and validators do to a plug-in, through the built
// bundle: several threads at once, every sample rate and block size, fast
// automation. Every output sample must be finite and bounded, and nothing may
// crash, hang or race (the sanitizer builds run these too).
#include "host/HostFixture.h"
#include "support/TestPaths.h"
#include "host/HostStateSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // However the parameters are set (+24 dB of output without trim, the
    // shaper's largest swing, the dry signal mixed in), a full-scale input
    // never comes out louder than this.
    constexpr float outputBound = 200.0f;

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 1.0f)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    // The first bad sample, or -1.
    int firstBadSample (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (const auto x = buffer.getSample (c, i); ! std::isfinite (x) || std::abs (x) > outputBound)
                    return i;
        return -1;
    }

    void setRandomParameters (juce::AudioPluginInstance& instance, juce::Random& random, int count)
    {
        auto& parameters = instance.getParameters();
        for (int i = 0; i < count; ++i)
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            if (parameter != instance.getBypassParameter())
                parameter->setValueNotifyingHost (random.nextFloat());
        }
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // The threads a test runs beside the message thread. However the test
    // ends, an ASSERT's early return included, they are told to stop and
    // joined before it goes on: a thread left running would end the whole
    // program. One of them may be waiting for the message thread's lock
    // (a save, as hosts make it), so the messages keep moving until every
    // thread has seen the stop.
    class BackgroundThreads
    {
    public:
        ~BackgroundThreads()
        {
            stop = true;
            while (running.load() > 0)
                pumpMessages (10);
            for (auto& thread : threads)
                thread.join();
        }

        // Runs body on a thread of its own, again and again until the stop.
        template <typename Body>
        void loop (Body body)
        {
            ++running;
            threads.emplace_back ([this, body]() mutable {
                while (! stop)
                    body();
                --running;
            });
        }

    private:
        std::atomic<bool> stop { false };
        std::atomic<int> running { 0 };
        std::vector<std::thread> threads;
    };

    // The first bad sample any block had, as the audio thread found it.
    struct FirstBadSample
    {
        void record (int block, int sample)
        {
            int none = -1;
            if (firstBlock.compare_exchange_strong (none, block))
                index = sample;
        }

        std::atomic<int> firstBlock { -1 };
        std::atomic<int> index { -1 };
    };
}

// Audio on one thread, automation from three more, saving on another, and the
// message thread restoring states and opening and closing the editor, all at
// once for a few seconds.
TEST (HostTorture, ProcessingStateParametersAndEditorAtOnce)
{
    auto instance = host::load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    juce::MemoryBlock pluginBlock;
    juce::File (testpaths::stateFixtures).getChildFile ("1.0.0-meter-mode-output.state").loadFileAsData (pluginBlock);
    const juce::MemoryBlock states[] = { hoststate::withWrapperTrailer (pluginBlock, false), hoststate::componentState (*instance) };

    std::atomic<int> blocks { 0 }, saves { 0 };
    FirstBadSample bad;

    {
        // Declared ahead of the threads that use them, so they outlive them.
        juce::Random audioRandom (1);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<juce::Random> automationRandom { juce::Random (100), juce::Random (101), juce::Random (102) };
        BackgroundThreads background;

        background.loop ([&] {
            fillNoise (buffer, audioRandom);
            instance->processBlock (buffer, midi);
            if (const auto sample = firstBadSample (buffer); sample >= 0)
                bad.record (blocks, sample);
            ++blocks;
        });

        for (auto& random : automationRandom)
            background.loop ([&instance, generator = &random] {
                setRandomParameters (*instance, *generator, 4);
                std::this_thread::yield();
            });

        // A host saving its project in the background. The framework's hosting
        // takes the message thread's lock for it, as hosts must call it there.
        background.loop ([&] {
            juce::MemoryBlock saved;
            instance->getStateInformation (saved);
            if (saved.getSize() > 0)
                ++saves;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        });

        for (int round = 0; round < 12; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
            ASSERT_NE (editor, nullptr) << "round " << round;
            pumpMessages (40);
            hoststate::setComponentState (*instance, states[round % 2]);
            pumpMessages (40);
            editor.reset();
            hoststate::setComponentState (*instance, states[(round + 1) % 2]);
            pumpMessages (20);
        }
    }

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (bad.firstBlock.load(), -1) << "block " << bad.firstBlock.load() << ", sample " << bad.index.load();

    juce::String whyNot;
    EXPECT_TRUE (hoststate::allParametersFiniteAndInRange (*instance, whyNot)) << whyNot;
    instance->releaseResources();
}

// Hosts change rate and block size between runs, prepare again without
// releasing, and send blocks shorter than they announced.
TEST (HostTorture, EveryRateAndBlockSize)
{
    auto instance = host::load (44100.0, 512);
    ASSERT_NE (instance, nullptr);

    struct Run
    {
        double rate;
        int announced;
        bool releaseFirst;
        std::vector<int> blocks;
    };
    const Run runs[] = {
        // clang-format off
        { 22050.0, 1, true, { 1, 1, 1, 1 } },
        { 44100.0, 7, false, { 7, 3, 1, 7 } },
        { 48000.0, 32, false, { 32, 31, 17, 1 } },
        { 88200.0, 4096, true, { 4096, 1000, 4095 } },
        { 96000.0, 512, false, { 512, 511, 2, 512 } },
        { 176400.0, 64, false, { 64, 13, 64 } },
        { 192000.0, 4096, false, { 4096, 1, 4096 } },
        { 22050.0, 4096, false, { 17, 4096 } },
        { 192000.0, 1, true, { 1, 1 } },
        // clang-format on
    };

    juce::Random random (7);
    juce::MidiBuffer midi;

    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String (run.rate) + " Hz, " + juce::String (run.announced) + " samples");

        if (run.releaseFirst)
            instance->releaseResources();
        instance->prepareToPlay (run.rate, run.announced);
        EXPECT_EQ (instance->getLatencySamples(), 49);

        // Loud enough to compress hard, then near-silence.
        for (int repeat = 0; repeat < 4; ++repeat)
            for (auto length : run.blocks)
            {
                juce::AudioBuffer<float> buffer (2, length);
                fillNoise (buffer, random, repeat < 2 ? 1.0f : 1.0e-6f);
                instance->processBlock (buffer, midi);
                ASSERT_EQ (firstBadSample (buffer), -1) << "block of " << length;
            }
    }

    instance->releaseResources();
}

// Automation as a fast host sends it: new values for random parameters
// before every sub-block of 32 samples or less, for four seconds of audio.
TEST (HostTorture, RandomAutomationInSmallSubBlocks)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        auto instance = host::load (rate, 32);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 32);

        juce::Random random (42);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (4 * rate);)
        {
            setRandomParameters (*instance, random, 1 + random.nextInt (3));

            const auto length = 1 + random.nextInt (32);
            juce::AudioBuffer<float> buffer (2, length);
            fillNoise (buffer, random, random.nextBool() ? 1.0f : 0.05f);
            instance->processBlock (buffer, midi);
            ASSERT_EQ (firstBadSample (buffer), -1) << rate << " Hz, at sample " << done;
            done += length;
        }

        instance->releaseResources();
    }
}
