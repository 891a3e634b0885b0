// Damaged project files, as a DAW would hand them to the plug-in: thousands of
// mutations of a real saved component state restored through the VST3 host
// path. Each must be either refused with nothing changed or accepted with
// every parameter a finite value in range; the audio stays finite; what it
// then saves restores as the settings it held; and the original state
// restored afterwards gives back the original bytes.
//
// Seeded: ZEVO_FUZZ_SEED and ZEVO_FUZZ_ROUNDS replay or lengthen a run.
#include "host/HostFixture.h"
#include "support/TestPaths.h"
#include "host/HostStateSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    const char* const hostileTexts[] = {
        "nan",
        "-nan",
        "NaN",
        "inf",
        "-inf",
        "Infinity",
        "1e39",
        "-1e39",
        "1e400",
        "-1e-400",
        "",
        "99999999999999999999999999",
        "-99999999999999999999",
        "0x7fffffff",
        "abc",
        "1e",
        "--1",
        "\xff\xfe",
        "4294967296",
        "2147483648",
        "-2147483649",
        "0.5.5",
        " 1 ",
        "&amp;",
        "1&#0;",
    };

    enum class Mutation
    {
        flipBytes,
        cutShort,
        growWithJunk,
        hostileAttribute,
        hostileAttributeLengthFixed
    };

    const char* nameOf (Mutation m)
    {
        switch (m)
        {
            case Mutation::flipBytes:
                return "flip bytes";
            case Mutation::cutShort:
                return "cut short";
            case Mutation::growWithJunk:
                return "grow with junk";
            case Mutation::hostileAttribute:
                return "hostile attribute";
            case Mutation::hostileAttributeLengthFixed:
                return "hostile attribute, length fixed";
        }
        return "";
    }

    int envOr (const char* name, int fallback)
    {
        const auto* text = std::getenv (name);
        return text != nullptr ? juce::String (text).getIntValue() : fallback;
    }

    // Replaces the text of one attribute (value, id or meterMode) with a
    // hostile one; optionally corrects the block's own length field so the
    // plug-in reads the whole changed document.
    juce::MemoryBlock replaceAttribute (const juce::MemoryBlock& original, juce::Random& random, bool fixLength)
    {
        const auto* bytes = static_cast<const char*> (original.getData());
        const auto text = juce::String::fromUTF8 (bytes + 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
        const juce::StringArray attributes { "value=\"", "id=\"", "meterMode=\"" };
        const auto& attribute = attributes[random.nextInt (attributes.size())];

        juce::Array<int> starts;
        for (auto at = text.indexOf (attribute); at >= 0; at = text.indexOf (at + 1, attribute))
            starts.add (at + attribute.length());
        if (starts.isEmpty())
            return original;

        const auto start = starts[random.nextInt (starts.size())];
        const auto end = text.indexOf (start, "\"");
        const auto* hostile = hostileTexts[random.nextInt ((int) std::size (hostileTexts))];

        const auto utf8Start = (int) text.substring (0, start).getNumBytesAsUTF8();
        const auto utf8End = (int) text.substring (0, end).getNumBytesAsUTF8();

        juce::MemoryOutputStream out;
        out.write (bytes, (size_t) (8 + utf8Start));
        out.write (hostile, std::strlen (hostile));
        out.write (bytes + 8 + utf8End, original.getSize() - (size_t) (8 + utf8End));

        auto mutated = out.getMemoryBlock();
        if (fixLength)
        {
            const auto length = (juce::uint32) ((int) juce::ByteOrder::littleEndianInt (bytes + 4) - (utf8End - utf8Start)
                                                + (int) std::strlen (hostile));
            const auto le = juce::ByteOrder::swapIfBigEndian (length);
            std::memcpy (static_cast<char*> (mutated.getData()) + 4, &le, 4);
        }
        return mutated;
    }

    juce::MemoryBlock mutate (const juce::MemoryBlock& original, Mutation kind, juce::Random& random)
    {
        auto mutated = original;
        auto* bytes = static_cast<juce::uint8*> (mutated.getData());
        const auto size = (int) mutated.getSize();

        switch (kind)
        {
            case Mutation::flipBytes:
                for (int i = 1 + random.nextInt (8); --i >= 0;)
                    bytes[random.nextInt (size)] ^= (juce::uint8) (1 + random.nextInt (255));
                return mutated;

            case Mutation::cutShort:
                mutated.setSize ((size_t) random.nextInt (size));
                return mutated;

            case Mutation::growWithJunk:
            {
                juce::MemoryBlock junk ((size_t) (1 + random.nextInt (64)));
                for (size_t i = 0; i < junk.getSize(); ++i)
                    junk[(int) i] = (char) random.nextInt (256);
                mutated.append (junk.getData(), junk.getSize());
                return mutated;
            }

            case Mutation::hostileAttribute:
            case Mutation::hostileAttributeLengthFixed:
                return replaceAttribute (original, random, kind == Mutation::hostileAttributeLengthFixed);
        }
        return mutated;
    }

    // The bytes as text, anything unprintable as \xNN, for a failure message.
    std::string printable (const juce::MemoryBlock& block)
    {
        std::string text;
        for (size_t i = 0; i < block.getSize(); ++i)
        {
            const auto byte = (unsigned char) block[i];
            if (byte >= 0x20 && byte < 0x7f)
                text += (char) byte;
            else
            {
                char escaped[5];
                std::snprintf (escaped, sizeof (escaped), "\\x%02x", byte);
                text += escaped;
            }
        }
        return text;
    }

    // Processes a block of noise; returns the first output sample that is
    // not finite or beyond any bound, as "channel c, sample i = x", or an
    // empty string when there is none.
    juce::String firstBadOutputSample (juce::AudioPluginInstance& instance, juce::Random& random)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                if (const auto x = buffer.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 200.0f)
                    return "channel " + juce::String (c) + ", sample " + juce::String (i) + " = " + juce::String (x);
        return {};
    }
}

