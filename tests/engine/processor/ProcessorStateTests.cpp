// The saved state block, and the processor's answers to the host's small
// questions (buses, programs, tail, MIDI).
#include "engine/processor/VodeZeroAudioProcessor.h"
#include "support/MeterModePrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace
{
    // Every parameter away from its default.
    const std::pair<const char*, float> movedValues[] = {
        // clang-format off
        { "input", 41.5f }, { "output", -6.3f }, { "attack", 123.0f }, { "release", 777.0f },
        { "ratio", 4.0f },  { "mix", 0.25f },    { "trim", 0.0f },     { "active", 0.0f },
        // clang-format on
    };

    void setPlain (VodeZeroAudioProcessor& processor, const char* id, float plain)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float plainValue (VodeZeroAudioProcessor& processor, const char* id)
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    // A state block around the document's bytes as they stand, invalid
    // UTF-8 included, as a damaged file holds them.
    juce::MemoryBlock blockWithBytes (const std::string& bytes, juce::uint32 magic = 0x21324356,
                                      std::optional<juce::uint32> lengthField = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) lengthField.value_or ((juce::uint32) bytes.size()));
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock blockWithXml (const juce::String& xml, juce::uint32 magic = 0x21324356, std::optional<juce::uint32> lengthField = {})
    {
        return blockWithBytes (xml.toStdString(), magic, lengthField);
    }

    juce::String validXml (const juce::String& rootTag)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag
               + " meterMode=\"1\"><PARAM id=\"input\" value=\"41.5\"/></" + rootTag + ">";
    }
}

TEST (ProcessorState, BlockLayoutIsMagicLengthXmlAndTrailingZero)
{
    VodeZeroAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String xmlText (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (xmlText.startsWith ("<?xml"));
    const auto body = xmlText.fromFirstOccurrenceOf ("?>", false, false);
    EXPECT_FALSE (body.containsChar ('\n'));

    auto xml = juce::parseXML (xmlText);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VODEZERO"));
    EXPECT_FALSE (xml->hasAttribute ("meterMode"));
    EXPECT_EQ (xml->getNumChildElements(), 8);
}

TEST (ProcessorState, RoundTripRestoresEveryValueAndTheMeterMode)
{
    VodeZeroAudioProcessor source;
    for (auto [id, v] : movedValues)
        setPlain (source, id, v);
    source.setMeterMode (MeterMode::output);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    VodeZeroAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (auto [id, v] : movedValues)
        EXPECT_NEAR (plainValue (restored, id), v, 1e-4) << id;
    EXPECT_EQ (restored.getMeterMode(), MeterMode::output);
}

// A state that leaves parameters out, or names one without a value, sets
// them to their defaults whatever they held before, and the next save says
// so: an older project reopens the same in any instance.
TEST (ProcessorState, ParametersAStateLeavesOutTakeTheirDefaultsAndAreSavedSo)
{
    VodeZeroAudioProcessor processor;
    for (auto [id, v] : movedValues)
        setPlain (processor, id, v);

    const auto partial = blockWithXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<VODEZERO><PARAM id=\"input\" value=\"12.0\"/><PARAM id=\"mix\"/></VODEZERO>");
    processor.setStateInformation (partial.getData(), (int) partial.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VodeZeroAudioProcessor reopened;
    setPlain (reopened, "output", 3.0f);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto [id, v] : movedValues)
    {
        SCOPED_TRACE (id);
        const auto* parameter = processor.valueTreeState.getParameter (id);
        const auto expected = juce::String (id) == "input" ? 12.0f : parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (plainValue (processor, id), expected, 1e-4);
        EXPECT_NEAR (plainValue (reopened, id), expected, 1e-4);
    }
}

TEST (ProcessorState, UnusableBlocksAreIgnored)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (blockWithXml (validXml ("VODEZERO")).getData(), 8) });
    cases.push_back ({ "other magic", blockWithXml (validXml ("VODEZERO"), 0x21324357) });
    cases.push_back ({ "length 0", blockWithXml (validXml ("VODEZERO"), 0x21324356, 0) });
    cases.push_back ({ "length top bit", blockWithXml (validXml ("VODEZERO"), 0x21324356, 0x80000010u) });
    cases.push_back ({ "not xml", blockWithXml ("this is not xml <<<") });
    cases.push_back ({ "other root", blockWithXml (validXml ("SOMETHINGELSE")) });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VodeZeroAudioProcessor processor;
        setPlain (processor, "input", 12.0f);
        processor.setMeterMode (MeterMode::gainReduction);

        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_NEAR (plainValue (processor, "input"), 12.0f, 1e-4);
        EXPECT_EQ (processor.getMeterMode(), MeterMode::gainReduction);
    }
}

TEST (ProcessorState, AcceptsLowerCaseRootAndCutsAnOverlongLength)
{
    {
        VodeZeroAudioProcessor processor;
        auto block = blockWithXml (validXml ("vodezero"));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (plainValue (processor, "input"), 41.5f, 1e-4);
        EXPECT_EQ (processor.getMeterMode(), MeterMode::output);

        // Every later save writes the root in its own spelling.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "VODEZERO");
        EXPECT_EQ (processor.valueTreeState.state.getType().toString(), "VODEZERO");
    }
    {
        VodeZeroAudioProcessor processor;
        const auto xml = validXml ("VODEZERO");
        auto block = blockWithXml (xml, 0x21324356, 100000);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (plainValue (processor, "input"), 41.5f, 1e-4);
    }
}

