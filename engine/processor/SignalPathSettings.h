#pragma once

#include "engine/core/CoreSettings.h"

// What the signal path takes once per block: every parameter's raw (plain)
// value, one field each, exactly as the processor reads it from the
// parameter's atomic value. How the values shape the sound (the core's
// settings, the wet proportion of the mix) is the signal path's business,
// not the reader's: whatever holds the parameters fills the fields one by
// one, a float each, and knows nothing of what they do.
//
// The defaults are where a fresh signal path stands before any block has
// brought values: the core's own starting point, full wet, on.
struct SignalPathSettings
{
    float input = CoreSettings {}.inputDb;                // INPUT, dB
    float output = CoreSettings {}.outputDb;              // OUTPUT, dB
    float attack = CoreSettings {}.attackMicros;          // ATTACK, microseconds
    float release = CoreSettings {}.releaseMillis;        // RELEASE, milliseconds
    float ratio = CoreSettings {}.ratioChoice;            // the RATIO choice index: 0 to 3 for 4, 8, 12 and 20, 4 for ALL
    float mix = 1.0f;                                     // MIX, 0 (dry) to 1 (wet)
    float trim = CoreSettings {}.autoTrim ? 1.0f : 0.0f;  // Auto Trim: on above 0.5
    float active = 1.0f;                                  // the power switch: on above 0.5
};
