// Damaged sessions, as an LV2 host hands them back to the plug-in: the state
// of a real instance, saved as lilv writes a session to disk, damaged, read
// back by lilv and restored through the LV2 state interface
// (lilv_state_restore). A state the plug-in cannot use changes nothing; one
// it can use gives finite, bounded audio and a saved state of its own that
// loads again and sounds the same; the host lives on; and the original restores byte for byte
// afterwards.
//
// Seeded: ZEVO_FUZZ_SEED and ZEVO_FUZZ_ROUNDS replay or lengthen a run.
#include "LilvHostFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace lv2test;

namespace
{
    // The plug-in's saved state as the Turtle text lilv writes, with the
    // place of the one literal that carries the plug-in's own state string.
    struct SavedState
    {
        explicit SavedState (std::string turtle) : text (std::move (turtle))
        {
            const auto key = text.find (pluginUri + ":StateString>");
            const auto open = key == std::string::npos ? key : text.find ('"', key);
            if (open == std::string::npos)
                return;
            valueStart = open + 1;
            valueEnd = text.find ('"', valueStart);  // the digits need no escapes
        }

        bool found() const { return valueEnd != std::string::npos && valueStart < valueEnd; }
        std::string value() const { return text.substr (valueStart, valueEnd - valueStart); }

        // The same text with the literal replaced by another, written as a
        // Turtle literal of its own (escaped), so that lilv reads it and hands
        // exactly these characters to the plug-in.
        std::string withValue (const std::string& newValue) const
        {
            std::string escaped;
            for (const auto c : newValue)
            {
                if (c == '"' || c == '\\')
                    escaped += '\\';
                escaped += c;
            }
            return text.substr (0, valueStart) + escaped + text.substr (valueEnd);
        }

        // The whole literal, quotes included, replaced by other Turtle text.
        std::string withLiteral (const std::string& literal) const
        {
            return text.substr (0, valueStart - 1) + literal + text.substr (valueEnd + 1);
        }

        std::string text;
        size_t valueStart = 0, valueEnd = std::string::npos;
    };

    // How the plug-in's LV2 side writes a block: its size in bytes, a dot,
    // then one digit of this alphabet for every six bits, least significant
    // bits first.
    constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    std::string encodeBlock (const std::vector<uint8_t>& bytes)
    {
        std::string text = std::to_string (bytes.size()) + ".";
        const auto bits = bytes.size() * 8;
        for (size_t at = 0; at < bits; at += 6)
        {
            int digit = 0;
            for (size_t b = 0; b < 6 && at + b < bits; ++b)
                digit |= ((bytes[(at + b) / 8] >> ((at + b) % 8)) & 1) << b;
            text += alphabet[digit];
        }
        return text;
    }

    std::vector<uint8_t> decodeBlock (const std::string& text)
    {
        const auto dot = text.find ('.');
        std::vector<uint8_t> bytes (std::stoul (text.substr (0, dot)), 0);
        size_t at = 0;
        for (const auto c : text.substr (dot + 1))
        {
            const auto digit = (int) (std::find (alphabet, alphabet + 64, c) - alphabet);
            for (size_t b = 0; b < 6 && at + b < bytes.size() * 8; ++b)
                if ((digit >> b) & 1)
                    bytes[(at + b) / 8] |= (uint8_t) (1 << ((at + b) % 8));
            at += 6;
        }
        return bytes;
    }

    std::string countOf (const std::string& stateString)
    {
        return stateString.substr (0, stateString.find ('.'));
    }

    std::string digitsOf (const std::string& stateString)
    {
        return stateString.substr (stateString.find ('.') + 1);
    }

    char printable (std::mt19937& random)
    {
        return (char) std::uniform_int_distribution<int> (0x20, 0x7e) (random);
    }

    int below (std::mt19937& random, size_t n)
    {
        return n == 0 ? 0 : (int) std::uniform_int_distribution<size_t> (0, n - 1) (random);
    }

    // Counts that say something else than the digits hold.
    const char* const lyingCounts[] = {
        "-1",
        "99999999999999999999",
        "18446744073709551615",
        "4294967296",
        "4294967295",
        "2147483648",
        "2147483647",
        "0",
        "",
        "+1",
        " 1",
        "1e9",
        "0x10",
        "00",
    };

    enum class Damage
    {
        lyingCount,   // the count replaced
        cutShort,     // the string ends early
        grownByJunk,  // characters added at the end
        otherType,    // not a string at all
        digits,       // some digits changed: may still be a valid block
        block,        // the decoded block damaged, then written back correctly
    };

    const char* nameOf (Damage d)
    {
        switch (d)
        {
            case Damage::lyingCount:
                return "lying count";
            case Damage::cutShort:
                return "cut short";
            case Damage::grownByJunk:
                return "grown by junk";
            case Damage::otherType:
                return "another type";
            case Damage::digits:
                return "digits changed";
            case Damage::block:
                return "block damaged";
        }
        return "";
    }

