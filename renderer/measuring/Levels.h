#pragma once

// Level measurements shared by the summary and the picture, gathered as the
// audio streams past, a stretch at a time, in the order of the samples.
#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace render
{
    constexpr float silenceDb = -120.0f;

    struct Level
    {
        float peakDb = silenceDb;  // largest sample magnitude on any channel, dBFS
        float rmsDb = silenceDb;   // RMS over all channels and samples, dBFS
    };

    class LevelMeter
    {
    public:
        explicit LevelMeter (int channels);
        void add (const juce::AudioBuffer<float>& audio, int start, int count);
        Level level() const;

    private:
        float peak = 0.0f;
        std::vector<double> sumsOfSquares;  // one per channel
        juce::int64 samples = 0;
    };

    // Short-term RMS (all channels together) on a regular grid: 50 ms windows
    // centred every 10 ms. Keeps only the samples the windows still need, and
    // the levels not yet taken.
    class ShortTermLevels
    {
    public:
        static constexpr double windowSeconds = 0.05;
        static constexpr double hopSeconds = 0.01;

        ShortTermLevels (int channels, double sampleRate, juce::int64 length);
        void add (const juce::AudioBuffer<float>& audio, int start, int count);

        // The level of the oldest window measured and not yet taken, in dBFS.
        std::optional<float> take();

    private:
        void measureReadyWindows();

        juce::int64 length, hop, halfWindow, windows;
        std::vector<std::vector<float>> kept;  // per channel, from keptFrom on
        juce::int64 keptFrom = 0, received = 0, measured = 0;
        std::deque<float> ready;
    };

    // Where the input carries signal, how many dB the plug-in took away
    // (negative) or added, window by window: a gain-reduction estimate seen
    // from outside the plug-in.
    struct LevelDifference
    {
        static constexpr double hopSeconds = ShortTermLevels::hopSeconds;
        static constexpr float signalFloorDb = -60.0f;  // quieter input counts as silence

        bool any = false;        // some window had signal
        float largestDb = 0.0f;  // the difference furthest from 0 dB
        double largestAtSeconds = 0.0;
        float lowestDb = 0.0f;  // the range of the differences, 0 dB included
        float highestDb = 0.0f;
    };

    // Measures input and output as they stream past, and hands on each
    // window's difference (NaN where the input is below the floor) as soon as
    // both sides of it are in.
    class LevelDifferenceMeter
    {
    public:
        using WindowCallback = std::function<void (juce::int64 window, float differenceDb)>;

        LevelDifferenceMeter (int channels, double sampleRate, juce::int64 length, WindowCallback onWindow);
        void addInput (const juce::AudioBuffer<float>& audio, int start, int count);
        void addOutput (const juce::AudioBuffer<float>& audio, int start, int count);

        const LevelDifference& result() const noexcept { return difference; }

    private:
        void compareReadyWindows();

        ShortTermLevels input, output;
        std::deque<float> inputWaiting, outputWaiting;
        juce::int64 hop, compared = 0;
        double sampleRate;
        WindowCallback onWindow;
        LevelDifference difference;
    };
}
