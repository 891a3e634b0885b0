// The processor's audio work: a 2x oversampled compressor core with a
// latency-matched dry path for MIX and the on/off switch.
#include "engine/processor/VodeZeroAudioProcessor.h"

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
    // out of range is written to. The write pointer (which marks the buffer
    // as not clear) is taken either way.
    constexpr float inputLimit = 65536.0f;

    void limitInputSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        constexpr std::uint32_t magnitudeBits = 0x7fffffffu;
        std::uint32_t limitBits;
        std::memcpy (&limitBits, &inputLimit, sizeof limitBits);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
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

float VodeZeroAudioProcessor::ParameterReading::read() const noexcept
{
    const auto v = value->load();
    return std::isfinite (v) ? v : fallback;
}

int VodeZeroAudioProcessor::beginBlock (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto c = getTotalNumInputChannels(); c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);

    if (numOutputs == 0 || numSamples == 0 || oversampler == nullptr)
        return 0;

    // A host may change the layout without preparing again. Every buffer of
    // the path was sized for the channels of the last prepare, so no more are
    // processed; a channel beyond them is silent until the next prepare (its
    // input, passed on, would be heard ahead of the others by the latency).
    for (auto c = preparedChannels; c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);

    const auto n = juce::jmin (numOutputs, preparedChannels);
    limitInputSamples (buffer, n, numSamples);
    return n;
}

void VodeZeroAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto channels = juce::jmax (getTotalNumOutputChannels(), 1);

    // Install the new oversampler before the old one goes, so the member is
    // never empty once the first prepare has run.
    auto newOversampler = std::make_unique<HalfBandOversampler> (channels, designHalfBandFilters());
    std::swap (oversampler, newOversampler);
    newOversampler.reset();
    preparedChannels = channels;

    maxBlockSize = juce::jmax (samplesPerBlock, 1);
    oversampler->initProcessing (maxBlockSize);

    const auto latency = oversampler->getLatencyInSamples();
    setLatencySamples (juce::roundToInt (latency));

    // The mixer gets the same block size the chunking uses: a host that
    // announces 0 would otherwise leave it without room, and the dry path
    // would silently vanish.
    dryWetMixer.prepare (sampleRate, maxBlockSize, channels);
    dryWetMixer.setWetLatency (getLatencySamples());
    dryWetMixer.reset();

    bypassDelay.prepare (channels, getLatencySamples());
    bypassScratch.setSize (channels, maxBlockSize);
    bypassFade.prepare (sampleRate);

    core.prepare (sampleRate);
}

void VodeZeroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    runBlock (buffer, BypassCrossfade::Side::processed);
}

void VodeZeroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's bypass hears the input exactly as late as the processed
    // signal, so switching bypass never shifts the track against others. The
    // compressor keeps running on the input meanwhile: leaving bypass then
    // finds its filters, delay and gain where they would be had it never
    // stopped, and nothing from before the bypass is heard.
    juce::ScopedNoDenormals noDenormals;
    runBlock (buffer, BypassCrossfade::Side::bypassed);
}

void VodeZeroAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, BypassCrossfade::Side heard)
{
    const auto n = beginBlock (buffer);
    if (n == 0)
        return;

    const auto ns = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (n), static_cast<size_t> (ns));

    if (! oversampler->isUsable())
    {
        // The framework designed filters the 2x stage cannot run. Rather than
        // silence or a wrong sound, the host hears the input unchanged, as
        // late as the latency reported, whichever side it asked for.
        bypassDelay.process (block);
        publishMeters (buffer, n, ns);
        return;
    }

    readBlockSettings();
    bypassFade.beginBlock (heard);

    // Hosts may send more than they announced; chunks of the prepared size keep
    // every buffer sized in prepareToPlay sufficient.
    for (int start = 0; start < ns; start += maxBlockSize)
    {
        const auto len = juce::jmin (maxBlockSize, ns - start);
        auto chunk = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (len));

        if (heard == BypassCrossfade::Side::processed)
            processHeardChunk (chunk);
        else
            bypassHeardChunk (chunk);
    }

    publishMeters (buffer, n, ns);
}

void VodeZeroAudioProcessor::readBlockSettings()
{
    CoreSettings settings;
    settings.inputDb = parameterValues.input.read();
    settings.outputDb = parameterValues.output.read();
    settings.attackMicros = parameterValues.attack.read();
    settings.releaseMillis = parameterValues.release.read();
    settings.ratioChoice = parameterValues.ratio.read();
    settings.autoTrim = parameterValues.trim.read() > 0.5f;
    core.setBlockSettings (settings);

    // "active" off crossfades to the dry signal; the compressor keeps running
    // so its gain reduction and program memory are ready when it comes back.
    const auto wet = parameterValues.active.read() > 0.5f
                         ? juce::jlimit (0.0f, 1.0f, parameterValues.mix.read())
                         : 0.0f;
    dryWetMixer.setWetMixProportion (wet);
}

void VodeZeroAudioProcessor::processHeardChunk (juce::dsp::AudioBlock<float> chunk)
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

void VodeZeroAudioProcessor::bypassHeardChunk (juce::dsp::AudioBlock<float> chunk)
{
    auto processed = scratchFor (chunk);
    processChunk (processed);
    bypassDelay.process (chunk);
    bypassFade.apply (processed, chunk);
}

juce::dsp::AudioBlock<float> VodeZeroAudioProcessor::scratchFor (const juce::dsp::AudioBlock<float>& chunk)
{
    juce::dsp::AudioBlock<float> scratch (bypassScratch.getArrayOfWritePointers(), chunk.getNumChannels(), chunk.getNumSamples());
    scratch.copyFrom (chunk);
    return scratch;
}

void VodeZeroAudioProcessor::processChunk (juce::dsp::AudioBlock<float> chunk)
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

void VodeZeroAudioProcessor::publishMeters (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // A reader's exchange that lands between a load and its store may be
    // undone, so it sees the older maximum once more; the meter tolerates
    // that, and the audio thread never waits.
    const auto peakReduction = core.takePeakGainReductionDb();
    gainReductionMeter.store (juce::jmax (peakReduction, gainReductionMeter.load()));

    float meanSquare = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto rms = buffer.getRMSLevel (c, 0, numSamples);
        meanSquare = juce::jmax (meanSquare, rms * rms);
    }
    outputLevelMeter.store (juce::jmax (meanSquare, outputLevelMeter.load()));
}
