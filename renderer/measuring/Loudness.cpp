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

        constexpr int mode = EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;

        // The short-term loudness histogram: -70 LUFS (the absolute gate)
        // to +30, in hundredths.
        constexpr double histogramFloor = -70.0, histogramStep = 0.01;
        constexpr size_t histogramBins = 10001;

        double loudnessOfBin (size_t bin)
        {
            return histogramFloor + (double) bin * histogramStep;
        }

        // EBU Tech 3342: of the short-term values above the absolute gate,
        // those less than 20 LU below their mean power; from the 10th to the
        // 95th percentile of them.
        std::optional<double> rangeOf (const std::vector<juce::uint32>& histogram)
        {
            double power = 0.0;
            juce::uint64 count = 0;
            for (size_t bin = 0; bin < histogram.size(); ++bin)
            {
                power += (double) histogram[bin] * std::pow (10.0, loudnessOfBin (bin) / 10.0);
                count += histogram[bin];
            }
            if (count == 0)
                return std::nullopt;
            const auto gate = 10.0 * std::log10 (power / (double) count) - 20.0;
            const auto firstBin = (size_t) juce::jlimit (0.0, (double) histogram.size(), std::ceil ((gate - histogramFloor) / histogramStep - 1.0e-9));
            juce::uint64 gated = 0;
            for (auto bin = firstBin; bin < histogram.size(); ++bin)
                gated += histogram[bin];
            if (gated == 0)
                return std::nullopt;
            const auto percentile = [&] (double fraction) {
                const auto wanted = (juce::uint64) ((double) (gated - 1) * fraction + 0.5);
                juce::uint64 seen = 0;
                for (auto bin = firstBin; bin < histogram.size(); ++bin)
                {
                    seen += histogram[bin];
                    if (seen > wanted)
                        return loudnessOfBin (bin);
                }
                return loudnessOfBin (histogram.size() - 1);
            };
            return percentile (0.95) - percentile (0.10);
        }
    }

    void LoudnessMeter::Deleter::operator() (ebur128_state* meter) const
    {
        ebur128_destroy (&meter);
    }

    LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate)
        : state (ebur128_init ((unsigned) channelCount, (unsigned long) std::lround (sampleRate), mode)),
          channels (channelCount),
          samplesPer100ms (juce::jmax (1, (int) std::lround (sampleRate / 10.0))),
          untilNextReading (samplesPer100ms),
          shortTermHistogram (histogramBins, 0)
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
                if (measured >= 30 * (juce::int64) samplesPer100ms && ebur128_loudness_shortterm (state.get(), &shortTerm) == EBUR128_SUCCESS
                    && std::isfinite (shortTerm))
                {
                    maxShortTerm = juce::jmax (maxShortTerm, shortTerm);
                    if (shortTerm >= histogramFloor)
                        ++shortTermHistogram[juce::jmin (histogramBins - 1, (size_t) std::lround ((shortTerm - histogramFloor) / histogramStep))];
                }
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
        double integrated = -HUGE_VAL;
        if (ebur128_loudness_global (state.get(), &integrated) == EBUR128_SUCCESS)
            loudness.integratedLufs = defined (integrated);
        // A range of nothing above the gate is no range; audio shorter than
        // one 3 s window has one of 0 LU, as ffmpeg's meter says too.
        if (loudness.integratedLufs.has_value())
            loudness.rangeLu = rangeOf (shortTermHistogram).value_or (0.0);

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
