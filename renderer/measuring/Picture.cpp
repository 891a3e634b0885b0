#include "measuring/Picture.h"

#include <cmath>
#include <limits>

namespace render
{
    namespace
    {
        constexpr int width = 1400, height = 860;
        constexpr int plotLeft = 96, plotRight = width - 40;

        const juce::Rectangle<int> waveformArea { plotLeft, 126, plotRight - plotLeft, 360 };
        const juce::Rectangle<int> differenceArea { plotLeft, 556, plotRight - plotLeft, 230 };

        namespace Colours
        {
            const juce::Colour background { 0xfffbfaf8 };
            const juce::Colour panel { 0xffffffff };
            const juce::Colour frame { 0xff9a9a9a };
            const juce::Colour grid { 0xffe4e4e4 };
            const juce::Colour text { 0xff202020 };
            const juce::Colour muted { 0xff5a5a5a };
            const juce::Colour input { 0xff8ea3b8 };
            const juce::Colour output { 0xffc8102e };
        }

        juce::Font font (float size, bool bold = false)
        {
            return juce::Font (juce::FontOptions (size, bold ? juce::Font::bold : juce::Font::plain));
        }

        // A tick spacing from a 1-2-5 style list that gives at most maxTicks.
        double niceStep (double span, int maxTicks, std::initializer_list<double> candidates)
        {
            for (auto step : candidates)
                if (span / step <= maxTicks)
                    return step;
            return *(candidates.end() - 1) * std::ceil (span / maxTicks / *(candidates.end() - 1));
        }

        juce::String timeLabel (double seconds, double step)
        {
            if (step >= 60.0)
                return juce::String ((int) seconds / 60) + ":" + juce::String ((int) seconds % 60).paddedLeft ('0', 2);
            return step < 1.0 ? juce::String (seconds, 1) : juce::String ((int) std::lround (seconds));
        }

        void drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> area, double durationSeconds, bool withTitle)
        {
            const auto step = niceStep (durationSeconds, 14, { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 });
            g.setFont (font (13.0f));
            for (double t = 0.0; t <= durationSeconds + 1.0e-9; t += step)
            {
                const auto x = area.getX() + (float) (t / durationSeconds) * (float) area.getWidth();
                g.setColour (Colours::grid);
                g.drawVerticalLine ((int) std::lround (x), (float) area.getY(), (float) area.getBottom());
                g.setColour (Colours::muted);
                g.drawText (timeLabel (t, step), juce::Rectangle<float> (x - 40.0f, (float) area.getBottom() + 4.0f, 80.0f, 16.0f),
                            juce::Justification::centredTop, false);
            }
            if (withTitle)
            {
                g.setColour (Colours::text);
                g.setFont (font (14.0f));
                g.drawText (step >= 60.0 ? "time (min:s)" : "time (s)",
                            area.withY (area.getBottom() + 22).withHeight (18), juce::Justification::centred, false);
            }
        }

