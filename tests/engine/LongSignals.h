#pragma once

// Long test signals for comparisons over minutes: one loop of a material is
// made when a test starts and played over and over, so minutes of audio cost
// little memory and time, and every minute holds the same audio as the first
// (each loop's length divides a minute). A difference between the first and
// the last minute can then only come from the state the plug-in has built up
// on the way.
#include <cmath>
#include <cstdint>
#include <vector>

namespace longsignal
{
    enum class Material
    {
        programme,  // drums, bass and chords in loud, quiet and clipping bars
        sweeps,     // sine sweeps over the whole band at six levels
        bursts,     // tone and noise bursts of many lengths and levels, silence between
        silence     // a few loud seconds, then nearly a minute of nothing
    };

    constexpr double twoPi = 6.283185307179586;

    // White noise in [-1, 1) as a function of the sample index alone.
    inline double noiseAt (std::uint64_t n, std::uint64_t seed)
    {
        std::uint64_t z = n * 0x9e3779b97f4a7c15ull + seed * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double> (z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

    // A sine by rotation: two multiplications and additions a sample instead
    // of a library call, restarted with every note.
    class Oscillator
    {
    public:
        void start (double hz, double rate, double phase = 0.0)
        {
            c = std::cos (phase);
            s = std::sin (phase);
            stepC = std::cos (twoPi * hz / rate);
            stepS = std::sin (twoPi * hz / rate);
        }

        double next()
        {
            const double value = s;
            const double nextC = c * stepC - s * stepS;
            s = s * stepC + c * stepS;
            c = nextC;
            return value;
        }

    private:
        double c = 1.0, s = 0.0, stepC = 1.0, stepS = 0.0;
    };

    // One loop of a material, both channels.
    class Loop
    {
    public:
        Loop (Material material, double sampleRate) : rate (sampleRate)
        {
            const double seconds = material == Material::programme ? 20.0
                                   : material == Material::sweeps  ? 12.0
                                   : material == Material::bursts  ? 15.0
                                                                   : 60.0;
            length = static_cast<std::size_t> (seconds * rate);
            for (auto& channel : samples)
                channel.assign (length, 0.0f);

            switch (material)
            {
                case Material::programme:
                    makeProgramme (0, length);
                    break;
                case Material::sweeps:
                    makeSweeps();
                    break;
                case Material::bursts:
                    makeBursts();
                    break;
                case Material::silence:
                    makeProgramme (0, static_cast<std::size_t> (4.0 * rate));
                    break;
            }
        }

        // Sample n, counted from the start of the stream.
        float at (int channel, std::uint64_t n) const { return samples[channel][n % length]; }

    private:
        // Four beats to the bar at 96 beats per minute: a kick on every beat,
        // a snare on the off-beats, hats on the eighths, a bass line and a
        // three-note chord that change with the bar, and a level per bar:
        // loud, quiet, medium, above full scale, and a breakdown of chords.
        void makeProgramme (std::size_t from, std::size_t to)
        {
            const auto beatLength = static_cast<std::size_t> (0.625 * rate);
            static constexpr double roots[] = { 55.0, 73.42, 49.0, 65.41 };
            static constexpr double levels[] = { 1.0, 0.06, 0.3, 1.6, 0.5, 0.02, 0.9, 0.12 };

            Oscillator kick, snare, bass[4], chord[3], chordRight;
            double kickEnvelope = 0.0, snareEnvelope = 0.0, hatEnvelope = 0.0;
            const double kickDecay = std::exp (-1.0 / (0.25 * rate)), snareDecay = std::exp (-1.0 / (0.08 * rate));
            const double hatDecay = std::exp (-1.0 / (0.01 * rate));

            for (std::size_t n = from; n < to; ++n)
            {
                const auto beat = n / beatLength;
                const auto bar = beat / 4;
                const auto inBeat = n % beatLength;
                if (n % (4 * beatLength) == 0 || n == from)
                {
                    const double root = roots[bar % 4];
                    for (int h = 0; h < 4; ++h)
                        bass[h].start (root * (h + 1), rate);
                    chord[0].start (4.0 * root, rate);
                    chord[1].start (5.04 * root, rate);
                    chord[2].start (6.0 * root, rate);
                    chordRight.start (4.012 * root, rate, 1.0);
                }
                if (inBeat == 0)
                {
                    kick.start (55.0, rate);
                    kickEnvelope = 1.0;
                    if (beat % 2 == 1)
                    {
                        snare.start (180.0, rate);
                        snareEnvelope = 1.0;
                    }
                }
                if (inBeat % (beatLength / 2) == 0)
                    hatEnvelope = 0.15;

                double bassSum = 0.0;
                for (int h = 0; h < 4; ++h)
                    bassSum += bass[h].next() / (h + 1);
                const double chordSum = chord[0].next() + chord[1].next() + 0.8 * chord[2].next();
                const double chordWide = chordRight.next();
                const double kickValue = kickEnvelope * kick.next();
                const double snareTone = snare.next();
                kickEnvelope *= kickDecay;

                const double level = levels[bar % 8];
                for (int channel = 0; channel < 2; ++channel)
                {
                    double x;
                    if (bar % 8 == 5)
                    {
                        x = 0.3 * (channel == 0 ? chordSum : chordSum + 0.5 * chordWide);  // the breakdown
                    }
                    else
                    {
                        const double snareValue = snareEnvelope * (0.6 * noiseAt (n, 11 + channel) + 0.4 * snareTone);
                        const double hats = hatEnvelope * noiseAt (n, 23 + channel);
                        x = 0.5 * kickValue + 0.25 * snareValue + hats + 0.25 * bassSum + 0.08 * chordSum;
                        if (channel == 1)
                            x = 0.9 * x + 0.05 * chordWide;
                    }
                    samples[channel][n] = static_cast<float> (level * x);
                }
                snareEnvelope *= snareDecay;
                hatEnvelope *= hatDecay;
            }
        }

        // Two-second logarithmic sweeps from 20 Hz to 0.45 of the rate, one
        // per level; the right channel runs a quarter turn ahead.
        void makeSweeps()
        {
            const auto sweepLength = static_cast<std::size_t> (2.0 * rate);
            static constexpr double levelsDb[] = { 0.0, -12.0, -30.0, -6.0, -48.0, 6.0 };
            const double f0 = 20.0, f1 = 0.45 * rate, k = std::log (f1 / f0) / 2.0;
            for (std::size_t n = 0; n < length; ++n)
            {
                const auto index = n / sweepLength;
                const double t = static_cast<double> (n % sweepLength) / rate;
                const double phase = twoPi * f0 * (std::exp (k * t) - 1.0) / k;
                const double level = dbToGain (levelsDb[index % 6]);
                samples[0][n] = static_cast<float> (level * std::sin (phase));
                samples[1][n] = static_cast<float> (level * std::cos (phase));
            }
        }

        // A burst every 0.625 s: a 1 kHz tone or noise, 5 ms, 50 ms or 300 ms
        // long, at levels from -60 to +6 dBFS in 6 dB steps, silence between.
        void makeBursts()
        {
            const auto spacing = static_cast<std::size_t> (0.625 * rate);
            static constexpr double lengths[] = { 0.005, 0.05, 0.3 };
            Oscillator tone;
            for (std::size_t n = 0; n < length; ++n)
            {
                const auto index = n / spacing;
                const auto inBurst = n % spacing;
                if (inBurst == 0)
                    tone.start (1000.0, rate);
                const double toneValue = tone.next();
                if (static_cast<double> (inBurst) >= lengths[index % 3] * rate)
                    continue;
                const double level = dbToGain (-60.0 + 6.0 * static_cast<double> (index % 12));
                for (int channel = 0; channel < 2; ++channel)
                {
                    const double x = (index / 3) % 2 == 0 ? toneValue : noiseAt (n, 37 + channel);
                    samples[channel][n] = static_cast<float> (level * (channel == 0 ? x : -0.8 * x));
                }
            }
        }

        double rate;
        std::size_t length = 0;
        std::vector<float> samples[2];
    };
}
