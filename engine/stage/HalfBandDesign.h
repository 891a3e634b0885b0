#pragma once

#include <juce_dsp/juce_dsp.h>

// The two filters of the 2x stage, as a design function makes them.
struct HalfBandDesign
{
    juce::dsp::FIR::Coefficients<float>::Ptr up, down;

    // Whether both filters have the lengths the stage's loops are written for
    // (HalfBandKernels.h: 119 and 79 taps). The framework's design function
    // decides the lengths from its arguments; a framework whose design gives
    // others cannot be run by these loops, which would read past its
    // coefficients or leave some of them out. cmake/HalfBandLengths.cmake
    // checks the framework's design when the build is configured; this
    // checks it again where it is used, on the machine's own maths library.
    bool fitsTheStage() const;
};

namespace halfband
{
    // The framework's filters for a 2x equiripple stage at maximum quality,
    // made by its own design function with its own arguments, so every
    // coefficient is the framework's.
    HalfBandDesign designFrameworkFilters();

    // What the signal path calls to design its filters. Allocates.
    using Designer = HalfBandDesign (*)();
}
