#pragma once

// What the compressor core takes once per block: the raw (denormalised)
// values of the parameters that shape it, as the processor reads them.
//
// The defaults are where a freshly constructed core stands: unity input and
// output gain, and the attack and release its coefficients start from.
struct CoreSettings
{
    float inputDb = 24.0f;         // INPUT, dB; 24 dB is unity gain with the product's voicing
    float outputDb = 0.0f;         // OUTPUT, dB
    float attackMicros = 200.0f;   // ATTACK, microseconds
    float releaseMillis = 300.0f;  // RELEASE, milliseconds
    // The ratio choice index as the parameter stores it: 0 to 3 for 4, 8, 12
    // and 20, 4 for ALL. A float, truncated toward zero by the core, so
    // whatever the host hands over is read the same way everywhere.
    float ratioChoice = 0.0f;
    bool autoTrim = false;  // Auto Trim: OUTPUT follows INPUT down
};
