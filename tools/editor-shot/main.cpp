// zevo-editor-shot: draws the editor, attached to a real processor, into PNG
// files, for the documentation and for checking the look by eye.
//
//     zevo-editor-shot [--scale N] [output-folder]
//
// writes editor.png (a new instance with default parameters) and
// editor-compressed.png (loud audio driven through the processor with INPUT
// raised, the editor's own meter timer moving the needle). With --scale the
// pictures are drawn at that content scale, as a host on a high-density
// screen shows the editor (--scale 2: 1920 x 840, editor@2x.png and
// editor-compressed@2x.png). On Linux, run it under a virtual display if
// there is no X server: xvfb-run -a zevo-editor-shot
#include "editor/VodeZeroAudioProcessorEditor.h"
#include "editor/UserSettings.h"
#include "engine/processor/VodeZeroAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
    void runMessageLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // The whole editor drawn at the given content scale: every line and
    // letter drawn anew at that size, as the editor draws on a scaled screen.
    bool writePng (juce::Component& editor, const juce::File& file, float scale)
    {
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        const bool ok = out.openedOk() && png.writeImageToStream (image, out);
        std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
        return ok;
    }

    void setPlain (VodeZeroAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A block of a stereo 110 Hz sine at -20 dBFS, continuing from the last one.
    void processLoudBlock (VodeZeroAudioProcessor& processor, juce::AudioBuffer<float>& buffer, double& phase)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = (float) (0.1 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // The pictures show the footer as a first-time user sees it, without
    // starting an update check: a scratch settings folder with AUTO off.
    juce::File useScratchSettings()
    {
        juce::File folder;
#if JUCE_LINUX
        // Made atomically, so two shots taken at once never share it.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zevo-editor-shot-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return folder;
        folder = juce::File (pattern);
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        juce::PropertiesFile settings (UserSettings::settingsFile(), UserSettings::options());
        settings.setValue (UserSettings::autoCheckUpdatesKey, false);
        settings.saveIfNeeded();
#endif
        return folder;
    }
}

int main (int argc, char** argv)
{
    float scale = 1.0f;
    juce::String folderName;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getFloatValue();
        else if (folderName.isEmpty() && ! argument.startsWith ("-"))
            folderName = argument;
        else
            scale = 0.0f;
    }

    if (! (scale >= 0.25f && scale <= 8.0f))
    {
        std::cerr << "usage: zevo-editor-shot [--scale N] [output-folder]   (N from 0.25 to 8, e.g. 2)" << std::endl;
        return 2;
    }

    const juce::File outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (folderName);
    outputFolder.createDirectory();

    // editor.png at 1x; editor@2x.png at 2x, as high-density pictures are named.
    const auto pictureName = [scale] (const juce::String& name) {
        if (scale == 1.0f)
            return name + ".png";
        const auto whole = scale == std::floor (scale);
        return name + "@" + (whole ? juce::String ((int) scale) : juce::String (scale)) + "x.png";
    };

    juce::ScopedJuceInitialiser_GUI gui;
    const auto scratch = useScratchSettings();
#if JUCE_LINUX
    if (scratch == juce::File())
    {
        std::cerr << "zevo-editor-shot: cannot make a scratch settings folder" << std::endl;
        return 1;
    }
#endif
    bool ok = true;

    {
        VodeZeroAudioProcessor processor;
        VodeZeroAudioProcessorEditor editor (processor);
        runMessageLoopFor (100);
        ok = writePng (editor, outputFolder.getChildFile (pictureName ("editor")), scale) && ok;
    }

    {
        VodeZeroAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 1024);
        processor.prepareToPlay (48000.0, 1024);
        setPlain (processor, "input", 30.0f);
        setPlain (processor, "ratio", 1.0f);

        VodeZeroAudioProcessorEditor editor (processor);
        juce::AudioBuffer<float> buffer (2, 1024);
        double phase = 0.0;

        // About 1.5 s of audio, in real time, so the meter timer sees a block
        // between most of its ticks.
        for (int block = 0; block < 70; ++block)
        {
            processLoudBlock (processor, buffer, phase);
            runMessageLoopFor (21);
        }

        ok = writePng (editor, outputFolder.getChildFile (pictureName ("editor-compressed")), scale) && ok;
        processor.releaseResources();
    }

    scratch.deleteRecursively();
    return ok ? 0 : 1;
}
