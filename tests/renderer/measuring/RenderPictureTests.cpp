// The PNG is drawn from summaries gathered while the audio streams past:
// each stretch of the waveform and of the level difference must land at its
// own place in time, and silence must leave the difference's line open.
#include "renderer/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    // The two panels of the picture, in pixels.
    constexpr int panelLeft = 96, panelWidth = 1264;
    constexpr int waveformTop = 126, waveformHeight = 360;
    constexpr int differenceTop = 556, differenceHeight = 230;

    // Pixels of the output's (red) colour in one column of a panel, below
    // its legend.
    int redPixels (const juce::Image& image, int column, int top, int height)
    {
        int count = 0;
        for (int y = top + 60; y < top + height; ++y)
        {
            const auto colour = image.getPixelAt (panelLeft + column, y);
            if (colour.getRed() > colour.getGreen() + 60 && colour.getRed() > colour.getBlue() + 60)
                ++count;
        }
        return count;
    }

    // The first and last columns with more red pixels than that.
    std::pair<int, int> redColumns (const juce::Image& image, int top, int height, int moreThan)
    {
        int first = -1, last = -1;
        for (int x = 0; x < panelWidth; ++x)
            if (redPixels (image, x, top, height) > moreThan)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        return { first, last };
    }
}

TEST (RenderPicture, EachStretchIsDrawnAtItsPlaceInTimeAndSilenceLeavesAGap)
{
    // A minute: silence, a loud tone, silence again. Many stretches of what
    // zevo-render reads at a time, and more level windows than the picture
    // has columns.
    constexpr double rate = 22050.0;
    Scratch scratch;
    writeAudio (scratch.file ("tone.wav"), generate (1, rate, 60.0, [] (int, double t) {
                    return t >= 20.0 && t < 40.0 ? 0.5f * (float) std::sin (2.0 * 3.14159265 * 300.0 * t) : 0.0f;
                }),
                rate, 16);
    const auto run = runRender ({ "tone.wav", "--set", "input=40" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("tone-umbra.png"));
    ASSERT_TRUE (image.isValid());

    // The tone fills the middle third of the columns, to the pixel; the
    // silence either side is the zero line alone.
    const auto [waveFirst, waveLast] = redColumns (image, waveformTop, waveformHeight, 2);
    EXPECT_NEAR (waveFirst, panelWidth / 3, 1);
    EXPECT_NEAR (waveLast, 2 * panelWidth / 3, 1);

    // The level difference is drawn where the input has signal, and nowhere
    // else: silence is a gap, not a line at 0 dB.
    const auto [differenceFirst, differenceLast] = redColumns (image, differenceTop, differenceHeight, 0);
    EXPECT_NEAR (differenceFirst, panelWidth / 3, 2);
    EXPECT_NEAR (differenceLast, 2 * panelWidth / 3, 2);
}