    // True for damage the plug-in must refuse outright.
    bool isAlwaysRefused (Damage d)
    {
        return d != Damage::digits && d != Damage::block;
    }

    // The plug-in's block damaged as a disk or a careless tool damages a file.
    std::vector<uint8_t> damageBlock (std::vector<uint8_t> bytes, std::mt19937& random)
    {
        static const char* const hostileTexts[] = { "nan", "inf", "-inf", "1e39", "", "99999999999999999999", "abc", "\xff" };
        switch (below (random, 4))
        {
            case 0:
                for (int i = 1 + below (random, 8); --i >= 0;)
                    bytes[(size_t) below (random, bytes.size())] ^= (uint8_t) (1 + below (random, 255));
                break;
            case 1:
                bytes.resize ((size_t) below (random, bytes.size()));
                break;
            case 2:
                for (int i = 1 + below (random, 64); --i >= 0;)
                    bytes.push_back ((uint8_t) below (random, 256));
                break;
            default:
            {
                // One value="..." replaced, the block's own length left as it was.
                std::string text (bytes.begin(), bytes.end());
                std::vector<size_t> starts;
                for (auto at = text.find ("value=\""); at != std::string::npos; at = text.find ("value=\"", at + 1))
                    starts.push_back (at + 7);
                if (! starts.empty())
                {
                    const auto start = starts[(size_t) below (random, starts.size())];
                    text.replace (start, text.find ('"', start) - start, hostileTexts[below (random, std::size (hostileTexts))]);
                }
                bytes.assign (text.begin(), text.end());
                break;
            }
        }
        return bytes;
    }

    std::string damage (const SavedState& saved, Damage kind, std::mt19937& random)
    {
        const auto value = saved.value();
        const auto count = countOf (value);
        auto digits = digitsOf (value);

        switch (kind)
        {
            case Damage::lyingCount:
            {
                const auto n = std::stoll (count);
                const std::string near[] = { std::to_string (n + 1), std::to_string (n - 1), std::to_string (n * 2) };
                const auto pick = below (random, std::size (lyingCounts) + std::size (near));
                const std::string lie = pick < (int) std::size (lyingCounts) ? lyingCounts[pick] : near[(size_t) pick - std::size (lyingCounts)];
                return saved.withValue (lie + "." + digits);
            }
            case Damage::cutShort:
                return saved.withValue (value.substr (0, (size_t) below (random, value.size())));
            case Damage::grownByJunk:
                for (int i = 1 + below (random, 64); --i >= 0;)
                    digits += printable (random);
                return saved.withValue (count + "." + digits);
            case Damage::otherType:
            {
                const std::string literals[] = { "42", "\"" + value + "\"^^<http://www.w3.org/2001/XMLSchema#base64Binary>",
                                                 "true", "<urn:zevo:not-a-state>" };
                return saved.withLiteral (literals[below (random, std::size (literals))]);
            }
            case Damage::digits:
                for (int i = 1 + below (random, 8); --i >= 0;)
                    digits[(size_t) below (random, digits.size())] = random() % 2 == 0 ? alphabet[below (random, 64)] : printable (random);
                return saved.withValue (count + "." + digits);
            case Damage::block:
                return saved.withValue (encodeBlock (damageBlock (decodeBlock (value), random)));
        }
        return saved.text;
    }

    int envOr (const char* name, int fallback)
    {
        const auto* text = std::getenv (name);
        return text != nullptr ? std::atoi (text) : fallback;
    }

    // A block of noise from the seed through the instance: both channels'
    // output, one after the other.
    std::vector<float> outputFor (lv2host::Instance& instance, std::mt19937::result_type seed, int frames = 256)
    {
        std::mt19937 random (seed);
        std::vector<float> in[2], out[2];
        const float* ins[2];
        float* outs[2];
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize ((size_t) frames);
            out[c].resize ((size_t) frames);
            for (auto& x : in[c])
                x = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
        instance.run (ins, outs, frames);
        out[0].insert (out[0].end(), out[1].begin(), out[1].end());
        return out[0];
    }

    // The first output sample of a block of noise that is not finite or
    // beyond any bound, as "sample i = x", or empty.
    std::string firstBadOutputSample (lv2host::Instance& instance, std::mt19937& random)
    {
        const auto out = outputFor (instance, random());
        for (size_t i = 0; i < out.size(); ++i)
            if (! std::isfinite (out[i]) || std::abs (out[i]) > 200.0f)
                return "sample " + std::to_string (i) + " = " + std::to_string (out[i]);
        return {};
    }

    constexpr double rate = 48000.0;
    constexpr int block = 256;

    // An instance whose state carries every kind of content: moved
    // parameters, a choice and a switch.
    std::string savedStateOfAMovedInstance (lv2host::World& world, const LilvPlugin* plugin)
    {
        lv2host::Instance instance (world, plugin, rate, block);
        instance.setParameter (parameterUri ("input"), 40.0f);
        instance.setParameter (parameterUri ("ratio"), 4.0f);
        instance.setParameter (parameterUri ("mix"), 0.75f);
        instance.setParameter (parameterUri ("trim"), 0.0f);
        instance.run (nullptr, nullptr, block);
        return instance.saveState();
    }
}

