#include "Arguments.h"

namespace render
{
    // Where the build put the VST3, from the folder this program is built
    // into (generated at configure time: renderer/CMakeLists.txt). A path
    // relative to the program, so a copy of the program elsewhere (installed
    // in /usr/bin, say) never picks up a build tree it happens to share a
    // machine with.
    extern const char* const builtBundleFromProgram;

    juce::File defaultBundle()
    {
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const juce::File candidates[] = {
            program.getParentDirectory().getChildFile (builtBundleFromProgram),
            // Where the VST3 specification puts plug-ins on Linux: the
            // user's own, then the machine's.
            juce::File ("~/.vst3/ZEVO DORO UMBRA.vst3"),
            juce::File ("/usr/local/lib/vst3/ZEVO DORO UMBRA.vst3"),
            juce::File ("/usr/lib/vst3/ZEVO DORO UMBRA.vst3"),
        };

        for (const auto& candidate : candidates)
            if (candidate.isDirectory())
                return candidate;

        // Nothing installed: name the build's own, which the error message
        // then points at.
        return candidates[0];
    }
}
