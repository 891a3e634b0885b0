#pragma once

// The tuning numbers that give the compressor its character.
//
// They are kept as 32-bit floats on purpose: the sound was voiced with these
// exact single-precision values, and the core widens each one to double at the
// point of use (so 0.07 enters the arithmetic as 0.070000000298023224 and 1.1
// as 1.100000023841858). Changing the type to double would shift the numbers in
// the last bits and, through the feedback gain computer, the sound.
struct VoicingProfile
{
    const char* name;         // display name; the signal path never reads it
    float thresholdDb;        // base threshold, dBFS
    float inputOffsetDb;      // subtracted from INPUT, together with the threshold, to form the input gain
    float kneeWidthDb;        // soft-knee width in dB outside ALL mode
    float ratioCurve;         // growth of the slope with the overshoot, per 20 dB
    float memoryThresholdDb;  // how far full program memory lowers the threshold, dB
    float releaseBase;        // release-time factor with no program memory
    float releaseGrowth;      // release-time factor added at full program memory
    float drive;              // shaper drive factor
    float bias;               // shaper bias (makes the tanh stage asymmetric)
    float allButtonsSlope;    // gain-computer slope in ALL mode
};

// The one and only voicing of the product. `inline constexpr` gives it a single
// address in the whole program, so every core points at the same record.
inline constexpr VoicingProfile UMBRA {
    "UMBRA",
    -18.0f,  // thresholdDb
    6.0f,    // inputOffsetDb: with the threshold, INPUT 24 dB is unity gain
    10.0f,   // kneeWidthDb
    0.15f,   // ratioCurve
    1.2f,    // memoryThresholdDb
    0.6f,    // releaseBase
    0.8f,    // releaseGrowth: 0.6 + 0.8 = 1.4 x RELEASE at full memory
    1.1f,    // drive
    0.07f,   // bias
    30.0f    // allButtonsSlope
};
