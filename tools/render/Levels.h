#pragma once

// Level measurements shared by the summary and the picture.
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

    Level measureLevel (const juce::AudioBuffer<float>& audio);

    // Short-term RMS of input and output (all channels together) on a regular
    // grid, and their difference: where the input carries signal, how many dB
    // the plug-in took away (negative) or added. A gain-reduction estimate
    // seen from outside the plug-in.
    struct LevelDifference
    {
        static constexpr double windowSeconds = 0.05;
        static constexpr double hopSeconds = 0.01;
        static constexpr float signalFloorDb = -60.0f;  // quieter input counts as silence

        std::vector<float> inputDb, outputDb;
        std::vector<float> differenceDb;  // NaN where the input is below the floor
        bool any = false;                 // some frame had signal
        float largestDb = 0.0f;           // the difference furthest from 0 dB
        double largestAtSeconds = 0.0;
    };

    LevelDifference measureLevelDifference (const juce::AudioBuffer<float>& input,
                                            const juce::AudioBuffer<float>& output,
                                            double sampleRate);
}