        void drawVerticalTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area)
        {
            juce::Graphics::ScopedSaveState saved (g);
            const auto centre = juce::Point<float> (22.0f, (float) area.getCentreY());
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
            g.setColour (Colours::text);
            g.setFont (font (14.0f));
            g.drawText (title, juce::Rectangle<float> (centre.x - 150.0f, centre.y - 10.0f, 300.0f, 20.0f),
                        juce::Justification::centred, false);
        }

        void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
        {
            g.setColour (Colours::panel);
            g.fillRect (area);
            g.setColour (Colours::text);
            g.setFont (font (16.0f, true));
            g.drawText (title, area.withY (area.getY() - 26).withHeight (20), juce::Justification::centredLeft, false);
        }

        void drawFrame (juce::Graphics& g, juce::Rectangle<int> area)
        {
            g.setColour (Colours::frame);
            g.drawRect (area, 1);
        }

        struct LegendEntry
        {
            juce::Colour colour;
            juce::String label;
            bool line;
        };

        void drawLegend (juce::Graphics& g, juce::Rectangle<int> area, std::initializer_list<LegendEntry> entries)
        {
            g.setFont (font (13.0f));
            const int rowHeight = 20, boxWidth = 300;
            auto box = juce::Rectangle<int> (area.getRight() - boxWidth - 10, area.getY() + 10,
                                             boxWidth, rowHeight * (int) entries.size() + 8);
            g.setColour (Colours::panel.withAlpha (0.9f));
            g.fillRect (box);
            g.setColour (Colours::frame);
            g.drawRect (box, 1);
            int y = box.getY() + 4;
            for (const auto& entry : entries)
            {
                g.setColour (entry.colour);
                if (entry.line)
                    g.fillRect (box.getX() + 10, y + rowHeight / 2 - 1, 22, 3);
                else
                    g.fillRect (box.getX() + 10, y + 4, 22, rowHeight - 8);
                g.setColour (Colours::text);
                g.drawText (entry.label, box.getX() + 40, y, boxWidth - 46, rowHeight, juce::Justification::centredLeft, false);
                y += rowHeight;
            }
        }

        void drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, const WaveformColumns& waveform, juce::Colour colour)
        {
            const auto middle = (float) area.getCentreY();
            const auto halfHeight = (float) area.getHeight() * 0.5f - 1.0f;
            g.setColour (colour);
            const auto& columns = waveform.columns();
            for (size_t x = 0; x < columns.size(); ++x)
            {
                const auto top = middle - juce::jlimit (-1.0f, 1.0f, columns[x].high) * halfHeight;
                const auto bottom = middle - juce::jlimit (-1.0f, 1.0f, columns[x].low) * halfHeight;
                g.fillRect (juce::Rectangle<float> ((float) area.getX() + (float) x, top, 1.0f, juce::jmax (1.0f, bottom - top)));
            }
        }

        void drawAmplitudeGrid (juce::Graphics& g, juce::Rectangle<int> area)
        {
            g.setFont (font (13.0f));
            for (auto amplitude : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
            {
                const auto y = (float) area.getCentreY() - amplitude * ((float) area.getHeight() * 0.5f - 1.0f);
                g.setColour (amplitude == 0.0f ? Colours::frame : Colours::grid);
                g.drawHorizontalLine ((int) std::lround (y), (float) area.getX(), (float) area.getRight());
                g.setColour (Colours::muted);
                g.drawText (juce::String (amplitude, amplitude == 0.0f ? 0 : 1),
                            juce::Rectangle<float> ((float) area.getX() - 60.0f, y - 8.0f, 52.0f, 16.0f),
                            juce::Justification::centredRight, false);
            }
        }

        void drawDifference (juce::Graphics& g, juce::Rectangle<int> area, const LevelDifference& difference,
                             const DifferenceCurve& curve, double durationSeconds)
        {
            // The vertical range always shows 0 dB and at least +-3 dB, and
            // grows to whatever the render did.
            const auto lowest = difference.lowestDb, highest = difference.highestDb;
            const auto step = (float) niceStep (highest - lowest + 6.0, 8, { 1.0, 2.0, 3.0, 6.0, 10.0, 12.0, 20.0, 30.0, 60.0 });
            const auto bottomDb = step * std::floor (juce::jmin (-3.0f, lowest - 1.0f) / step);
            const auto topDb = step * std::ceil (juce::jmax (3.0f, highest + 1.0f) / step);
            const auto yFor = [&] (float db) {
                return (float) area.getBottom() - (db - bottomDb) / (topDb - bottomDb) * (float) area.getHeight();
            };

            g.setFont (font (13.0f));
            for (auto db = bottomDb; db <= topDb + 1.0e-3f; db += step)
            {
                const auto y = yFor (db);
                g.setColour (std::abs (db) < 1.0e-3f ? Colours::frame : Colours::grid);
                g.drawHorizontalLine ((int) std::lround (y), (float) area.getX(), (float) area.getRight());
                g.setColour (Colours::muted);
                g.drawText ((db > 0.0f ? "+" : "") + juce::String (std::lround (db)),
                            juce::Rectangle<float> ((float) area.getX() - 60.0f, y - 8.0f, 52.0f, 16.0f),
                            juce::Justification::centredRight, false);
            }

            const auto points = curve.points();
            const auto count = points.size();
            const auto xFor = [&] (size_t i) {
                return (float) area.getX() + (float) (juce::jmin (1.0, points[i].seconds / durationSeconds)) * (float) area.getWidth();
            };
            const auto yAt = [&] (size_t i) { return yFor (points[i].db); };
            const auto gapAt = [&] (size_t i) { return std::isnan (points[i].db); };

            // Contiguous stretches of signal, each drawn as a line with a
            // light fill down (or up) to 0 dB; silence leaves a gap.
            juce::Path line, fill;
            const auto zero = yFor (0.0f);
            for (size_t i = 0; i < count;)
            {
                if (gapAt (i))
                {
                    ++i;
                    continue;
                }
                line.startNewSubPath (xFor (i), yAt (i));
                fill.startNewSubPath (xFor (i), zero);
                for (; i < count && ! gapAt (i); ++i)
                {
                    line.lineTo (xFor (i), yAt (i));
                    fill.lineTo (xFor (i), yAt (i));
                }
                fill.lineTo (xFor (i - 1), zero);
                fill.closeSubPath();
            }
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (area);
                g.setColour (Colours::output.withAlpha (0.15f));
                g.fillPath (fill);
                g.setColour (Colours::output);
                g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved));
            }

            // The marker sits on top of the frame, so one at either end of
            // the time axis is not cut in half.
            if (difference.any)
            {
                const auto x = (float) area.getX() + (float) (difference.largestAtSeconds / durationSeconds) * (float) area.getWidth();
                const auto y = yFor (difference.largestDb);
                g.setColour (Colours::text);
                g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.5f);
                const auto label = "largest: " + juce::String (difference.largestDb, 1) + " dB at "
                                   + juce::String (difference.largestAtSeconds, 2) + " s";
                const auto labelOnLeft = x > (float) area.getCentreX();
                const auto labelY = juce::jlimit ((float) area.getY() + 2.0f, (float) area.getBottom() - 18.0f, y + (y < zero ? -22.0f : 6.0f));
                g.drawText (label, juce::Rectangle<float> (labelOnLeft ? x - 268.0f : x + 8.0f, labelY, 260.0f, 16.0f),
                            labelOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
            }
        }
    }

    WaveformColumns::WaveformColumns (juce::int64 totalLength)
        : length (totalLength),
          all (totalLength > 0 ? (size_t) waveformArea.getWidth() : 0)
    {
    }

    // Column x covers [x length / width, (x + 1) length / width), and at least
    // one sample: with fewer samples than columns, neighbours share one.
    juce::int64 WaveformColumns::columnStart (size_t column) const
    {
        return (juce::int64) column * length / (juce::int64) all.size();
    }

    juce::int64 WaveformColumns::columnEnd (size_t column) const
    {
        return juce::jmax (columnStart (column) + 1, (juce::int64) (column + 1) * length / (juce::int64) all.size());
    }

    void WaveformColumns::add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        const auto from = received, to = received + count;
        received = to;
        for (auto x = firstOpen; x < all.size() && columnStart (x) < to; ++x)
        {
            const auto overlapFrom = juce::jmax (from, columnStart (x));
            const auto overlapTo = juce::jmin (to, columnEnd (x));
            if (overlapTo <= overlapFrom)
                continue;
            auto& column = all[x];
            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c, start + (int) (overlapFrom - from)),
                                                                               (int) (overlapTo - overlapFrom));
                column.low = juce::jmin (column.low, range.getStart());
                column.high = juce::jmax (column.high, range.getEnd());
            }
        }
        while (firstOpen < all.size() && columnEnd (firstOpen) <= to)
            ++firstOpen;
    }

    namespace
    {
        // Windows a column keeps one by one; past that it keeps a summary.
        // Up to here the line is drawn through every window, as the picture
        // of a whole file held in memory was.
        constexpr size_t exactWindowsPerColumn = 4;
    }

    DifferenceCurve::DifferenceCurve (double durationSeconds)
        : duration (juce::jmax (1.0e-3, durationSeconds)),
          columns ((size_t) differenceArea.getWidth())
    {
    }

    void DifferenceCurve::add (juce::int64 window, float differenceDb)
    {
        const Point point { (double) window * LevelDifference::hopSeconds, differenceDb };
        const auto x = (size_t) juce::jlimit (0, (int) columns.size() - 1, (int) (juce::jmin (1.0, point.seconds / duration) * (double) columns.size()));
        auto& column = columns[x];
        if (! column.reduced && column.exact.size() < exactWindowsPerColumn)
        {
            column.exact.push_back (point);
            return;
        }
        if (! column.reduced)
        {
            column.reduced = true;
            column.first = column.exact.front();
            for (const auto& earlier : column.exact)
                reduce (column, earlier);
            column.exact.clear();
            column.exact.shrink_to_fit();
        }
        reduce (column, point);
    }

    void DifferenceCurve::reduce (Column& column, const Point& point) const
    {
        column.last = point;
        if (std::isnan (point.db))
            return;
        column.lowest = column.anySignal ? juce::jmin (column.lowest, point.db) : point.db;
        column.highest = column.anySignal ? juce::jmax (column.highest, point.db) : point.db;
        column.anySignal = true;
    }

    std::vector<DifferenceCurve::Point> DifferenceCurve::points() const
    {
        std::vector<Point> all;
        for (size_t x = 0; x < columns.size(); ++x)
        {
            const auto& column = columns[x];
            if (! column.reduced)
            {
                all.insert (all.end(), column.exact.begin(), column.exact.end());
                continue;
            }
            // A gap inside a column is narrower than a pixel; one at either
            // end still separates this column's stretch from its neighbour's.
            const auto middle = ((double) x + 0.5) / (double) columns.size() * duration;
            const auto gap = std::numeric_limits<float>::quiet_NaN();
            all.push_back (std::isnan (column.first.db) ? Point { column.first.seconds, gap } : column.first);
            if (column.anySignal)
            {
                all.push_back ({ middle, column.lowest });
                all.push_back ({ middle, column.highest });
            }
            all.push_back (std::isnan (column.last.db) ? Point { column.last.seconds, gap } : column.last);
        }
        return all;
    }

    juce::Image drawPicture (const PictureData& data, const PictureText& text)
    {
        // The software image type works the same with or without a display.
        juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (Colours::background);

        g.setColour (Colours::text);
        g.setFont (font (24.0f, true));
        g.drawText (text.title, plotLeft, 12, plotRight - plotLeft, 30, juce::Justification::centredLeft, true);
        g.setColour (Colours::muted);
        g.setFont (font (14.0f));
        g.drawText (text.details, plotLeft, 44, plotRight - plotLeft, 18, juce::Justification::centredLeft, true);
        g.drawText (text.loudness, plotLeft, 62, plotRight - plotLeft, 18, juce::Justification::centredLeft, true);
        g.drawText (text.settings, plotLeft, 80, plotRight - plotLeft, 18, juce::Justification::centredLeft, true);

        const auto duration = juce::jmax (1.0e-3, data.durationSeconds);

        drawPanel (g, waveformArea, "Waveforms: input and output");
        drawAmplitudeGrid (g, waveformArea);
        drawTimeAxis (g, waveformArea, duration, false);
        drawWaveform (g, waveformArea, *data.input, Colours::input);
        drawWaveform (g, waveformArea, *data.output, Colours::output.withAlpha (0.7f));
        drawFrame (g, waveformArea);
        drawLegend (g, waveformArea, { { Colours::input, "input", false }, { Colours::output.withAlpha (0.7f), "output (latency compensated)", false } });
        drawVerticalTitle (g, "amplitude (full scale = 1)", waveformArea);

        drawPanel (g, differenceArea, "Level difference: output minus input, 50 ms RMS");
        drawTimeAxis (g, differenceArea, duration, true);
        drawDifference (g, differenceArea, *data.difference, *data.curve, duration);
        drawFrame (g, differenceArea);
        drawLegend (g, differenceArea, { { Colours::output, "gain change (dB); below 0 = reduced", true } });
        drawVerticalTitle (g, "level difference (dB)", differenceArea);
        return image;
    }

    void writePng (const juce::Image& image, juce::OutputStream& stream)
    {
        // Encoded in memory first: the encoder does not say when a write
        // to the stream fails, and a picture is small.
        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, encoded))
            throw std::runtime_error ("encoding the PNG failed");
        if (! stream.write (encoded.getData(), encoded.getDataSize()))
            throw std::runtime_error ("writing the PNG failed (disk full?)");
        stream.flush();
    }
}
