#pragma once

#include "engine/processor/MeterMode.h"

// How the VU needle follows the meter feed, one refresh tick (about 33 ms) at
// a time. Kept apart from the editor so the law can be checked on its own.
namespace MeterBallistics
{
    // The meter's scale, in dB: the needle never shows anything outside it.
    inline constexpr float scaleBottomDb = -24.0f;
    inline constexpr float scaleTopDb = 4.0f;

    // Moves smaller than this are invisible, so they cost no repaint.
    inline constexpr float repaintThresholdDb = 0.01f;

    // One tick. levelDb is the smoothed value so far (unclamped); the gain
    // reduction mode follows gainReductionDb (positive dB), every other mode
    // the output level (meanSquare, the output's mean square). Returns the
    // new smoothed value.
    float step (MeterMode, float levelDb, float gainReductionDb, float meanSquare);

    // The smoothed value limited to the scale.
    float toScale (float levelDb);

    // Whether the needle must be redrawn to show newValueDb instead of shownDb.
    bool movesNeedle (float newValueDb, float shownDb);
}
