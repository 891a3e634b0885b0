#include "measuring/Loudness.h"

#include <ebur128.h>

#include <cmath>

namespace render
{
    namespace
    {
        std::optional<double> defined (double value)
        {
            return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
        }

        constexpr int mode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
    }

    void LoudnessMeter::Deleter::operator() (ebur128_state* meter) const
    {
        ebur128_destroy (&meter);
    }

    LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate)
        : state (ebur128_init ((unsigned) channelCount, (unsigned long) std::lround (sampleRate), mode)),
          channels (channelCount),
          samplesPer100ms (juce::jmax (1, (int) std::lround (sampleRate / 10.0))),
          untilNextReading (samplesPer100ms)
    {
        if (state == nullptr)
            throw std::runtime_error ("the loudness meter cannot measure " + std::to_string (channelCount) + " channels at "
                                      + std::to_string (std::lround (sampleRate)) + " Hz");
    }

    LoudnessMeter::~LoudnessMeter() = default;

    void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        // In steps that end on the 100 ms grid, where the loudest momentary
        // and short-term loudness are read.
        source = &audio;
        sourceStart = start;
        for (int done = 0; done < count;)
        {
            const auto n = juce::jmin (count - done, untilNextReading);
            addInterleaved (done, n);
            done += n;
            measured += n;
            untilNextReading -= n;
            if (untilNextReading == 0)
            {
                untilNextReading = samplesPer100ms;
                double momentary = -HUGE_VAL, shortTerm = -HUGE_VAL;
                if (measured >= 4 * (juce::int64) samplesPer100ms && ebur128_loudness_momentary (state.get(), &momentary) == EBUR128_SUCCESS)
                    maxMomentary = juce::jmax (maxMomentary, momentary);
                if (measured >= 30 * (juce::int64) samplesPer100ms && ebur128_loudness_shortterm (state.get(), &shortTerm) == EBUR128_SUCCESS)
                    maxShortTerm = juce::jmax (maxShortTerm, shortTerm);
            }
        }
        source = nullptr;
    }

    void LoudnessMeter::addInterleaved (int start, int count)
    {
        interleaved.resize ((size_t) (count * channels));
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = source->getReadPointer (c, sourceStart + start);
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + c)] = samples[i];
        }
        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) count);
    }

    Loudness LoudnessMeter::result() const
    {
        Loudness loudness;
        double integrated = -HUGE_VAL, range = 0.0;
        if (ebur128_loudness_global (state.get(), &integrated) == EBUR128_SUCCESS)
            loudness.integratedLufs = defined (integrated);
        // A range of nothing above the gate is no range.
        if (loudness.integratedLufs.has_value() && ebur128_loudness_range (state.get(), &range) == EBUR128_SUCCESS)
            loudness.rangeLu = defined (range);

        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double channelPeak = 0.0;
            if (ebur128_true_peak (state.get(), (unsigned) c, &channelPeak) == EBUR128_SUCCESS && std::isfinite (channelPeak))
                peak = juce::jmax (peak, channelPeak);
        }
        if (peak > 0.0)
            loudness.truePeakDbtp = 20.0 * std::log10 (peak);
        loudness.maxMomentaryLufs = defined (maxMomentary);
        loudness.maxShortTermLufs = defined (maxShortTerm);
        return loudness;
    }
}
