#include "measuring/Levels.h"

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

        juce::int64 hopFor (double rate)
        {
            return juce::jmax ((juce::int64) 1, (juce::int64) std::llround (ShortTermLevels::hopSeconds * rate));
        }
    }

    LevelMeter::LevelMeter (int channels) : sumsOfSquares ((size_t) channels, 0.0) {}

    void LevelMeter::add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        if (count <= 0)
            return;
        peak = juce::jmax (peak, audio.getMagnitude (start, count));
        for (size_t c = 0; c < sumsOfSquares.size(); ++c)
        {
            const auto* x = audio.getReadPointer ((int) c, start);
            auto& sum = sumsOfSquares[c];
            for (int i = 0; i < count; ++i)
                sum += (double) x[i] * x[i];
        }
        samples += count;
    }

    Level LevelMeter::level() const
    {
        Level level;
        level.peakDb = toDb (peak);
        if (samples > 0 && ! sumsOfSquares.empty())
        {
            double sum = 0.0;
            for (auto channelSum : sumsOfSquares)
                sum += channelSum;
            level.rmsDb = toDb (std::sqrt (sum / ((double) samples * (double) sumsOfSquares.size())));
        }
        return level;
    }

    ShortTermLevels::ShortTermLevels (int channels, double sampleRate, juce::int64 totalLength)
        : length (totalLength),
          hop (hopFor (sampleRate)),
          halfWindow (juce::jmax ((juce::int64) 1, (juce::int64) std::llround (windowSeconds * sampleRate / 2.0))),
          windows (totalLength / hop + 1),
          kept ((size_t) channels)
    {
    }

    void ShortTermLevels::add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        for (size_t c = 0; c < kept.size(); ++c)
        {
            const auto* x = audio.getReadPointer ((int) c, start);
            kept[c].insert (kept[c].end(), x, x + count);
        }
        received += count;
        measureReadyWindows();
    }

    std::optional<float> ShortTermLevels::take()
    {
        if (ready.empty())
            return std::nullopt;
        const auto level = ready.front();
        ready.pop_front();
        return level;
    }

    void ShortTermLevels::measureReadyWindows()
    {
        // Window w covers [w hop - halfWindow, w hop + halfWindow), clipped
        // to the audio; it is measured once its last sample is in.
        for (; measured < windows; ++measured)
        {
            const auto centre = measured * hop;
            const auto from = juce::jmax ((juce::int64) 0, centre - halfWindow);
            const auto to = juce::jmin (length, centre + halfWindow);
            if (to > received)
                break;

            // Channel by channel, sample by sample, as one sum.
            double sum = 0.0;
            for (const auto& samples : kept)
                for (auto i = from; i < to; ++i)
                {
                    const auto x = samples[(size_t) (i - keptFrom)];
                    sum += (double) x * x;
                }
            const auto meanSquare = to > from && ! kept.empty() ? sum / ((double) (to - from) * (double) kept.size()) : 0.0;
            ready.push_back (toDb (std::sqrt (meanSquare)));
        }

        // Samples before the next window's start are not needed again; they
        // are dropped in batches, so each is moved only a few times.
        const auto nextFrom = juce::jmax ((juce::int64) 0, measured * hop - halfWindow);
        const auto unneeded = juce::jmin (nextFrom, received) - keptFrom;
        if (! kept.empty() && unneeded > 0 && unneeded * 2 >= (juce::int64) kept[0].size())
        {
            for (auto& samples : kept)
                samples.erase (samples.begin(), samples.begin() + (std::ptrdiff_t) unneeded);
            keptFrom += unneeded;
        }
    }

    LevelDifferenceMeter::LevelDifferenceMeter (int channels, double rate, juce::int64 length, WindowCallback callback)
        : input (channels, rate, length),
          output (channels, rate, length),
          hop (hopFor (rate)),
          sampleRate (rate),
          onWindow (std::move (callback))
    {
    }

    void LevelDifferenceMeter::addInput (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        input.add (audio, start, count);
        while (const auto level = input.take())
            inputWaiting.push_back (*level);
        compareReadyWindows();
    }

    void LevelDifferenceMeter::addOutput (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        output.add (audio, start, count);
        while (const auto level = output.take())
            outputWaiting.push_back (*level);
        compareReadyWindows();
    }

    void LevelDifferenceMeter::compareReadyWindows()
    {
        for (; ! inputWaiting.empty() && ! outputWaiting.empty(); ++compared)
        {
            const auto in = inputWaiting.front(), out = outputWaiting.front();
            inputWaiting.pop_front();
            outputWaiting.pop_front();

            auto differenceDb = std::numeric_limits<float>::quiet_NaN();
            if (in >= LevelDifference::signalFloorDb)
            {
                differenceDb = out - in;
                auto& d = difference;
                d.lowestDb = juce::jmin (d.lowestDb, differenceDb);
                d.highestDb = juce::jmax (d.highestDb, differenceDb);
                if (! d.any || std::abs (differenceDb) > std::abs (d.largestDb))
                {
                    d.largestDb = differenceDb;
                    d.largestAtSeconds = (double) (compared * hop) / sampleRate;
                    d.any = true;
                }
            }
            if (onWindow)
                onWindow (compared, differenceDb);
        }
    }
}