TEST (HostStateFuzz, DamagedStatesAreRefusedOrGiveFiniteParametersAndNeverCrash)
{
    const auto seed = envOr ("ZEVO_FUZZ_SEED", 20261216);
    const auto rounds = envOr ("ZEVO_FUZZ_ROUNDS", 3000);

    auto instance = host::load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    // A state with every kind of content: moved parameters, the meter mode
    // and the wrapper's bypass flag.
    juce::MemoryBlock pluginBlock;
    juce::File (testpaths::stateFixtures).getChildFile ("1.0.0-meter-mode-output.state").loadFileAsData (pluginBlock);
    ASSERT_GT (pluginBlock.getSize(), 9u);
    hoststate::setComponentState (*instance, hoststate::withWrapperTrailer (pluginBlock, true));
    const auto original = hoststate::componentState (*instance);
    ASSERT_GT (original.getSize(), pluginBlock.getSize());

    juce::Random random (seed);
    const Mutation kinds[] = { Mutation::flipBytes, Mutation::cutShort, Mutation::growWithJunk,
                               Mutation::hostileAttribute, Mutation::hostileAttributeLengthFixed };

    for (int round = 0; round < rounds; ++round)
    {
        const auto kind = kinds[round % (int) std::size (kinds)];
        const auto mutated = mutate (original, kind, random);
        SCOPED_TRACE ("ZEVO_FUZZ_SEED=" + std::to_string (seed) + ", round " + std::to_string (round) + ": " + nameOf (kind));

        hoststate::setComponentState (*instance, mutated);

        juce::String whyNot;
        ASSERT_TRUE (hoststate::allParametersFiniteAndInRange (*instance, whyNot)) << whyNot;
        ASSERT_EQ (firstBadOutputSample (*instance, random), juce::String());

        // What the plug-in now reports it holds must itself load again, as
        // the settings it held: a project saved now reopens as it was left.
        const auto accepted = hoststate::componentState (*instance);
        ASSERT_GT (accepted.getSize(), 9u);
        const auto held = hoststate::parameterValues (*instance);

        hoststate::setComponentState (*instance, original);
        ASSERT_EQ (hoststate::componentState (*instance), original);

        hoststate::setComponentState (*instance, accepted);
        ASSERT_EQ (hoststate::differingParameter (*instance, held), juce::String())
            << "restored from\n"
            << printable (mutated) << "\nand saved as\n"
            << printable (accepted);

        hoststate::setComponentState (*instance, original);
        ASSERT_EQ (hoststate::componentState (*instance), original);
    }

    instance->releaseResources();
}
