// One main for every test program: JUCE's message manager and GUI support
// must exist before any processor, editor or hosted plug-in is created.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // A sanitizer tree runs each program in shards, told by GoogleTest's
    // environment variables (cmake/SanitizerTests.cmake). They are read once
    // this process has chosen its tests; a test that runs part of this
    // program again in a child process wants all of that part, so the child
    // must not inherit them.
    class ShardSettingsStayHere : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            for (const auto* name : { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX" })
            {
#ifdef _WIN32
                _putenv_s (name, "");
#else
                unsetenv (name);
#endif
            }
        }
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new ShardSettingsStayHere);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return RUN_ALL_TESTS();
}
