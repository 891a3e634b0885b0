#pragma once

// Level measurements shared by the summary and the picture, gathered as the
// audio streams past, a stretch at a time, in the order of the samples.
#include <juce_audio_basics/juce_audio_basics.h>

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
    // centred every 10 ms. Keeps only the samples the windows still need.
    class ShortTermLevels
    {
    public:
        static constexpr double windowSeconds = 0.05;
        static constexpr double hopSeconds = 0.01;

        ShortTermLevels (int channels, double sampleRate, juce::int64 length);
        void add (const juce::AudioBuffer<float>& audio, int start, int count);

        // The level of every window, in dBFS, once all samples are in.
        const std::vector<float>& levelsDb() const noexcept { return levels; }

    private:
        void measureReadyWindows();

        juce::int64 length, hop, halfWindow, windows;
        std::vector<std::vector<float>> kept;  // per channel, from keptFrom on
        juce::int64 keptFrom = 0, received = 0;
        std::vector<float> levels;
    };

    // Where the input carries signal, how many dB the plug-in took away
    // (negative) or added, from the short-term levels of input and output.
    // A gain-reduction estimate seen from outside the plug-in.
    struct LevelDifference
    {
        static constexpr double hopSeconds = ShortTermLevels::hopSeconds;
        static constexpr float signalFloorDb = -60.0f;  // quieter input counts as silence

        std::vector<float> differenceDb;  // NaN where the input is below the floor
        bool any = false;                 // some window had signal
        float largestDb = 0.0f;           // the difference furthest from 0 dB
        double largestAtSeconds = 0.0;
    };

    LevelDifference compareLevels (const std::vector<float>& inputDb, const std::vector<float>& outputDb, double sampleRate);
}
