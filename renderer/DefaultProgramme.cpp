#include "DefaultProgramme.h"

#include <cmath>

namespace render
{
    namespace
    {
        constexpr double sampleRate = 48000.0;
        constexpr double beatSeconds = 0.5;  // 120 beats per minute
        constexpr int beatsPerBar = 4;
        constexpr int bars = 4;
        constexpr double twoPi = juce::MathConstants<double>::twoPi;

        // One bar each: quiet, loud, quiet, loud. The jumps between them are
        // what makes the attack, the release and the program memory visible.
        constexpr float barGains[bars] = { 0.1f, 1.0f, 0.12f, 1.0f };

        double noteToHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

        struct Canvas
        {
            juce::AudioBuffer<float>& audio;

            // Adds mono material at a position with a pan (-1 left .. +1 right),
            // equal-power, so the two channels differ as a real mix does.
            template <typename Voice>
            void add (double startSeconds, double lengthSeconds, float gain, float pan, Voice&& voice)
            {
                const auto start = (int) std::lround (startSeconds * sampleRate);
                const auto length = (int) std::lround (lengthSeconds * sampleRate);
                const auto angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
                const float channelGain[2] = { gain * std::cos (angle), gain * std::sin (angle) };
                for (int i = 0; i < length && start + i < audio.getNumSamples(); ++i)
                {
                    const auto s = (float) voice ((double) i / sampleRate);
                    for (int c = 0; c < 2; ++c)
                        audio.addSample (c, start + i, s * channelGain[c]);
                }
            }
        };

        double kick (double t)
        {
            // A falling sine sweep and a short click.
            const auto phase = twoPi * (45.0 * t + (120.0 - 45.0) * 0.03 * (1.0 - std::exp (-t / 0.03)));
            return std::sin (phase) * std::exp (-t / 0.18) + 0.3 * std::exp (-t / 0.002);
        }

        // A minor-key four-bar loop: roots for the bass, chords for the pad.
        constexpr int bassRoots[bars] = { 33, 29, 24, 31 };  // A1 F1 C1 G1
        constexpr int chords[bars][4] = { { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 60, 64, 67 }, { 55, 59, 62, 67 } };
    }

    Programme makeDefaultProgramme (juce::int64 seed)
    {
        Programme programme;
        programme.sampleRate = sampleRate;
        programme.description = "built-in programme (drums, bass, chords; quiet and loud bars)";
        const auto totalSeconds = beatSeconds * beatsPerBar * bars;
        programme.audio.setSize (2, (int) std::lround (totalSeconds * sampleRate));
        programme.audio.clear();

        juce::Random random (seed);
        Canvas canvas { programme.audio };
        const auto barSeconds = beatSeconds * beatsPerBar;

        for (int bar = 0; bar < bars; ++bar)
        {
            const auto barStart = bar * barSeconds;
            const auto level = barGains[bar];
            const bool loud = level > 0.5f;
            const auto humanise = [&random] { return 0.85f + 0.15f * random.nextFloat(); };

            // Drums: kick on 1 and 3 (and an extra push in loud bars), snare on
            // 2 and 4, hats on every eighth.
            for (int beat = 0; beat < beatsPerBar; ++beat)
            {
                const auto t = barStart + beat * beatSeconds;
                if (beat % 2 == 0)
                    canvas.add (t, 0.45, 0.9f * level * humanise(), 0.0f, kick);
                if (loud && beat == 2)
                    canvas.add (t + 0.75 * beatSeconds, 0.45, 0.7f * level * humanise(), 0.0f, kick);
                if (beat % 2 == 1)
                {
                    // Snare: a noise burst over a short 190 Hz tone. The noise
                    // comes from the seeded generator, drawn as the voice plays.
                    canvas.add (t, 0.3, 0.55f * level * humanise(), 0.1f, [&random] (double s) {
                        return (random.nextFloat() * 2.0f - 1.0f) * std::exp (-s / 0.07)
                               + 0.6 * std::sin (twoPi * 190.0 * s) * std::exp (-s / 0.05);
                    });
                }
                for (int half = 0; half < 2; ++half)
                {
                    float previous = 0.0f;
                    canvas.add (t + half * beatSeconds * 0.5, 0.08, 0.22f * level * humanise(), -0.4f, [&random, previous] (double s) mutable {
                        // First difference of white noise: a cheap high-pass for a hat.
                        const auto white = random.nextFloat() * 2.0f - 1.0f;
                        const auto hat = white - previous;
                        previous = white;
                        return 0.5 * hat * std::exp (-s / 0.02);
                    });
                }
            }

            // Bass: the bar's root on every beat, a few harmonics of a saw with
            // a plucked envelope.
            const auto bassHz = noteToHz (bassRoots[bar]);
            for (int beat = 0; beat < beatsPerBar; ++beat)
            {
                const auto hz = bassHz * (beat == 3 ? 1.5 : 1.0);
                canvas.add (barStart + beat * beatSeconds, beatSeconds * 0.95, 0.35f * level, 0.0f, [hz] (double s) {
                    double saw = 0.0;
                    for (int k = 1; k <= 6; ++k)
                        saw += std::sin (twoPi * hz * k * s) / k;
                    const auto envelope = (1.0 - std::exp (-s / 0.004)) * (0.4 + 0.6 * std::exp (-s / 0.12));
                    return saw * envelope * std::exp (-std::max (0.0, s - 0.4) / 0.02);
                });
            }

            // Chords: sustained through the bar, slowly swelling, each note
            // slightly detuned and panned so the stereo picture is wide.
            for (int n = 0; n < 4; ++n)
            {
                const auto hz = noteToHz (chords[bar][n]);
                const auto detune = 1.0 + 0.002 * (random.nextFloat() - 0.5f);
                canvas.add (barStart, barSeconds, 0.09f * (loud ? level : 2.5f * level), n % 2 == 0 ? -0.6f : 0.6f,
                            [hz, detune, barSeconds] (double s) {
                                const auto swell = (1.0 - std::exp (-s / 0.25)) * std::min (1.0, (barSeconds - s) / 0.05);
                                return swell * (std::sin (twoPi * hz * detune * s) + 0.3 * std::sin (twoPi * 2.0 * hz * s));
                            });
            }
        }

        // Loud bars peak at -1 dBFS whatever the sum of the parts came to.
        const auto peak = programme.audio.getMagnitude (0, programme.audio.getNumSamples());
        if (peak > 0.0f)
            programme.audio.applyGain (juce::Decibels::decibelsToGain (-1.0f) / peak);
        return programme;
    }
}