TEST (ProcessorState, OnlyMatchingMonoOrStereoLayoutsAreAccepted)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        // clang-format off
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "disabled/disabled", Set::disabled(), Set::disabled(), false },
        { "disabled in", Set::disabled(), Set::stereo(), false },
        { "two discrete", Set::discreteChannels (2), Set::discreteChannels (2), false },
        // clang-format on
        { "left surround pair", [] { Set s; s.addChannel (Set::leftSurround); s.addChannel (Set::rightSurround); return s; }(),
          [] { Set s; s.addChannel (Set::leftSurround); s.addChannel (Set::rightSurround); return s; }(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
    };

    VodeZeroAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (ProcessorState, ProgramsTailAndMidiAnswers)
{
    VodeZeroAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "ZEVO DORO UMBRA");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    for (int index : { 0, 1, 7, -1 })
    {
        EXPECT_EQ (processor.getProgramName (index), "ZEVO DORO UMBRA");
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
}

// Stored values that are not numbers a parameter can hold. Whatever the text,
// every parameter ends up a finite value inside its range: a value that is not
// a finite number restores as the default, a finite one clamps.
TEST (ProcessorState, HostileValueTextsRestoreFiniteInRangeValues)
{
    struct Case
    {
        const char* text;
        enum
        {
            toDefault,
            toMaximum,
            toMinimum,
            finite
        } expect;
    };
    const Case cases[] = {
        // clang-format off
        { "nan", Case::toDefault },   { "NaN", Case::toDefault },      { "-nan", Case::toDefault },
        { "inf", Case::toDefault },   { "-inf", Case::toDefault },     { "Infinity", Case::toDefault },
        { "1e400", Case::toDefault }, { "-1e400", Case::toDefault },
        { "1e39", Case::toMaximum },  { "3.5e38", Case::toMaximum },   { "99999999999999999999999", Case::toMaximum },
        { "-1e39", Case::toMinimum }, { "-3.5e38", Case::toMinimum },
        { "", Case::finite },         { "abc", Case::finite },         { "0x7fc00000", Case::finite },
        { "1e-45", Case::finite },    { " 12 dB", Case::finite },      { "0\xb1" "0", Case::finite },
        { "1\xc2\xb1" "5", Case::finite }, { "0.5.5", Case::finite },     { "1e", Case::finite },
        { "+3", Case::finite },       { "1,5", Case::finite },         { "--1", Case::finite },
        { "0\xff", Case::finite },    { "&#0;7", Case::finite },       { "7&#0;", Case::finite },
        // clang-format on
    };

    const char* ids[] = { "input", "output", "attack", "release", "ratio", "mix", "trim", "active" };

    for (const auto& c : cases)
    {
        for (const auto* id : ids)
        {
            SCOPED_TRACE (juce::String (id) + " = \"" + c.text + "\"");

            VodeZeroAudioProcessor processor;
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (0.3f);

            const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VODEZERO><PARAM id=\"" + juce::String (id)
                             + "\" value=\"" + c.text + "\"/></VODEZERO>";
            auto block = blockWithXml (xml);
            processor.setStateInformation (block.getData(), (int) block.getSize());

            const auto normalised = parameter->getValue();
            const auto plain = plainValue (processor, id);
            ASSERT_TRUE (std::isfinite (normalised));
            ASSERT_TRUE (std::isfinite (plain));
            EXPECT_GE (normalised, 0.0f);
            EXPECT_LE (normalised, 1.0f);

            if (c.expect == Case::toDefault)
            {
                EXPECT_EQ (normalised, parameter->getDefaultValue());
            }
            else if (c.expect == Case::toMaximum)
            {
                EXPECT_EQ (normalised, 1.0f);
            }
            else if (c.expect == Case::toMinimum)
            {
                EXPECT_EQ (normalised, 0.0f);
            }

            // And the next save writes a number again.
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (savedXml, nullptr);
            for (auto* param : savedXml->getChildIterator())
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->toString();

            // And that save means what the plug-in held: loaded into a fresh
            // instance it gives the same value (within a float step: the
            // framework sets a value through its normalised form only when it
            // differs from the one held), and saves the same bytes.
            VodeZeroAudioProcessor reloaded;
            reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_NEAR (plainValue (reloaded, id), plain, 1e-4) << savedXml->toString();
            juce::MemoryBlock savedAgain;
            reloaded.getStateInformation (savedAgain);
            EXPECT_EQ (savedAgain, saved);
        }
    }
}

// Documents damaged as a disk or a careless tool damages them, which the
// framework's reader still takes: whatever a restore made of one, the next
// save says, so the project reopens with the settings the plug-in held.
TEST (ProcessorState, ADamagedDocumentIsSavedAsTheSettingsItGave)
{
    const std::pair<const char*, const char*> rows[] = {
        { "a lost quote, so a node names its value twice",
          "<PARAM id=\"ratio\" value=\"2 /><PARAM id=0release\" value=\"1100\"/><PARAM id=\"trim\" value=\"0\"/>" },
        { "a lost quote and stray bytes",
          "<PARAM id=\"mix\" value=\"0.6\x03/><PARAM \xf5"
          "d=\"output\" value=\"1.5\"/><PARAM id=\"ratio\" value=\"2\"/>" },
        { "a node of another type, its value ending in a stray byte", "<PMRAM id=\"input\" value=\"35.\xb4\"/>" },
        { "a switch whose value holds a stray byte", "<PARAM id=\"trim\" value=\"0\xb1"
                                                     "0\"/>" },
    };
    const char* ids[] = { "input", "output", "attack", "release", "ratio", "mix", "trim", "active" };

    for (const auto& [what, params] : rows)
    {
        SCOPED_TRACE (what);
        VodeZeroAudioProcessor processor;
        const auto block = blockWithBytes (std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VODEZERO>") + params + "</VODEZERO>");
        processor.setStateInformation (block.getData(), (int) block.getSize());

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        VodeZeroAudioProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto* id : ids)
            EXPECT_NEAR (plainValue (reopened, id), plainValue (processor, id), 1e-4)
                << id << " in\n"
                << juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8);
    }
}

