#pragma once

#include <cstdint>
#include <limits>

#include "ChunkSetup.h"
#include "CoreSettings.h"
#include "CoreSteps.h"
#include "VoicingProfile.h"

// The per-sample compressor: a stereo-linked limiting compressor whose gain
// computer looks at the level its own gain reduction produces (feedback) and is
// solved implicitly on every sample. A slow program memory of recent
// compression depth lowers the threshold a little and lengthens the release
// after long compression; the gain-reduced signal then passes a biased tanh
// shaper and a DC blocker.
//
// A plain value type with no framework dependency: it never allocates, locks
// or blocks, so it can run on the audio thread. The signal path drives it from
// inside the 2x oversampled section, so every rate, time constant and sample
// count here is at the oversampled rate.
//
// What the signal path needs is the functions below and the meter's peak; the
// state is the core's own. The tests look at it through CompressorCoreProbe
// (tests/engine/core), the one friend it has.
class CompressorCore
{
public:
    // Sets every rate-dependent coefficient for twice hostSampleRate and clears
    // the running state. Keeps the cached attack, release and mode and the gain
    // targets of the last block.
    void prepare (double hostSampleRate);

    // Clears the running state as prepare does, at the rate last prepared:
    // the core then stands exactly as prepare left it. Allocates nothing.
    void reset();

    // Takes the parameter values once per block.
    void setBlockSettings (const CoreSettings&);

    // Processes one oversampled sample in place. right == nullptr means there
    // is no second channel: the detector then sees only the left sample and
    // only the left DC blocker is used.
    void processSample (float& left, float* right);

    // Called after the last sample of every oversampled chunk.
    void endChunk();

    // Whole-chunk loops for the signal path: the same steps as processSample,
    // in the same order, with the per-chunk work hoisted out of the loop, the
    // state held in locals, and the transcendental functions replaced by our
    // own (FastMath.h). Quiet passages, where the detector is
    // provably below the knee, give exactly processSample's result; elsewhere
    // the result agrees with processSample to rounding level (ErrorBudget.md).
    // endChunk is not called.
    void processStereo (float* left, float* right, int numSamples);
    void processMono (float* left, int numSamples);

    // The largest gain reduction (positive dB) since the last call, for the
    // meter; starts the next period at 0.
    float takePeakGainReductionDb()
    {
        const float peak = blockPeakGainReductionDb;
        blockPeakGainReductionDb = 0.0f;
        return peak;
    }

private:
    friend struct CompressorCoreProbe;

    // The fields in the order the processor keeps them; the initial values
    // are the ones a freshly constructed processor has. Fields marked "per
    // block" are rewritten by setBlockSettings before any audio runs. All
    // signal state and arithmetic is 64-bit; samples are 32-bit floats.
    const VoicingProfile* voicing = &UMBRA;  // tuning numbers, never changed

    double oversampledRate = 48000.0;  // Hz; twice the host rate after prepare
    float attackMicros = 200.0f;       // attack time the attack coefficient was last computed from
    float releaseMillis = 300.0f;      // release time the release coefficient is computed from
    bool allButtons = false;           // ALL mode the coefficients were last computed for

    double slope = 3.0;        // per block: gain-computer slope (ratio minus one)
    double kneeWidth = 4.0;    // per block: knee width, dB
    double threshold = -20.0;  // per block: base threshold, dBFS
    double curve = 0.0;        // per block: ratio curve

    double attackCoeff = 0.0;      // one-pole coefficient for attack
    double releaseCoeff = 0.0;     // one-pole coefficient for release
    double memoryRiseCoeff = 0.0;  // program memory, rising
    double memoryFallCoeff = 0.0;  // program memory, falling
    double gainSmoothCoeff = 0.0;  // smoothing of input and output gain
    double dcBlockCoeff = 0.0;     // pole of the DC blocker

    double shaperDrive = 1.0;   // per block: gain in front of tanh
    double shaperBias = 0.0;    // per block: bias inside tanh
    double shaperNorm = 1.0;    // per block: gain after the shaper
    double shaperCentre = 0.0;  // per block: tanh of the bias

    double inputGain = 1.0;         // smoothed linear input gain
    double inputGainTarget = 1.0;   // per block: linear input gain
    double outputGain = 1.0;        // smoothed linear output gain
    double outputGainTarget = 1.0;  // per block: linear output gain

    double gainReductionDb = 0.0;           // current gain change G in dB; never positive
    double programMemory = 0.0;             // program memory H, 0 to 1
    std::int32_t releaseUpdateCounter = 0;  // samples since the release coefficient was refreshed (0..31)
    corestep::DcBlockState dcBlock[2] {};   // channel 0 (left) and channel 1 (right)
    float blockPeakGainReductionDb = 0.0f;  // largest reduction (positive dB) since the signal path last took it

    // What setBlockSettings last worked from (see there). Its NaNs make the
    // first call compute everything.
    static constexpr int allButtonsMode = 4;  // ratio modes 0 to 3 are the slopes' indices
    CoreSettings appliedSettings { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    int appliedRatioMode = -1;

    // What the chunk loops derive from the settings and coefficients, made
    // at the first chunk after any of them changed.
    corechunk::ChunkSetup chunkSetup;
    bool chunkSetupStale = true;

    // Steps 1 and 2 of setBlockSettings: the input and output gain targets.
    void setGainTargets (const CoreSettings&);
    // Step 3: the ratio mode, 0 to 3 for the slopes' indices or allButtonsMode.
    static int ratioModeOf (float ratioChoice);
    // Steps 4 to 11 for a ratio mode.
    void setRatioMode (int mode);

    // Recomputes the attack coefficient and then the release coefficient.
    void updateAttackCoefficient();

    // Recomputes the release coefficient from the current program memory.
    void updateReleaseCoefficient();

    template <bool stereo>
    void processChunk (float* left, float* right, int numSamples);
    template <bool stereo, bool outputGainSteady>
    void runChunk (float* left, float* right, int numSamples);

    // True when every value the chunk loop relies on is finite and in its
    // normal range; otherwise the chunk runs through processSample. The
    // settings' part is taken from chunkSetup, made again when stale.
    bool chunkLoopApplies();
    bool settingsFitChunkLoop() const;
    bool stateFitsChunkLoop() const;
};
