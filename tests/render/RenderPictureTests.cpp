// The PNG is drawn from summaries gathered while the audio streams past:
// each stretch of the waveform must land at its own place in time.
#include "render/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    // The waveform panel of the picture, in pixels.
    constexpr int panelLeft = 96, panelWidth = 1264, panelTop = 126, panelHeight = 360;

    // Pixels of the output's (red) colour in one column of the panel, below
    // its legend.
    int redPixelsInColumn (const juce::Image& image, int column)
    {
        int count = 0;
        for (int y = panelTop + 80; y < panelTop + panelHeight - 2; ++y)
        {
            const auto colour = image.getPixelAt (panelLeft + column, y);
            if (colour.getRed() > colour.getGreen() + 60 && colour.getRed() > colour.getBlue() + 60)
                ++count;
        }
        return count;
    }
}

TEST (RenderPicture, EachStretchOfTheWaveformIsDrawnAtItsPlaceInTime)
{
    // Three seconds: silence, a loud tone, silence again. Longer than one
    // stretch zevo-render reads at a time, and not a whole number of them.
    constexpr double rate = 44100.0;
    Scratch scratch;
    writeAudio (scratch.file ("tone.wav"), generate (2, rate, 3.0, [] (int, double t) {
                    return t >= 1.0 && t < 2.0 ? 0.5f * (float) std::sin (2.0 * 3.14159265 * 300.0 * t) : 0.0f;
                }),
                rate);
    const auto run = runRender ({ "tone.wav", "--set", "active=Off" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("tone-umbra.png"));
    ASSERT_TRUE (image.isValid());

    int first = -1, last = -1;
    for (int x = 0; x < panelWidth; ++x)
        if (redPixelsInColumn (image, x) > 20)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    // The tone fills the middle third of the columns, to the pixel.
    EXPECT_NEAR (first, panelWidth / 3, 1);
    EXPECT_NEAR (last, 2 * panelWidth / 3, 1);
    EXPECT_LE (redPixelsInColumn (image, panelWidth / 6), 2);
    EXPECT_GE (redPixelsInColumn (image, panelWidth / 2), 100);
}
