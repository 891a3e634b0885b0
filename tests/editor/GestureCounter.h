#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace editortest
{
    // Counts the host gestures a processor reports, as a host would see them:
    // the index of the parameter at every begin and every end.
    struct GestureCounter : public juce::AudioProcessorListener
    {
        explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~GestureCounter() override { processor.removeListener (this); }

        void clear()
        {
            begins.clear();
            ends.clear();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

        juce::AudioProcessor& processor;
        std::vector<int> begins, ends;
    };
}