// The framework decodes an attribute named "base64:..." as bytes, trusting
// the byte count written in front of the digits. A damaged state whose count
// lies threw std::bad_alloc out of the restore and took the host down, or
// claimed gigabytes; now the attribute is taken as text, and the parameter
// it names, having no value, takes its default.
TEST (ProcessorState, ABase64ValueWhoseCountLiesRestoresTheDefault)
{
    for (const char* text : { "-1.", "99999999999999999999.", "2147483647.", "1000000000.AAAA" })
    {
        SCOPED_TRACE (text);
        VodeZeroAudioProcessor processor;
        setPlain (processor, "input", 41.5f);
        const auto block = blockWithBytes (std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VODEZERO><PARAM id=\"input\" base64:value=\"")
                                           + text + "\"/></VODEZERO>");
        EXPECT_NO_THROW (processor.setStateInformation (block.getData(), (int) block.getSize()));

        const auto* input = processor.valueTreeState.getParameter ("input");
        EXPECT_NEAR (plainValue (processor, "input"), input->convertFrom0to1 (input->getDefaultValue()), 1e-4);
    }
}

TEST (ProcessorState, MeterModeIsSavedOnlyOnceSetAndFollowsTheRestoredState)
{
    VodeZeroAudioProcessor processor;
    EXPECT_FALSE (processor.getMeterMode().has_value());

    processor.setMeterMode (MeterMode::output);
    juce::MemoryBlock withMode;
    processor.getStateInformation (withMode);

    // A state without the property clears it, as the whole tree is replaced.
    VodeZeroAudioProcessor fresh;
    juce::MemoryBlock withoutMode;
    fresh.getStateInformation (withoutMode);
    processor.setStateInformation (withoutMode.getData(), (int) withoutMode.getSize());
    EXPECT_FALSE (processor.getMeterMode().has_value());

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, withoutMode);

    processor.setStateInformation (withMode.getData(), (int) withMode.getSize());
    EXPECT_EQ (processor.getMeterMode(), MeterMode::output);

    // The parameter tree itself never holds it.
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("meterMode"));
}

// Whatever integer a project stores as the meter mode, a later version keeps
// it and writes it back unchanged; text that is not a number reads as 0.
TEST (ProcessorState, AnyStoredMeterModeIsKeptAndSavedAgainAsItWas)
{
    const struct
    {
        const char* stored;  // nullptr: no attribute
        std::optional<int> mode;
        const char* savedAgain;
    } table[] = {
        // clang-format off
        { "0", 0, "0" },
        { "1", 1, "1" },
        { "7", 7, "7" },
        { "-3", -3, "-3" },
        { "2147483647", 2147483647, "2147483647" },
        { "-2147483647", -2147483647, "-2147483647" },
        { "1.9", 1, "1" },
        { "GR", 0, "0" },
        { nullptr, std::nullopt, nullptr },
        // clang-format on
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.stored != nullptr ? row.stored : "(none)");
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VODEZERO";
        if (row.stored != nullptr)
            xml << " meterMode=\"" << row.stored << "\"";
        xml << "><PARAM id=\"input\" value=\"30.0\"/></VODEZERO>";

        VodeZeroAudioProcessor processor;
        const auto block = blockWithXml (xml);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        const auto mode = processor.getMeterMode();
        ASSERT_EQ (mode.has_value(), row.mode.has_value());
        if (mode.has_value())
        {
            EXPECT_EQ (static_cast<int> (*mode), *row.mode);
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr);
        EXPECT_EQ (savedXml->hasAttribute ("meterMode"), row.savedAgain != nullptr);
        if (row.savedAgain != nullptr)
        {
            EXPECT_EQ (savedXml->getStringAttribute ("meterMode"), row.savedAgain);
        }
    }
}
