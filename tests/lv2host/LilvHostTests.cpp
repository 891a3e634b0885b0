// The LV2 bundle as a host that is not JUCE sees it: a small lilv host finds
// the installed bundle, instantiates it with the features it requires, sets
// parameters through patch:Set, renders, and saves and restores its state.
#include "LilvHostFixture.h"
#include "resources/presets/FactoryPresets.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

using namespace lv2test;

namespace
{
    const std::string lv2Core = "http://lv2plug.in/ns/lv2core#";
    const std::string rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

    bool contains (const std::vector<std::string>& values, const std::string& wanted)
    {
        return std::find (values.begin(), values.end(), wanted) != values.end();
    }

    // Drums-and-tones-like material after a stretch of silence. The plug-in
    // glides its gains and mix to values a host sets while it plays; in the
    // silence the glide settles, so what follows depends only on the settings.
    Audio testSignal (double sampleRate, double leadInSeconds, double seconds)
    {
        constexpr double pi = 3.14159265358979323846;
        Audio audio;
        audio.sampleRate = sampleRate;
        const auto leadIn = (int) (leadInSeconds * sampleRate);
        const auto length = leadIn + (int) (seconds * sampleRate);
        audio.channels.assign (2, std::vector<float> ((size_t) length, 0.0f));
        for (int c = 0; c < 2; ++c)
            for (int i = leadIn; i < length; ++i)
            {
                const auto t = (i - leadIn) / sampleRate;
                const auto beat = std::fmod (t, 0.25);
                audio.channels[(size_t) c][(size_t) i] = (float) (0.4 * std::sin (2.0 * pi * 110.0 * t) * std::exp (-8.0 * beat)
                                                                  + 0.1 * std::sin (2.0 * pi * (660.0 + 40.0 * c) * t));
            }
        return audio;
    }

