#include "Levels.h"

#include <cmath>
#include <limits>

namespace render
{
    namespace
    {
        float toDb (double gain)
        {
            return gain > 0.0 ? juce::jmax (silenceDb, (float) (20.0 * std::log10 (gain))) : silenceDb;
        }

        double meanSquare (const juce::AudioBuffer<float>& audio, int start, int end)
        {
            start = juce::jmax (0, start);
            end = juce::jmin (audio.getNumSamples(), end);
            if (end <= start || audio.getNumChannels() == 0)
                return 0.0;
            double sum = 0.0;
            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const auto* samples = audio.getReadPointer (c);
                for (int i = start; i < end; ++i)
                    sum += (double) samples[i] * samples[i];
            }
            return sum / ((double) (end - start) * audio.getNumChannels());
        }
    }

    Level measureLevel (const juce::AudioBuffer<float>& audio)
    {
        Level level;
        level.peakDb = toDb (audio.getMagnitude (0, audio.getNumSamples()));
        level.rmsDb = toDb (std::sqrt (meanSquare (audio, 0, audio.getNumSamples())));
        return level;
    }

    LevelDifference measureLevelDifference (const juce::AudioBuffer<float>& input,
                                            const juce::AudioBuffer<float>& output,
                                            double sampleRate)
    {
        LevelDifference result;
        const auto hop = juce::jmax (1, (int) std::lround (LevelDifference::hopSeconds * sampleRate));
        const auto halfWindow = juce::jmax (1, (int) std::lround (LevelDifference::windowSeconds * sampleRate / 2.0));
        const auto frames = input.getNumSamples() / hop + 1;

        for (int frame = 0; frame < frames; ++frame)
        {
            const auto centre = frame * hop;
            const auto in = toDb (std::sqrt (meanSquare (input, centre - halfWindow, centre + halfWindow)));
            const auto out = toDb (std::sqrt (meanSquare (output, centre - halfWindow, centre + halfWindow)));
            result.inputDb.push_back (in);
            result.outputDb.push_back (out);

            if (in < LevelDifference::signalFloorDb)
            {
                result.differenceDb.push_back (std::numeric_limits<float>::quiet_NaN());
                continue;
            }
            const auto difference = out - in;
            result.differenceDb.push_back (difference);
            if (! result.any || std::abs (difference) > std::abs (result.largestDb))
            {
                result.largestDb = difference;
                result.largestAtSeconds = centre / sampleRate;
                result.any = true;
            }
        }
        return result;
    }
}
