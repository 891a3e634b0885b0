#include "metadata/Bext.h"

#include <cmath>

namespace render
{
    namespace
    {
        constexpr size_t versionAt = 346, loudnessAt = 412;
        constexpr juce::int16 notComputed = 0x7fff;
    }

    juce::String codingHistoryLine (double sampleRate, int bits, int channels)
    {
        const auto mode = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo")
                                                                                : juce::String (channels);
        return "A=PCM,F=" + juce::String (juce::roundToInt (sampleRate)) + ",W=" + juce::String (bits) + ",M=" + mode
               + ",T=ZEVO DORO UMBRA " ZEVO_VERSION;
    }

    juce::MemoryBlock withCodingHistory (const juce::MemoryBlock& bext, const juce::String& line)
    {
        // The history as it is, without the NULs that pad some chunks.
        auto length = bext.getSize();
        const auto* bytes = static_cast<const char*> (bext.getData());
        while (length > bextFixedBytes && bytes[length - 1] == '\0')
            --length;

        juce::MemoryBlock out (bytes, length);
        const auto endsLine = length > bextFixedBytes && bytes[length - 1] == '\n';
        const auto added = (length > bextFixedBytes && ! endsLine ? juce::String ("\r\n") : juce::String()) + line + "\r\n";
        out.append (added.toRawUTF8(), added.getNumBytesAsUTF8());
        return out;
    }

    int bextVersion (const juce::MemoryBlock& bext)
    {
        if (bext.getSize() < bextFixedBytes)
            return 0;
        return (int) juce::ByteOrder::littleEndianShort (static_cast<const char*> (bext.getData()) + versionAt);
    }

    void setBextLoudness (juce::MemoryBlock& bext, const BextLoudness& loudness)
    {
        if (bextVersion (bext) < 2)
            return;
        const std::optional<double> figures[] = { loudness.integratedLufs, loudness.rangeLu, loudness.truePeakDbtp,
                                                  loudness.maxMomentaryLufs, loudness.maxShortTermLufs };
        auto at = loudnessAt;
        for (const auto& figure : figures)
        {
            auto value = notComputed;
            if (figure.has_value() && std::isfinite (*figure))
                value = (juce::int16) juce::jlimit (-32768.0, 32766.0, std::round (*figure * 100.0));
            bext[at] = (char) (value & 0xff);
            bext[at + 1] = (char) ((value >> 8) & 0xff);
            at += 2;
        }
    }
}
