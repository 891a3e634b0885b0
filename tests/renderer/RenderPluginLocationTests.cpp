// Where zevo-render finds the plug-in without --plugin: the bundle its own
// build made when it runs from the build tree, else the first installed copy
// (~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3), as a copy of the program
// installed elsewhere runs.
#include "renderer/RenderTestSupport.h"
#include "support/TestPaths.h"

using namespace rendertest;

TEST (RenderPluginLocation, TheBuildsOwnBundleFirstThenTheUsersInstalledOne)
{
    // From the build tree: the build's own bundle.
    const auto fromBuild = runRender ({ "--list", "--json" });
    ASSERT_EQ (fromBuild.exitCode, 0) << fromBuild.output;
    EXPECT_EQ (juce::File (juce::JSON::parse (fromBuild.output)["plugin"].toString()), juce::File (testpaths::vst3Bundle));

    // Through a link elsewhere (as in ~/.local/bin), still the build's own.
    Scratch scratch;
    const auto link = scratch.file ("links/zevo-render");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (testpaths::renderExe).createSymbolicLink (link, true));
    const auto throughLink = runProcess ({ link.getFullPathName(), "--list", "--json" });
    ASSERT_EQ (throughLink.exitCode, 0) << throughLink.output;
    EXPECT_EQ (juce::File (juce::JSON::parse (throughLink.output)["plugin"].toString()), juce::File (testpaths::vst3Bundle));

    // A copy of the program with no build tree beside it, and a home whose
    // ~/.vst3 holds the plug-in.
    const auto program = scratch.file ("bin/zevo-render");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (testpaths::renderExe).copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));
    const auto home = scratch.file ("home");
    const auto installed = home.getChildFile (".vst3/ZEVO DORO UMBRA.vst3");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (testpaths::vst3Bundle).copyDirectoryTo (installed));

    const auto run = [&] (const juce::File& homeFolder) {
        return runProcess ({ "/usr/bin/env", "HOME=" + homeFolder.getFullPathName(), program.getFullPathName(), "--list", "--json" });
    };
    const auto fromHome = run (home);
    ASSERT_EQ (fromHome.exitCode, 0) << fromHome.output;
    EXPECT_EQ (juce::File (juce::JSON::parse (fromHome.output)["plugin"].toString()), installed);

    // Nothing installed for this user: the machine's copy, when there is
    // one; otherwise an error that names where the build's own would be.
    const auto empty = scratch.file ("empty-home");
    ASSERT_TRUE (empty.createDirectory());
    const auto machineWide = juce::File ("/usr/local/lib/vst3/ZEVO DORO UMBRA.vst3").isDirectory() || juce::File ("/usr/lib/vst3/ZEVO DORO UMBRA.vst3").isDirectory();
    const auto nowhere = run (empty);
    if (machineWide)
        EXPECT_EQ (nowhere.exitCode, 0) << nowhere.output;
    else
    {
        EXPECT_EQ (nowhere.exitCode, 2) << nowhere.output;
        EXPECT_TRUE (nowhere.output.contains ("no plug-in bundle at")) << nowhere.output;
    }
}