    // Renders in host-sized blocks, feeding the reported latency's worth of
    // silence after the input and dropping as much from the front, so output
    // sample n lines up with input sample n, as a host's bounce does.
    Audio renderThrough (lv2host::Instance& instance, const Audio& input, int blockSize)
    {
        Audio output;
        output.sampleRate = input.sampleRate;
        output.channels.assign (input.channels.size(), std::vector<float> ((size_t) input.length(), 0.0f));

        std::vector<std::vector<float>> inBlock (input.channels.size(), std::vector<float> ((size_t) blockSize));
        std::vector<std::vector<float>> outBlock (input.channels.size(), std::vector<float> ((size_t) blockSize));
        std::vector<const float*> in;
        std::vector<float*> out;
        for (size_t c = 0; c < input.channels.size(); ++c)
        {
            in.push_back (inBlock[c].data());
            out.push_back (outBlock[c].data());
        }

        int latency = -1;
        for (int position = 0; latency < 0 || position < input.length() + latency; position += blockSize)
        {
            for (size_t c = 0; c < input.channels.size(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    inBlock[c][(size_t) i] = position + i < input.length() ? input.channels[c][(size_t) (position + i)] : 0.0f;

            instance.run (in.data(), out.data(), blockSize);
            latency = instance.latency();
            EXPECT_GE (latency, 0);
            latency = std::max (latency, 0);

            for (size_t c = 0; c < input.channels.size(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (const auto at = position + i - latency; at >= 0 && at < input.length())
                        output.channels[c][(size_t) at] = outBlock[c][(size_t) i];
        }
        return output;
    }

    float largestDifference (const Audio& a, const Audio& b)
    {
        float largest = 0.0f;
        for (size_t c = 0; c < a.channels.size(); ++c)
            for (size_t i = 0; i < a.channels[c].size(); ++i)
                largest = std::max (largest, std::abs (a.channels[c][i] - b.channels[c][i]));
        return largest;
    }

    struct Setting
    {
        const char* id;
        float plainValue;        // what patch:Set carries
        const char* renderText;  // the same for zevo-render --set
    };

    const Setting settings[] = {
        // clang-format off
        { "input", 40.0f, "input=40" },
        { "attack", 120.0f, "attack=120" },
        { "release", 300.0f, "release=300" },
        { "ratio", 4.0f, "ratio=ALL" },
        { "mix", 0.75f, "mix=75" },
        // clang-format on
    };
}

TEST_F (LilvHost, FindsTheInstalledBundleAndWhatItAsksOfAHost)
{
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "ZEVO DORO UMBRA");
    lilv_node_free (name);
    EXPECT_NE (std::string (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin))).find (installed.scratch.folder.string()),
               std::string::npos);
    // Listed with the compressors.
    EXPECT_TRUE (contains (world.objectsOf (pluginUri, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                           lv2Core + "CompressorPlugin"));

    // The version, as LV2 hosts read it: the release, and the minor and
    // micro versions (the major one is in the URI, which never changes).
    EXPECT_EQ (world.nestedObjectsOf (pluginUri, "http://usefulinc.com/ns/doap#release", "http://usefulinc.com/ns/doap#revision"),
               std::vector<std::string> { "1.0.0" });
    EXPECT_EQ (world.objectsOf (pluginUri, lv2Core + "minorVersion"), std::vector<std::string> { "0" });
    EXPECT_EQ (world.objectsOf (pluginUri, lv2Core + "microVersion"), std::vector<std::string> { "0" });

    // The features a host must give, and the reported latency.
    const auto required = world.objectsOf (pluginUri, lv2Core + "requiredFeature");
    for (const char* feature : { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                 "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_TRUE (contains (required, feature)) << feature;
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));

    // The editor is its UI, embedded in the host's X11 window.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    ASSERT_NE (uis, nullptr);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    LilvNode* x11 = lilv_new_uri (world.get(), LV2_UI__X11UI);
    EXPECT_TRUE (lilv_ui_is_a (lilv_uis_get (uis, lilv_uis_begin (uis)), x11));
    lilv_node_free (x11);
    lilv_uis_free (uis);
}

TEST_F (LilvHost, ParametersCarryTheirRangesDefaultsAndUnits)
{
    struct Row
    {
        const char* id;
        const char* label;
        const char* minimum;
        const char* maximum;
        const char* defaultValue;
        const char* unit;
    };
    const Row rows[] = {
        // clang-format off
        { "input", "Input", "0", "60", "28", "http://lv2plug.in/ns/extensions/units#db" },
        { "output", "Output", "-24", "24", "0", "http://lv2plug.in/ns/extensions/units#db" },
        { "attack", "Attack", "20", "800", "450", nullptr },
        { "release", "Release", "50", "1100", "450", "http://lv2plug.in/ns/extensions/units#ms" },
        { "ratio", "Ratio", "0", "4", "0", nullptr },
        { "mix", "Mix", "0", "1", "1", nullptr },
        { "trim", "Auto Trim", "0", "1", "1", nullptr },
        { "active", "In", "0", "1", "1", nullptr },
        // clang-format on
    };

    const auto writable = world.objectsOf (pluginUri, "http://lv2plug.in/ns/ext/patch#writable");
    EXPECT_EQ (writable.size(), std::size (rows));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto uri = parameterUri (row.id);
        EXPECT_TRUE (contains (writable, uri));
        EXPECT_EQ (world.objectsOf (uri, rdfsLabel), std::vector<std::string> { row.label });
        const auto number = [&] (const char* predicate) { return std::stod (world.objectsOf (uri, lv2Core + predicate).at (0)); };
        EXPECT_DOUBLE_EQ (number ("minimum"), std::stod (row.minimum));
        EXPECT_DOUBLE_EQ (number ("maximum"), std::stod (row.maximum));
        EXPECT_DOUBLE_EQ (number ("default"), std::stod (row.defaultValue));
        if (row.unit != nullptr)
        {
            EXPECT_EQ (world.objectsOf (uri, "http://lv2plug.in/ns/extensions/units#unit"), std::vector<std::string> { row.unit });
        }
    }

    // LV2 has no unit for microseconds, so ATTACK carries its own.
    EXPECT_EQ (world.nestedObjectsOf (parameterUri ("attack"), "http://lv2plug.in/ns/extensions/units#unit",
                                      "http://lv2plug.in/ns/extensions/units#symbol"),
               std::vector<std::string> { "\xc2\xb5s" });

    // Choices and switches show the plug-in's own texts.
    auto sorted = [] (std::vector<std::string> v) { std::sort (v.begin(), v.end()); return v; };
    const auto labels = [&] (const char* id) { return sorted (world.nestedObjectsOf (parameterUri (id), lv2Core + "scalePoint", rdfsLabel)); };
    EXPECT_EQ (labels ("ratio"), sorted ({ "4", "8", "12", "20", "ALL" }));
    EXPECT_EQ (labels ("active"), sorted ({ "Off", "On" }));
}

TEST_F (LilvHost, RenderAlignedByTheReportedLatencyMatchesZevoRenderThroughTheVst3)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto input = testSignal (rate, 0.5, 1.5);
    Scratch scratch;
    writeWav (scratch.file ("input.wav"), input);

