#pragma once

// A small LV2 host on Debian's lilv, the library most Linux LV2 hosts build
// on: it finds a plug-in on the LV2 path, gives it the features it requires
// (URID map and unmap, options with the sample rate and the largest block,
// bounded block length), connects every port, sends parameter changes as
// patch:Set messages on the atom input, runs it in host-sized blocks and
// saves and restores its state through the LV2 state interface.
//
// Nothing of JUCE is used here, so what the plug-in's LV2 side does for a
// host that is not built on JUCE is exactly what is tested.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
    // The host's URI <-> URID table, handed to the plug-in as urid:map and
    // urid:unmap.
    class UridTable
    {
    public:
        UridTable();
        UridTable (const UridTable&) = delete;
        UridTable& operator= (const UridTable&) = delete;

        LV2_URID map (const char* uri);
        const char* unmap (LV2_URID urid) const;

        LV2_URID_Map* mapFeatureData() { return &mapData; }
        LV2_URID_Unmap* unmapFeatureData() { return &unmapData; }

    private:
        std::vector<std::unique_ptr<std::string>> uris;  // index + 1 is the URID
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map mapData;
        LV2_URID_Unmap unmapData;
    };

    // The lilv world, loaded from LV2_PATH (or lilv's default folders).
    class World
    {
    public:
        World();
        ~World();
        World (const World&) = delete;
        World& operator= (const World&) = delete;

        LilvWorld* get() const noexcept { return world; }
        const LilvPlugin* findPlugin (const std::string& uri) const;

        // The objects of (subject, predicate, ?) as strings (URIs or literals).
        std::vector<std::string> objectsOf (const std::string& subject, const std::string& predicate) const;

        // One step further for objects that are blank nodes: the values of
        // inner for each object of (subject, predicate, ?). The labels of a
        // parameter's scale points, or the revision of a release.
        std::vector<std::string> nestedObjectsOf (const std::string& subject, const std::string& predicate,
                                                  const std::string& inner) const;

    private:
        LilvWorld* world;
    };

    struct ControlPortValue
    {
        std::string symbol;
        float value = 0.0f;
    };

    class Instance
    {
    public:
        Instance (World& world, const LilvPlugin* plugin, double sampleRate, int maxBlockLength);
        ~Instance();
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool isValid() const noexcept { return instance != nullptr; }
        int audioInputs() const noexcept { return (int) audioIn.size(); }
        int audioOutputs() const noexcept { return (int) audioOut.size(); }

        // Queues a patch:Set of the parameter (its URI) to the plain value; it
        // reaches the plug-in at the start of the next run.
        void setParameter (const std::string& parameterUri, float value);

        // What a run does with an audio port the caller leaves out (a null
        // pointer, or no array at all): connect it to silence or to a buffer
        // that is thrown away, as a careful host does, or leave it
        // unconnected (null), as some hosts do.
        enum class MissingPorts
        {
            silence,
            unconnected
        };

        // Leaves both event (atom) ports unconnected from now on, as a host
        // with no use for them may: no parameter changes reach the plug-in,
        // and whatever it reports is written nowhere.
        void disconnectEventPorts();

        // One run of frames (at most the largest block length): in and out
        // hold one pointer per audio port.
        void run (const float* const* in, float* const* out, int frames, MissingPorts missing = MissingPorts::silence);

        // The latency the plug-in reports on its latency port (after a run).
        int latency() const;

        // Through the LV2 state interface, serialised as lilv writes state to
        // disk (Turtle), and restored from that text into this instance.
        // restoreState returns false when lilv cannot read the text at all
        // (then nothing reaches the plug-in).
        std::string saveState();
        bool restoreState (const std::string& text);

        // A preset the world knows (from an installed presets bundle),
        // applied as a host applies it.
        void restorePreset (const std::string& presetUri);

    private:
        void connectPorts();
        void writeEventsToAtomInput();
        ControlPortValue* controlPortBySymbol (const char* symbol);

        // lilv's callbacks for the control inputs' values in a state.
        static const void* portValueForState (const char* symbol, void* self, uint32_t* size, uint32_t* type);
        static void setPortValueFromState (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

        World& world;
        const LilvPlugin* plugin;
        UridTable urids;
        int32_t maxBlock;
        int32_t minBlock = 1;  // any length up to the largest, as bounded block length allows
        float sampleRateOption;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedBlockFeature;
        std::vector<const LV2_Feature*> features;
        LilvInstance* instance = nullptr;

        std::vector<uint32_t> audioIn, audioOut;
        std::map<uint32_t, ControlPortValue> controls;
        int latencyPort = -1;
        std::vector<uint64_t> atomIn, atomOut;  // 8-byte aligned, as atoms must be
        std::vector<uint32_t> atomPorts;
        bool eventPortsConnected = true;
        std::vector<std::pair<LV2_URID, float>> pendingSets;
        std::vector<float> silence, discard;  // for audio ports the caller leaves out
    };
}
