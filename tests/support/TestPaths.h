#pragma once

// Where the tests find what they use, by absolute path: the built bundles and
// programs, and data files beside the tests (a compiler cache may rewrite
// source paths, so __FILE__ cannot be relied on to find them). The values
// are compiled into one small file of their own per build tree
// (tests/CMakeLists.txt), not into every test file's command line, so a
// second clone's compiler cache still serves every other file.
namespace testpaths
{
    extern const char* const vst3Bundle;
    extern const char* const lv2Bundle;
    extern const char* const stateFixtures;
    extern const char* const goldenRenders;
    extern const char* const feedServer;
    extern const char* const renderHosts;
    extern const char* const renderExe;  // empty where zevo-render is not built
    extern const char* const readme;
    extern const char* const factoryPresets;  // the folder the build writes them to

}