    std::vector<std::string> arguments { scratch.file ("input.wav").string(), "--float", "--no-picture",
                                         "--out", scratch.file ("vst3.wav").string(), "--block", std::to_string (block) };
    lv2host::Instance instance (world, plugin, rate, block);
    ASSERT_TRUE (instance.isValid());
    ASSERT_EQ (instance.audioInputs(), 2);
    ASSERT_EQ (instance.audioOutputs(), 2);
    for (const auto& setting : settings)
    {
        instance.setParameter (parameterUri (setting.id), setting.plainValue);
        arguments.insert (arguments.end(), { "--set", setting.renderText });
    }

    const auto lv2 = renderThrough (instance, input, block);
    EXPECT_EQ (instance.latency(), 49);
    writeWav (scratch.file ("lv2.wav"), lv2);

    ASSERT_EQ (runRender (arguments, scratch.file ("render.log")), 0) << "see " << scratch.file ("render.log");
    const auto vst3 = readWav (scratch.file ("vst3.wav"));
    const auto lv2Read = readWav (scratch.file ("lv2.wav"));
    ASSERT_EQ (vst3.length(), input.length());
    ASSERT_EQ (lv2Read.length(), input.length());

    // The same within float rounding, and far from the input: both
    // compressed, with the same settings.
    EXPECT_LT (largestDifference (lv2Read, vst3), 1.0e-6f);
    EXPECT_GT (largestDifference (lv2Read, input), 0.05f);
}

TEST_F (LilvHost, StateSavedThroughTheStateInterfaceRestoresIntoAnotherInstance)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    const auto input = testSignal (rate, 0.0, 0.5);

    // The settings reach the first instance through patch:Set; its state,
    // written out as lilv writes it to disk, carries them to the second.
    std::string saved;
    {
        lv2host::Instance first (world, plugin, rate, block);
        ASSERT_TRUE (first.isValid());
        for (const auto& setting : settings)
            first.setParameter (parameterUri (setting.id), setting.plainValue);
        first.run (nullptr, nullptr, block);
        saved = first.saveState();
    }
    EXPECT_NE (saved.find (pluginUri), std::string::npos) << saved;

    lv2host::Instance restored (world, plugin, rate, block);
    ASSERT_TRUE (restored.restoreState (saved));
    const auto fromState = renderThrough (restored, input, block);

    // The same settings sent straight to a fresh instance, and no settings.
    lv2host::Instance direct (world, plugin, rate, block);
    for (const auto& setting : settings)
        direct.setParameter (parameterUri (setting.id), setting.plainValue);
    const auto fromPatchSet = renderThrough (direct, input, block);
    lv2host::Instance untouched (world, plugin, rate, block);
    const auto fromDefaults = renderThrough (untouched, input, block);

    EXPECT_EQ (largestDifference (fromState, fromPatchSet), 0.0f);
    EXPECT_GT (largestDifference (fromState, fromDefaults), 0.01f);
}

// The factory presets as an LV2 host lists and applies them: from the
// presets bundle installed beside the plug-in, each with its name and its
// line of description, and each sounding as zevo-render's --preset of that
// name does through the VST3 (which sets the table's values).
TEST_F (LilvHost, ListsTheInstalledFactoryPresetsAndEachSoundsAsItsTableValues)
{
    const std::string presetClass = "http://lv2plug.in/ns/ext/presets#Preset";
    LilvNode* presetNode = lilv_new_uri (world.get(), presetClass.c_str());
    LilvNodes* related = lilv_plugin_get_related (plugin, presetNode);
    lilv_node_free (presetNode);

    std::map<std::string, std::string> uriByName;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (world.get(), preset);
        const std::string uri = lilv_node_as_uri (preset);
        const auto labels = world.objectsOf (uri, rdfsLabel);
        ASSERT_EQ (labels.size(), 1u) << uri;
        uriByName[labels[0]] = uri;
    }
    lilv_nodes_free (related);

    // The plug-in's single program is listed too, as it always was.
    EXPECT_EQ (uriByName.count ("ZEVO DORO UMBRA"), 1u);
    EXPECT_EQ (uriByName.size(), std::size (FactoryPresets::all) + 1);

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto input = testSignal (rate, 0.5, 1.0);
    Scratch scratch;
    writeWav (scratch.file ("input.wav"), input);

    for (const auto& row : FactoryPresets::all)
    {
        SCOPED_TRACE (row.name);
        ASSERT_EQ (uriByName.count (row.name), 1u);
        const auto& uri = uriByName[row.name];
        EXPECT_EQ (world.objectsOf (uri, "http://www.w3.org/2000/01/rdf-schema#comment"), std::vector<std::string> { row.description });

        lv2host::Instance instance (world, plugin, rate, block);
        ASSERT_TRUE (instance.isValid());
        instance.restorePreset (uri);
        const auto lv2 = renderThrough (instance, input, block);

        ASSERT_EQ (runRender ({ scratch.file ("input.wav").string(), "--float", "--no-picture", "--preset", row.name,
                                "--out", scratch.file ("vst3.wav").string(), "--block", std::to_string (block) },
                              scratch.file ("render.log")),
                   0)
            << "see " << scratch.file ("render.log");
        const auto vst3 = readWav (scratch.file ("vst3.wav"));
        ASSERT_EQ (vst3.length(), input.length());
        EXPECT_LT (largestDifference (lv2, vst3), 1.0e-6f);
    }
}

