#include "engine/stage/HalfBandDesign.h"

#include "engine/stage/HalfBandKernels.h"

namespace
{
    // A filter whose oldest input lies span samples back has 2 span + 1 taps.
    bool reachesBack (const juce::dsp::FIR::Coefficients<float>::Ptr& filter, int span)
    {
        return filter != nullptr && filter->getFilterOrder() == (size_t) (2 * span);
    }
}

bool HalfBandDesign::fitsTheStage() const
{
    return reachesBack (up, halfband::UpTaps::span) && reachesBack (down, halfband::DownTaps::span);
}

namespace halfband
{
    // The framework's stage designs its filters for maximum quality with a
    // normalised transition width of 0.10 (upsampling) and 0.12
    // (downsampling), halved for the first stage, and stopbands of -90 and
    // -75 dB. The arguments are formed in float exactly as it forms them,
    // so the design, and every coefficient, is the same.
    HalfBandDesign designFrameworkFilters()
    {
        using Design = juce::dsp::FilterDesign<float>;
        return { Design::designFIRLowpassHalfBandEquirippleMethod (0.10f * 0.5f, -90.0f + 10.0f * 0.0f),
                 Design::designFIRLowpassHalfBandEquirippleMethod (0.12f * 0.5f, -75.0f + 10.0f * 0.0f) };
    }
}
