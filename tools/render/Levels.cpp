/*
 * Measures audio in decibels, as one overall level and as a short-term curve, and compares two
 * such curves. LevelMeter and ShortTermLevels are fed stretch by stretch through add(), and the
 * stretches must follow one another without gaps. ShortTermLevels turns samples into levels as
 * soon as a window is complete and then lets old samples go, so memory does not grow with the
 * length of the audio. compareLevels pairs the curves of input and output by index, so both must
 * come from the same sample rate.
 */
#include "Levels.h"

#include <cmath>
#include <limits>

namespace render
{
    namespace
    {
        float toDb (double gain)
        {
            // Zero has no logarithm, so it maps to the floor, as does anything under a gain of
            // 0.000001. A gain of 0.5 gives about -6 dB.
            return gain > 0.0 ? juce::jmax (silenceDb, (float) (20.0 * std::log10 (gain))) : silenceDb;
        }

        juce::int64 hopFor (double sampleRate)
        {
            // 441 samples at 44.1 kHz, 480 at 48 kHz. The minimum of 1 keeps the division by hop
            // valid at very low rates.
            return juce::jmax ((juce::int64) 1, (juce::int64) std::llround (ShortTermLevels::hopSeconds * sampleRate));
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
            // The mean runs over channels too, so a signal on one side of a stereo pair, with
            // silence on the other, reads about 3 dB lower than on both.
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
        levels.reserve ((size_t) windows);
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

    void ShortTermLevels::measureReadyWindows()
    {
        // Window w covers [w hop - halfWindow, w hop + halfWindow), clipped
        // to the audio; it is measured once its last sample is in.
        while ((juce::int64) levels.size() < windows)
        {
            // The number of levels so far is also the index of the next window. At 48 kHz, with
            // blocks of 512 and long enough audio, window 0 needs 1200 samples and is measured
            // after the third block, at 1536.
            const auto centre = (juce::int64) levels.size() * hop;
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
            levels.push_back (toDb (std::sqrt (meanSquare)));
        }

        // Samples before the next window's start are not needed again; they
        // are dropped in batches, so each is moved only a few times.
        const auto nextFrom = juce::jmax ((juce::int64) 0, (juce::int64) levels.size() * hop - halfWindow);
        // Capped at what has arrived, so the erase stays inside the kept samples. It waits until
        // at least half of them are stale, so no more are moved than dropped.
        const auto unneeded = juce::jmin (nextFrom, received) - keptFrom;
        if (! kept.empty() && unneeded > 0 && unneeded * 2 >= (juce::int64) kept[0].size())
        {
            for (auto& samples : kept)
                samples.erase (samples.begin(), samples.begin() + (std::ptrdiff_t) unneeded);
            keptFrom += unneeded;
        }
    }

    LevelDifference compareLevels (const std::vector<float>& inputDb, const std::vector<float>& outputDb, double sampleRate)
    {
        LevelDifference result;
        const auto hop = hopFor (sampleRate);
        for (size_t frame = 0; frame < inputDb.size() && frame < outputDb.size(); ++frame)
        {
            const auto in = inputDb[frame];
            if (in < LevelDifference::signalFloorDb)
            {
                // NaN holds the place of a silent window, so that the index still gives the time.
                result.differenceDb.push_back (std::numeric_limits<float>::quiet_NaN());
                continue;
            }
            const auto difference = outputDb[frame] - in;
            result.differenceDb.push_back (difference);
            if (! result.any || std::abs (difference) > std::abs (result.largestDb))
            {
                // The first window with signal is taken whatever its value, and a tie keeps the
                // earlier one. After -6 dB, a later +5 dB does not replace it.
                result.largestDb = difference;
                // Uses the rounded hop, not hopSeconds: at 22.05 kHz the hop is 221 samples, so
                // frame 100 lies at 1.0023 s.
                result.largestAtSeconds = (double) ((juce::int64) frame * hop) / sampleRate;
                result.any = true;
            }
        }
        return result;
    }
}