TEST_F (LilvHost, UnconnectedEventPortsLeaveTheAudioAsItIs)
{
    // A host with no use for the event ports may leave them unconnected: the
    // plug-in hears no parameter changes then, reports nothing, and must go
    // on sounding as an instance at its defaults does.
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    lv2host::Instance breaking (world, plugin, rate, block), keeping (world, plugin, rate, block);
    ASSERT_TRUE (breaking.isValid() && keeping.isValid());
    breaking.disconnectEventPorts();

    const auto input = testSignal (rate, 0.0, 0.3);
    EXPECT_EQ (largestDifference (renderThrough (breaking, input, block), renderThrough (keeping, input, block)), 0.0f);
}

// A host that leaves audio ports unconnected (null) breaks the LV2 rules, and
// some do: each missing input is heard as silence and each missing output is
// written nowhere. The connected outputs, and everything after the host
// connects all ports again, sound exactly as for a host that connected a
// silent buffer instead.
TEST_F (LilvHost, UnconnectedAudioPortsAreSilentInputsAndUnwrittenOutputs)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    struct Case
    {
        const char* what;
        bool inputs[2];  // left, right connected
        bool outputs[2];
    };
    const Case cases[] = {
        // clang-format off
        { "right unconnected", { true, false }, { true, false } },
        { "left unconnected", { false, true }, { false, true } },
        { "only the outputs", { false, false }, { true, true } },
        { "only the inputs", { true, true }, { false, false } },
        { "none", { false, false }, { false, false } },
        // clang-format on
    };

    const auto input = testSignal (rate, 0.0, 0.2);
    const std::vector<float> silent ((size_t) block, 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        lv2host::Instance breaking (world, plugin, rate, block), keeping (world, plugin, rate, block);
        ASSERT_TRUE (breaking.isValid() && keeping.isValid());
        for (auto* instance : { &breaking, &keeping })
            instance->setParameter (parameterUri ("input"), 45.0f);

        std::vector<float> inBlock[2], outBreaking[2], outKeeping[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            inBlock[ch].resize ((size_t) block);
            outBreaking[ch].assign ((size_t) block, 0.0f);
            outKeeping[ch].assign ((size_t) block, 0.0f);
        }

        for (int position = 0; position + block <= input.length(); position += block)
        {
            const float* inGiven[2] {};
            const float* inKeeping[2] {};
            float* outGiven[2] {};
            float* outKept[2] {};
            for (int ch = 0; ch < 2; ++ch)
            {
                std::copy_n (input.channels[(size_t) ch].begin() + position, block, inBlock[ch].begin());
                inGiven[ch] = c.inputs[ch] ? inBlock[ch].data() : nullptr;
                inKeeping[ch] = c.inputs[ch] ? inBlock[ch].data() : silent.data();
                outGiven[ch] = c.outputs[ch] ? outBreaking[ch].data() : nullptr;
                outKept[ch] = outKeeping[ch].data();
            }
            breaking.run (inGiven, outGiven, block, lv2host::Instance::MissingPorts::unconnected);
            keeping.run (inKeeping, outKept, block);

            for (int ch = 0; ch < 2; ++ch)
            {
                if (c.outputs[ch])
                {
                    ASSERT_EQ (outBreaking[ch], outKeeping[ch]) << "channel " << ch << ", block at " << position;
                }
            }
        }

        const auto after = testSignal (rate, 0.0, 0.1);
        EXPECT_EQ (largestDifference (renderThrough (breaking, after, block), renderThrough (keeping, after, block)), 0.0f);
    }
}
