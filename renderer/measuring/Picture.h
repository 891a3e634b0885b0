#pragma once

// The PNG beside every render: input and output waveforms over time, and the
// level difference between them in dB. Drawn with JUCE's software renderer,
// so it needs no display (fonts come from the system's font files), from
// summaries gathered while the audio streams past.
#include "measuring/Levels.h"

#include <juce_graphics/juce_graphics.h>

namespace render
{
    // The waveform as the picture draws it: for each pixel column, the lowest
    // and highest sample of any channel in its stretch of time.
    class WaveformColumns
    {
    public:
        // For a whole render of length samples, however long.
        explicit WaveformColumns (juce::int64 length);
        void add (const juce::AudioBuffer<float>& audio, int start, int count);

        struct Column
        {
            float low = 1.0f, high = -1.0f;
        };
        const std::vector<Column>& columns() const noexcept { return all; }

    private:
        juce::int64 columnStart (size_t column) const;
        juce::int64 columnEnd (size_t column) const;

        juce::int64 length;
        std::vector<Column> all;
        juce::int64 received = 0;
        size_t firstOpen = 0;  // the columns before it are complete
    };

    // The level difference as the picture draws it, window by window while a
    // pixel column holds only a few windows, and otherwise each column's
    // first, lowest, highest and last: the same line at any length.
    class DifferenceCurve
    {
    public:
        explicit DifferenceCurve (double durationSeconds);

        // Windows in order; NaN where the input is silent (a gap).
        void add (juce::int64 window, float differenceDb);

        struct Point
        {
            double seconds = 0.0;
            float db = 0.0f;  // NaN: a gap
        };
        std::vector<Point> points() const;

    private:
        struct Column
        {
            std::vector<Point> exact;  // while there are few
            bool reduced = false;
            Point first, last;
            float lowest = 0.0f, highest = 0.0f;
            bool anySignal = false;
        };

        void reduce (Column& column, const Point& point) const;

        double duration;
        std::vector<Column> columns;
    };

    struct PictureText
    {
        juce::String title;     // e.g. "ZEVO DORO UMBRA: drums.wav"
        juce::String details;   // rate, channels, length, latency
        juce::String loudness;  // input and output loudness, or empty
        juce::String settings;  // the parameter values the render used
    };

    struct PictureData
    {
        double durationSeconds = 0.0;
        const WaveformColumns* input = nullptr;
        const WaveformColumns* output = nullptr;
        const LevelDifference* difference = nullptr;
        const DifferenceCurve* curve = nullptr;
    };

    juce::Image drawPicture (const PictureData& data, const PictureText& text);

    // Throws std::runtime_error when the stream cannot be written.
    void writePng (const juce::Image& image, juce::OutputStream& stream);
}
