#include "engine/processor/SignalPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Hosts can send anything. A NaN or infinity in the input would run
    // through the oversampler's filters and the dry path into the output, and
    // so would a finite sample near the float maximum, whose sums in those
    // filters and in the mix overflow. So non-finite samples are heard as
    // silence, and finite ones are limited to +96 dBFS, far beyond anything a
    // real signal reaches; everything below passes untouched.
    //
    // Almost every block is entirely in range, so the pass first only looks:
    // with the sign bit cleared, a float's bits order like its magnitude, and
    // NaN and infinity order above every finite value. The loop keeps the
    // largest of them, which vectorises, and only a block that holds a sample
    // out of range is written to.
    constexpr float inputLimit = 65536.0f;

    void limitInputSamples (const juce::dsp::AudioBlock<float>& block)
    {
        const auto numChannels = block.getNumChannels();
        const auto numSamples = static_cast<int> (block.getNumSamples());
        constexpr std::uint32_t magnitudeBits = 0x7fffffffu;
        std::uint32_t limitBits;
        std::memcpy (&limitBits, &inputLimit, sizeof limitBits);

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* samples = block.getChannelPointer (c);
            std::uint32_t largest = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof bits);
                largest = std::max (largest, bits & magnitudeBits);
            }

            if (largest > limitBits)
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-inputLimit, inputLimit, samples[i]) : 0.0f;
        }
    }
}

SignalPath::SignalPath (halfband::Designer designFilters) : designHalfBandFilters (designFilters) {}

void SignalPath::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = juce::jmax (static_cast<int> (spec.numChannels), 1);
    maxBlockSize = juce::jmax (static_cast<int> (spec.maximumBlockSize), 1);
    const juce::dsp::ProcessSpec sized { spec.sampleRate, static_cast<juce::uint32> (maxBlockSize),
                                         static_cast<juce::uint32> (channels) };

    // Install the new oversampler before the old one goes, so the member is
    // never empty once the first prepare has run.
    auto newOversampler = std::make_unique<HalfBandOversampler> (designHalfBandFilters());
    newOversampler->prepare (sized);
    std::swap (oversampler, newOversampler);
    newOversampler.reset();
    preparedChannels = channels;
    latency = juce::roundToInt (oversampler->getLatencyInSamples());

    // The mixer gets the same block size the chunking uses: a host that
    // announces 0 would otherwise leave it without room, and the dry path
    // would silently vanish.
    dryWetMixer.prepare (sized);
    dryWetMixer.setWetLatency (latency);

    bypassDelay.prepare (sized);
    bypassDelay.setDelay (latency);
    bypassScratch.setSize (channels, maxBlockSize);
    bypassFade.prepare (sized);

    core.prepare (spec.sampleRate);
    reset();
}

void SignalPath::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    dryWetMixer.reset();
    bypassDelay.reset();
    bypassFade.reset();
    core.reset();
}

void SignalPath::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = static_cast<int> (block.getNumChannels());
    const auto ns = static_cast<int> (block.getNumSamples());
    if (oversampler == nullptr || numChannels == 0 || ns == 0)
        return;

    // A host may change the layout without preparing again. Every buffer of
    // the path was sized for the channels of the last prepare, so no more are
    // processed; a channel beyond them is silent until the next prepare (its
    // input, passed on, would be heard ahead of the others by the latency).
    for (auto c = preparedChannels; c < numChannels; ++c)
        block.getSingleChannelBlock (static_cast<size_t> (c)).clear();

    auto processed = block.getSubsetChannelBlock (0, static_cast<size_t> (juce::jmin (numChannels, preparedChannels)));
    limitInputSamples (processed);

    if (! oversampler->isUsable())
    {
        // The framework designed filters the 2x stage cannot run. Rather than
        // silence or a wrong sound, the host hears the input unchanged, as
        // late as the latency reported, whichever side it asked for.
        bypassDelay.process (processed);
        return;
    }

    applySettings();
    const auto heard = context.isBypassed ? BypassCrossfade::Side::bypassed : BypassCrossfade::Side::processed;
    bypassFade.beginBlock (heard);

    // Hosts may send more than they announced; chunks of the prepared size keep
    // every buffer sized in prepare sufficient.
    for (int start = 0; start < ns; start += maxBlockSize)
    {
        const auto len = juce::jmin (maxBlockSize, ns - start);
        auto chunk = processed.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (len));

        if (heard == BypassCrossfade::Side::processed)
            processHeardChunk (chunk);
        else
            bypassHeardChunk (chunk);
    }
}

void SignalPath::applySettings() noexcept
{
    namespace P = ParameterTable;

    CoreSettings coreSettings;
    coreSettings.inputDb = settings[P::input];
    coreSettings.outputDb = settings[P::output];
    coreSettings.attackMicros = settings[P::attack];
    coreSettings.releaseMillis = settings[P::release];
    coreSettings.ratioChoice = settings[P::ratio];
    coreSettings.autoTrim = settings[P::trim] > 0.5f;
    core.setBlockSettings (coreSettings);

    // "active" off crossfades to the dry signal; the compressor keeps running
    // so its gain reduction and program memory are ready when it comes back.
    const auto wet = settings[P::active] > 0.5f ? juce::jlimit (0.0f, 1.0f, settings[P::mix]) : 0.0f;
    dryWetMixer.setWetMixProportion (wet);
}

void SignalPath::processHeardChunk (juce::dsp::AudioBlock<float> chunk) noexcept
{
    if (! bypassFade.isFading())
    {
        bypassDelay.remember (chunk);
        processChunk (chunk);
        return;
    }

    // Just out of bypass: the delayed input the host was hearing, faded into
    // the processed signal.
    auto delayed = scratchFor (chunk);
    bypassDelay.process (delayed);
    processChunk (chunk);
    bypassFade.apply (delayed, chunk);
}

void SignalPath::bypassHeardChunk (juce::dsp::AudioBlock<float> chunk) noexcept
{
    auto processed = scratchFor (chunk);
    processChunk (processed);
    bypassDelay.process (chunk);
    bypassFade.apply (processed, chunk);
}

juce::dsp::AudioBlock<float> SignalPath::scratchFor (const juce::dsp::AudioBlock<float>& chunk) noexcept
{
    juce::dsp::AudioBlock<float> scratch (bypassScratch.getArrayOfWritePointers(), chunk.getNumChannels(), chunk.getNumSamples());
    scratch.copyFrom (chunk);
    return scratch;
}

void SignalPath::processChunk (juce::dsp::AudioBlock<float> chunk) noexcept
{
    dryWetMixer.pushDrySamples (chunk);

    auto up = oversampler->processSamplesUp (chunk);
    const auto upLength = static_cast<int> (up.getNumSamples());
    if (up.getNumChannels() >= 2)
        core.processStereo (up.getChannelPointer (0), up.getChannelPointer (1), upLength);
    else
        core.processMono (up.getChannelPointer (0), upLength);
    core.endChunk();

    oversampler->processSamplesDown (chunk);
    dryWetMixer.mixWetSamples (chunk);
}
