// zevo-preset-writer: writes the factory presets (resources/presets/
// FactoryPresets.h) as the files hosts list, from the built VST3 module:
//
//   zevo-preset-writer VST3_BUNDLE OUTPUT_FOLDER
//
//   OUTPUT_FOLDER/vst3/NAME.vstpreset          one VST3 preset file each, as
//                                              a DAW saves it from the plug-in
//   OUTPUT_FOLDER/lv2/ZEVO DORO UMBRA Presets.lv2/
//                                              an LV2 presets bundle: each
//                                              preset as the plug-in's own
//                                              saved state
//
// Each preset is made by a real instance: the plug-in is hosted as a DAW
// hosts it, every value is set from its text by the plug-in's own parser and
// read back, and the files hold the state it then saves. A value the plug-in
// does not read back as written stops the build.
#include "PluginBundles.h"
#include "resources/presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <stdexcept>

namespace
{
    const juce::String pluginUri = "urn:zevo:doro-umbra";
    const juce::String lv2BundleName = "ZEVO DORO UMBRA Presets.lv2";

    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // The part of a preset's URI after the plug-in's: "Lead Vocal" gives
    // "factory:lead-vocal".
    juce::String uriName (const juce::String& name)
    {
        return "factory:" + name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").replaceCharacter (' ', '-');
    }

    juce::String turtleString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::AudioProcessorParameter& parameterFor (juce::AudioPluginInstance& instance, const ParameterTable::Parameter& wanted)
    {
        const auto vst3Id = juce::String (ParameterTable::vst3IdOf (wanted));
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter); hosted != nullptr && hosted->getParameterID() == vst3Id)
                return *parameter;
        throw std::runtime_error (std::string ("the plug-in has no parameter ") + wanted.id);
    }

    juce::MemoryBlock presetOf (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
            juce::MemoryBlock preset;
        } visitor;
        instance.getExtensions (visitor);
        if (visitor.preset.isEmpty())
            throw std::runtime_error ("the plug-in gave no preset (is the bundle a VST3?)");
        return visitor.preset;
    }

    // The component state inside a .vstpreset (its "Comp" chunk), by the
    // file's own chunk list.
    juce::MemoryBlock componentState (const juce::MemoryBlock& preset)
    {
        juce::MemoryInputStream in (preset, false);
        char magic[4] {};
        in.read (magic, 4);
        if (juce::String (magic, 4) != "VST3")
            throw std::runtime_error ("not a VST3 preset");
        in.readInt();           // version
        in.skipNextBytes (32);  // class ID
        const auto listAt = in.readInt64();
        if (listAt <= 0 || ! in.setPosition (listAt))
            throw std::runtime_error ("a VST3 preset without its chunk list");
        in.read (magic, 4);
        const auto entries = in.readInt();
        for (int i = 0; i < entries && juce::String (magic, 4) == "List"; ++i)
        {
            char id[4] {};
            in.read (id, 4);
            const auto offset = in.readInt64();
            const auto size = in.readInt64();
            if (juce::String (id, 4) == "Comp" && offset >= 0 && size > 0 && (size_t) (offset + size) <= preset.getSize())
                return juce::MemoryBlock (static_cast<const char*> (preset.getData()) + offset, (size_t) size);
        }
        throw std::runtime_error ("a VST3 preset without the plug-in's state");
    }

    // The plug-in's own saved state at the start of the component state: the
    // magic "VC2!", the length of the XML after it, the XML and a 0. (The
    // framework's VST3 layer adds data of its own after it, which an LV2
    // host never sees.)
    juce::MemoryBlock pluginState (const juce::MemoryBlock& component)
    {
        if (component.getSize() < 9 || std::memcmp (component.getData(), "VC2!", 4) != 0)
            throw std::runtime_error ("the plug-in's state is not where it should be");
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
        if (8 + length + 1 > component.getSize())
            throw std::runtime_error ("the plug-in's state is cut short");
        return juce::MemoryBlock (component.getData(), 8 + length + 1);
    }

    void write (const juce::File& file, const void* data, size_t size)
    {
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
    }

    void write (const juce::File& file, const juce::String& text)
    {
        write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    int run (const juce::File& bundle, const juce::File& output)
    {
        const auto vst3Folder = output.getChildFile ("vst3");
        const auto lv2Bundle = output.getChildFile ("lv2").getChildFile (lv2BundleName);
        vst3Folder.deleteRecursively();
        lv2Bundle.deleteRecursively();

        const juce::String prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
        juce::String manifest = prefixes, presets = prefixes;

        for (const auto& row : FactoryPresets::all)
        {
            const auto name = utf8 (row.name);
            juce::String error;
            auto instance = hosting::loadBundle (bundle, 48000.0, 512, error);
            if (instance == nullptr)
                throw std::runtime_error (("cannot load " + bundle.getFullPathName() + ": " + error).toStdString());

            for (const auto& wanted : ParameterTable::all)
            {
                const auto text = utf8 (row.valueOf (wanted));
                auto& parameter = parameterFor (*instance, wanted);
                parameter.setValueNotifyingHost (parameter.getValueForText (text));
                if (parameter.getCurrentValueAsText() != text)
                    throw std::runtime_error ((name + ": " + wanted.id + " reads back as '" + parameter.getCurrentValueAsText()
                                               + "', not '" + text + "'")
                                                  .toStdString());
            }

            const auto preset = presetOf (*instance);
            write (vst3Folder.getChildFile (name + ".vstpreset"), preset.getData(), preset.getSize());

            const auto uri = "<" + pluginUri + ":" + uriName (name) + ">";
            manifest << uri << "\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n\trdfs:label "
                     << turtleString (name) << " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
            presets << uri << "\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n\trdfs:label " << turtleString (name)
                    << " ;\n\trdfs:comment " << turtleString (utf8 (row.description)) << " ;\n\tstate:state [\n\t\t<" << pluginUri
                    << ":StateString> " << turtleString (pluginState (componentState (preset)).toBase64Encoding()) << "\n\t] .\n\n";
        }

        write (lv2Bundle.getChildFile ("manifest.ttl"), manifest);
        write (lv2Bundle.getChildFile ("presets.ttl"), presets);
        std::cout << "factory presets: " << std::size (FactoryPresets::all) << " in " << output.getFullPathName() << "\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (argc != 3)
    {
        std::cerr << "usage: zevo-preset-writer VST3_BUNDLE OUTPUT_FOLDER\n";
        return 2;
    }
    try
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return run (cwd.getChildFile (juce::String::fromUTF8 (argv[1])), cwd.getChildFile (juce::String::fromUTF8 (argv[2])));
    }
    catch (const std::exception& e)
    {
        std::cerr << "zevo-preset-writer: " << e.what() << "\n";
        return 1;
    }
}
