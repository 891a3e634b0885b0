#include "LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lv2host
{
    //==========================================================================
    UridTable::UridTable()
    {
        mapData.handle = this;
        mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridTable*> (handle)->map (uri); };
        unmapData.handle = this;
        unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridTable*> (handle)->unmap (urid); };
    }

    LV2_URID UridTable::map (const char* uri)
    {
        if (const auto found = ids.find (uri); found != ids.end())
            return found->second;
        uris.push_back (std::make_unique<std::string> (uri));
        const auto urid = (LV2_URID) uris.size();
        ids.emplace (uri, urid);
        return urid;
    }

    const char* UridTable::unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
    }

    //==========================================================================
    World::World() : world (lilv_world_new())
    {
        lilv_world_load_all (world);
    }

    World::~World()
    {
        lilv_world_free (world);
    }

    const LilvPlugin* World::findPlugin (const std::string& uri) const
    {
        LilvNode* node = lilv_new_uri (world, uri.c_str());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        // lilv reads a plug-in's data files only when it needs them; the
        // queries below ask the world directly, so read them now.
        if (plugin != nullptr)
            lilv_world_load_resource (world, node);
        lilv_node_free (node);
        return plugin;
    }

    std::vector<std::string> World::objectsOf (const std::string& subject, const std::string& predicate) const
    {
        LilvNode* s = lilv_new_uri (world, subject.c_str());
        LilvNode* p = lilv_new_uri (world, predicate.c_str());
        LilvNodes* found = lilv_world_find_nodes (world, s, p, nullptr);
        std::vector<std::string> result;
        LILV_FOREACH (nodes, i, found)
        {
            const LilvNode* node = lilv_nodes_get (found, i);
            result.emplace_back (lilv_node_is_uri (node) ? lilv_node_as_uri (node) : lilv_node_as_string (node));
        }
        lilv_nodes_free (found);
        lilv_node_free (p);
        lilv_node_free (s);
        return result;
    }

    std::vector<std::string> World::nestedObjectsOf (const std::string& subject, const std::string& predicate,
                                                     const std::string& inner) const
    {
        LilvNode* s = lilv_new_uri (world, subject.c_str());
        LilvNode* p = lilv_new_uri (world, predicate.c_str());
        LilvNode* i = lilv_new_uri (world, inner.c_str());
        LilvNodes* objects = lilv_world_find_nodes (world, s, p, nullptr);
        std::vector<std::string> result;
        LILV_FOREACH (nodes, n, objects)
        if (LilvNode* value = lilv_world_get (world, lilv_nodes_get (objects, n), i, nullptr))
        {
            result.emplace_back (lilv_node_as_string (value));
            lilv_node_free (value);
        }
        lilv_nodes_free (objects);
        lilv_node_free (i);
        lilv_node_free (p);
        lilv_node_free (s);
        return result;
    }

    //==========================================================================
    namespace
    {
        bool portIs (LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, const char* classUri)
        {
            LilvNode* node = lilv_new_uri (world, classUri);
            const bool is = lilv_port_is_a (plugin, port, node);
            lilv_node_free (node);
            return is;
        }

        bool portHasDesignation (LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, const char* designation)
        {
            LilvNode* predicate = lilv_new_uri (world, LV2_CORE__designation);
            LilvNodes* values = lilv_port_get_value (plugin, port, predicate);
            bool has = false;
            LILV_FOREACH (nodes, i, values)
            has = has || std::strcmp (lilv_node_as_uri (lilv_nodes_get (values, i)), designation) == 0;
            lilv_nodes_free (values);
            lilv_node_free (predicate);
            return has;
        }

        // The size the plug-in asks for its atom buffers (rsz:minimumSize), or
        // a generous default.
        size_t atomBufferBytes (LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port)
        {
            LilvNode* predicate = lilv_new_uri (world, "http://lv2plug.in/ns/ext/resize-port#minimumSize");
            LilvNodes* values = lilv_port_get_value (plugin, port, predicate);
            size_t bytes = 65536;
            if (values != nullptr && lilv_nodes_size (values) > 0)
                bytes = std::max (bytes, (size_t) lilv_node_as_int (lilv_nodes_get_first (values)));
            lilv_nodes_free (values);
            lilv_node_free (predicate);
            return bytes;
        }

    }

    Instance::Instance (World& w, const LilvPlugin* p, double sampleRate, int maxBlockLength)
        : world (w), plugin (p), maxBlock (maxBlockLength), sampleRateOption ((float) sampleRate),
          silence ((size_t) maxBlockLength, 0.0f), discard ((size_t) maxBlockLength, 0.0f)
    {
        const auto atomInt = urids.map (LV2_ATOM__Int);
        const auto atomFloat = urids.map (LV2_ATOM__Float);
        options = {
            // clang-format off
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            // clang-format on
        };

        mapFeature = { LV2_URID__map, urids.mapFeatureData() };
        unmapFeature = { LV2_URID__unmap, urids.unmapFeatureData() };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedBlockFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;
        connectPorts();
        lilv_instance_activate (instance);
    }

    Instance::~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    void Instance::connectPorts()
    {
        auto* w = world.get();
        float minimum[256], maximum[256], defaults[256];
        const auto count = lilv_plugin_get_num_ports (plugin);
        if (count > 256)
            throw std::runtime_error ("too many ports");
        lilv_plugin_get_port_ranges_float (plugin, minimum, maximum, defaults);

        for (uint32_t index = 0; index < count; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool input = portIs (w, plugin, port, LV2_CORE__InputPort);

            if (portIs (w, plugin, port, LV2_CORE__AudioPort))
            {
                (input ? audioIn : audioOut).push_back (index);
            }
            else if (portIs (w, plugin, port, LV2_ATOM__AtomPort))
            {
                auto& buffer = input ? atomIn : atomOut;
                buffer.assign ((atomBufferBytes (w, plugin, port) + 7) / 8, 0);
                lilv_instance_connect_port (instance, index, buffer.data());
                atomPorts.push_back (index);
            }
            else if (portIs (w, plugin, port, LV2_CORE__ControlPort))
            {
                auto& control = controls[index];
                control.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                control.value = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                if (! input && portHasDesignation (w, plugin, port, LV2_CORE__latency))
                    latencyPort = (int) index;
                lilv_instance_connect_port (instance, index, &control.value);
            }
        }
    }

    void Instance::disconnectEventPorts()
    {
        for (const auto index : atomPorts)
            lilv_instance_connect_port (instance, index, nullptr);
        eventPortsConnected = false;
    }

    void Instance::setParameter (const std::string& parameterUri, float value)
    {
        pendingSets.emplace_back (urids.map (parameterUri.c_str()), value);
    }

    void Instance::writeEventsToAtomInput()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, urids.mapFeatureData());
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (uint64_t));

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        pendingSets.clear();
    }

    void Instance::run (const float* const* in, float* const* out, int frames, MissingPorts missing)
    {
        if (frames > maxBlock)
            throw std::runtime_error ("a run longer than the largest block length");

        const auto connectSilence = missing == MissingPorts::silence;
        for (size_t c = 0; c < audioIn.size(); ++c)
        {
            const float* given = in != nullptr ? in[c] : nullptr;
            lilv_instance_connect_port (instance, audioIn[c],
                                        const_cast<float*> (given != nullptr ? given : connectSilence ? silence.data()
                                                                                                      : nullptr));
        }
        for (size_t c = 0; c < audioOut.size(); ++c)
        {
            float* given = out != nullptr ? out[c] : nullptr;
            lilv_instance_connect_port (instance, audioOut[c], given != nullptr ? given : connectSilence ? discard.data()
                                                                                                         : nullptr);
        }

        if (eventPortsConnected)
        {
            writeEventsToAtomInput();

            // The output sequence's capacity, as the atom extension asks hosts
            // to announce it: a Chunk the size of the whole buffer.
            auto* output = reinterpret_cast<LV2_Atom*> (atomOut.data());
            output->type = urids.map (LV2_ATOM__Chunk);
            output->size = (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        }

        lilv_instance_run (instance, (uint32_t) frames);
    }

    int Instance::latency() const
    {
        if (latencyPort < 0)
            return -1;
        return (int) std::lround (controls.at ((uint32_t) latencyPort).value);
    }

    ControlPortValue* Instance::controlPortBySymbol (const char* symbol)
    {
        for (auto& [index, control] : controls)
            if (control.symbol == symbol)
                return &control;
        return nullptr;
    }

    const void* Instance::portValueForState (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<Instance*> (self);
        if (auto* control = host.controlPortBySymbol (symbol))
        {
            *size = sizeof (float);
            *type = host.urids.map (LV2_ATOM__Float);
            return &control->value;
        }
        *size = 0;
        *type = 0;
        return nullptr;
    }

    void Instance::setPortValueFromState (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Instance*> (self);
        if (auto* control = host.controlPortBySymbol (symbol); control != nullptr && size == sizeof (float)
                                                               && type == host.urids.map (LV2_ATOM__Float))
            std::memcpy (&control->value, value, sizeof (float));
    }

    std::string Instance::saveState()
    {
        LilvState* state = lilv_state_new_from_instance (plugin, instance, urids.mapFeatureData(), nullptr, nullptr, nullptr,
                                                         nullptr, portValueForState, this,
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        if (state == nullptr)
            throw std::runtime_error ("the plug-in gave no state");
        char* text = lilv_state_to_string (world.get(), urids.mapFeatureData(), urids.unmapFeatureData(), state,
                                           "urn:zevo:test:state", nullptr);
        lilv_state_free (state);
        if (text == nullptr)
            throw std::runtime_error ("lilv could not write the state");
        std::string result (text);
        lilv_free (text);
        return result;
    }

    bool Instance::restoreState (const std::string& text)
    {
        LilvState* state = lilv_state_new_from_string (world.get(), urids.mapFeatureData(), text.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance, setPortValueFromState, this, 0, features.data());
        lilv_state_free (state);
        return true;
    }

    void Instance::restorePreset (const std::string& presetUri)
    {
        LilvNode* preset = lilv_new_uri (world.get(), presetUri.c_str());
        lilv_world_load_resource (world.get(), preset);
        LilvState* state = lilv_state_new_from_world (world.get(), urids.mapFeatureData(), preset);
        lilv_node_free (preset);
        if (state == nullptr)
            throw std::runtime_error ("lilv could not read the preset " + presetUri);
        lilv_state_restore (state, instance, setPortValueFromState, this, 0, features.data());
        lilv_state_free (state);
    }
}
