#pragma once

// The tests' window on the compressor core's private state, the one friend
// the core has: what each step left there, and the few values a case sets by
// hand to put the core where it needs it. Each accessor gives a const
// reference for a const core and a plain one otherwise.
#include "engine/core/CompressorCore.h"

struct CompressorCoreProbe
{
    // clang-format off
    template <typename Core> static auto& oversampledRate (Core& core) { return core.oversampledRate; }
    template <typename Core> static auto& attackMicros (Core& core) { return core.attackMicros; }
    template <typename Core> static auto& releaseMillis (Core& core) { return core.releaseMillis; }
    template <typename Core> static auto& allButtons (Core& core) { return core.allButtons; }

    template <typename Core> static auto& slope (Core& core) { return core.slope; }
    template <typename Core> static auto& kneeWidth (Core& core) { return core.kneeWidth; }
    template <typename Core> static auto& threshold (Core& core) { return core.threshold; }
    template <typename Core> static auto& curve (Core& core) { return core.curve; }

    template <typename Core> static auto& attackCoeff (Core& core) { return core.attackCoeff; }
    template <typename Core> static auto& releaseCoeff (Core& core) { return core.releaseCoeff; }
    template <typename Core> static auto& memoryRiseCoeff (Core& core) { return core.memoryRiseCoeff; }
    template <typename Core> static auto& memoryFallCoeff (Core& core) { return core.memoryFallCoeff; }
    template <typename Core> static auto& gainSmoothCoeff (Core& core) { return core.gainSmoothCoeff; }

    template <typename Core> static auto& shaperDrive (Core& core) { return core.shaperDrive; }
    template <typename Core> static auto& shaperBias (Core& core) { return core.shaperBias; }
    template <typename Core> static auto& shaperNorm (Core& core) { return core.shaperNorm; }
    template <typename Core> static auto& shaperCentre (Core& core) { return core.shaperCentre; }

    template <typename Core> static auto& inputGain (Core& core) { return core.inputGain; }
    template <typename Core> static auto& inputGainTarget (Core& core) { return core.inputGainTarget; }
    template <typename Core> static auto& outputGain (Core& core) { return core.outputGain; }
    template <typename Core> static auto& outputGainTarget (Core& core) { return core.outputGainTarget; }

    template <typename Core> static auto& gainReductionDb (Core& core) { return core.gainReductionDb; }
    template <typename Core> static auto& programMemory (Core& core) { return core.programMemory; }
    template <typename Core> static auto& releaseUpdateCounter (Core& core) { return core.releaseUpdateCounter; }
    template <typename Core> static auto& dcBlock (Core& core) { return core.dcBlock; }
    template <typename Core> static auto& peakGainReductionDb (Core& core) { return core.blockPeakGainReductionDb; }
    // clang-format on

    static void updateReleaseCoefficient (CompressorCore& core) { core.updateReleaseCoefficient(); }

    // Every double field of the core, for comparing whole states.
    static constexpr double CompressorCore::*doubleFields[] = {
        &CompressorCore::oversampledRate,
        &CompressorCore::slope,
        &CompressorCore::kneeWidth,
        &CompressorCore::threshold,
        &CompressorCore::curve,
        &CompressorCore::attackCoeff,
        &CompressorCore::releaseCoeff,
        &CompressorCore::memoryRiseCoeff,
        &CompressorCore::memoryFallCoeff,
        &CompressorCore::gainSmoothCoeff,
        &CompressorCore::dcBlockCoeff,
        &CompressorCore::shaperDrive,
        &CompressorCore::shaperBias,
        &CompressorCore::shaperNorm,
        &CompressorCore::shaperCentre,
        &CompressorCore::inputGain,
        &CompressorCore::inputGainTarget,
        &CompressorCore::outputGain,
        &CompressorCore::outputGainTarget,
        &CompressorCore::gainReductionDb,
        &CompressorCore::programMemory,
    };
};