// The damaged state strings of real sessions: counts that lie, strings that
// end early or go on, and no string at all. Each leaves the state as it was.
TEST_F (LilvHost, DamagedStateStringsChangeNothing)
{
    const SavedState saved (savedStateOfAMovedInstance (world, plugin));
    ASSERT_TRUE (saved.found()) << saved.text;
    const auto value = saved.value();
    const auto count = countOf (value);
    const auto digits = digitsOf (value);

    const std::pair<const char*, std::string> rows[] = {
        // clang-format off
        { "a negative count", saved.withValue ("-1." + digits) },
        { "a count too large for any number", saved.withValue ("99999999999999999999." + digits) },
        { "a count of 2^32", saved.withValue ("4294967296." + digits) },
        { "a count one too large", saved.withValue (std::to_string (std::stoll (count) + 1) + "." + digits) },
        { "a count one too small", saved.withValue (std::to_string (std::stoll (count) - 1) + "." + digits) },
        { "a count in another spelling", saved.withValue ("0" + count + "." + digits) },
        { "no count", saved.withValue ("." + digits) },
        { "no dot", saved.withValue (count + digits) },
        { "nothing", saved.withValue ("") },
        { "only the count", saved.withValue (count + ".") },
        { "cut short", saved.withValue (value.substr (0, value.size() / 2)) },
        { "a digit too many", saved.withValue (value + "A") },
        { "a character no digit is", saved.withValue (count + "." + digits.substr (1) + "*") },
        { "an integer instead", saved.withLiteral ("42") },
        // clang-format on
    };

    lv2host::Instance instance (world, plugin, rate, block);
    ASSERT_TRUE (instance.restoreState (saved.text));
    ASSERT_EQ (instance.saveState(), saved.text);

    for (const auto& [what, text] : rows)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (instance.restoreState (text)) << "lilv could not read it:\n"
                                                   << text;
        EXPECT_EQ (instance.saveState(), saved.text);
    }
}

TEST_F (LilvHost, ThousandsOfDamagedStatesAreRefusedOrLoadAndNeverTakeTheHostDown)
{
    const auto seed = envOr ("ZEVO_FUZZ_SEED", 20261217);
    const auto rounds = envOr ("ZEVO_FUZZ_ROUNDS", 10000);

    const SavedState saved (savedStateOfAMovedInstance (world, plugin));
    ASSERT_TRUE (saved.found()) << saved.text;

    lv2host::Instance instance (world, plugin, rate, block);
    ASSERT_TRUE (instance.restoreState (saved.text));
    ASSERT_EQ (instance.saveState(), saved.text);

    std::mt19937 random ((std::mt19937::result_type) seed);
    const Damage kinds[] = { Damage::lyingCount, Damage::cutShort, Damage::grownByJunk,
                             Damage::otherType, Damage::digits, Damage::block };
    int unreadable = 0, refused = 0, loaded = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto kind = kinds[round % (int) std::size (kinds)];
        const auto damaged = damage (saved, kind, random);
        SCOPED_TRACE ("ZEVO_FUZZ_SEED=" + std::to_string (seed) + ", round " + std::to_string (round) + ": " + nameOf (kind));

        if (! instance.restoreState (damaged))
        {
            ++unreadable;  // lilv itself refused the text: nothing reached the plug-in
            continue;
        }

        const auto now = instance.saveState();
        const auto changed = now != saved.text;
        ++(changed ? loaded : refused);

        if (isAlwaysRefused (kind))
        {
            ASSERT_FALSE (changed) << "the plug-in took a damaged state string:\n"
                                   << damaged;
        }

        ASSERT_EQ (firstBadOutputSample (instance, random), std::string());

        // What the plug-in took, it saves as a state that loads again, and
        // means the same: a project reopened from that save sounds as one
        // opened from the damaged state did.
        if (changed)
        {
            lv2host::Instance other (world, plugin, rate, block);
            ASSERT_TRUE (other.restoreState (now));
            lv2host::Instance fromDamaged (world, plugin, rate, block);
            ASSERT_TRUE (fromDamaged.restoreState (damaged));
            const auto noise = random();
            ASSERT_EQ (outputFor (other, noise), outputFor (fromDamaged, noise)) << "the save means other settings:\n"
                                                                                 << now;
            ASSERT_EQ (firstBadOutputSample (other, random), std::string());
        }

        ASSERT_TRUE (instance.restoreState (saved.text));
        ASSERT_EQ (instance.saveState(), saved.text);
    }

    RecordProperty ("unreadable", unreadable);
    RecordProperty ("refused", refused);
    RecordProperty ("loaded", loaded);
    std::printf ("%d rounds (seed %d): %d refused by the plug-in, %d loaded, %d unreadable by lilv\n", rounds, seed, refused,
                 loaded, unreadable);
}
