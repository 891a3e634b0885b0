#include "editor/MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace MeterBallistics
{

    float step (MeterMode mode, float levelDb, float gainReductionDb, float meanSquare)
    {
        if (! showsOutput (mode))
        {
            // Gain reduction: the needle drops fast when compression grabs and
            // comes back slowly, so short peaks of reduction stay readable.
            const float target = -gainReductionDb;
            const float k = levelDb > target ? 0.55f : 0.18f;
            levelDb += (target - levelDb) * k;

            // Rest exactly on 0 instead of creeping toward it for ever.
            return levelDb > -0.01f ? 0.0f : levelDb;
        }

        // Output level on the VU scale, 0 VU = -18 dBFS; the tiny offset keeps
        // digital silence finite.
        const float level = std::max (10.0f * std::log10 (meanSquare + 1e-10f) + 18.0f, scaleBottomDb);
        return levelDb + (level - levelDb) * 0.12f;
    }

    float toScale (float levelDb)
    {
        return std::clamp (levelDb, scaleBottomDb, scaleTopDb);
    }

    bool movesNeedle (float newValueDb, float shownDb)
    {
        return std::abs (newValueDb - shownDb) > repaintThresholdDb;
    }

}
