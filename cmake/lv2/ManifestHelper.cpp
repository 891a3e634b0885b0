// The program the build runs to write the LV2 bundle's Turtle files: JUCE's
// own manifest helper, started with the user's settings kept out of its way.
//
// JUCE writes those files by loading the freshly built plug-in and asking
// it, down to opening its editor to learn whether the window can be resized.
// The editor reads the per-user settings file and, with the automatic update
// check on (the default), starts a check over the network. A build must do
// neither, so this points XDG_CONFIG_HOME at a settings folder of the build's
// own, where the check is off, and then runs JUCE's helper unchanged.
#include <cstdlib>

int juceLv2ManifestHelperMain (int argc, const char** argv);

int main (int argc, const char** argv)
{
    ::setenv ("XDG_CONFIG_HOME", ZEVO_MANIFEST_CONFIG_HOME, 1);
    return juceLv2ManifestHelperMain (argc, argv);
}
