#pragma once

// Loudness as deliveries are judged by it (EBU R128, ITU-R BS.1770-4):
// integrated loudness, loudness range and true peak, measured by Debian's
// libebur128 as the audio streams past, so no second pass over the file is
// needed. Its histogram mode keeps the memory the same at any length (each
// 400 ms block's loudness is kept to 0.1 LU, well inside what the figures
// are read to).
//
// The loudness range (EBU Tech 3342) is taken from the short-term loudness
// libebur128 gives every 100 ms, kept in a histogram of hundredths of an LU:
// the library's own range samples it once a second, which on programme that
// swells slowly can land on the same few points of every swell.
#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <memory>
#include <optional>
#include <vector>

namespace render
{
    struct Loudness
    {
        // None where a figure is undefined: nothing above the gate (silence).
        std::optional<double> integratedLufs;
        std::optional<double> rangeLu;
        std::optional<double> truePeakDbtp;
        // The loudest 400 ms and 3 s, which a version 2 bext keeps too.
        std::optional<double> maxMomentaryLufs;
        std::optional<double> maxShortTermLufs;
    };

    class LoudnessMeter
    {
    public:
        // Throws std::runtime_error when libebur128 cannot measure audio of
        // these channels at this rate.
        LoudnessMeter (int channels, double sampleRate);
        ~LoudnessMeter();
        LoudnessMeter (const LoudnessMeter&) = delete;
        LoudnessMeter& operator= (const LoudnessMeter&) = delete;

        void add (const juce::AudioBuffer<float>& audio, int start, int count);
        Loudness result() const;

    private:
        void addInterleaved (int start, int count);

        struct Deleter
        {
            void operator() (ebur128_state* state) const;
        };
        std::unique_ptr<ebur128_state, Deleter> state;
        int channels;
        int samplesPer100ms;
        int untilNextReading;  // samples to the next 100 ms step
        juce::int64 measured = 0;
        double maxMomentary = -HUGE_VAL, maxShortTerm = -HUGE_VAL;
        std::vector<juce::uint32> shortTermHistogram;  // from -70 LUFS up, in hundredths of an LU
        std::vector<float> interleaved;
        const juce::AudioBuffer<float>* source = nullptr;
        int sourceStart = 0;
    };
}
