#include "Arguments.h"

namespace render
{
    // Where the build put the VST3, from the folder this program is built
    // into (generated at configure time: renderer/CMakeLists.txt). A path
    // relative to the program, so a copy of the program elsewhere (installed
    // in /usr/bin, say) never picks up a build tree it happens to share a
    // machine with.
    extern const char* const builtBundleFromProgram;

    namespace
    {
        // The program's own file, links resolved: started through a link
        // (one in ~/.local/bin, say) or by a PATH search, it is still the one
        // in its build tree.
        juce::File runningProgram()
        {
#if JUCE_LINUX || JUCE_BSD
            // The kernel's record of what was started.
            if (const auto self = juce::File ("/proc/self/exe").getLinkedTarget(); self.existsAsFile())
                return self;
#endif
            auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
            for (int hops = 0; hops < 16 && program.isSymbolicLink(); ++hops)
                program = program.getLinkedTarget();
            return program;
        }
    }

    juce::File defaultBundle()
    {
        const auto program = runningProgram();
        const juce::File candidates[] = {
            program.getParentDirectory().getChildFile (builtBundleFromProgram),
            // Where Steinberg's VST3 SDK has plug-ins live on Linux: the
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
