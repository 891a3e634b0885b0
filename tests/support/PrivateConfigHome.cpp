// Linked into every test program: each test case gets an empty per-user
// configuration folder of its own (XDG_CONFIG_HOME), made when the case
// starts and removed when it ends. The plug-in's editor keeps its settings
// file there, so a test that opens an editor, in this process or in a
// hosted bundle, never reads or changes what another test running at the
// same moment wrote, nor the real user's settings.
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
    class PrivateConfigHome : public ::testing::EmptyTestEventListener
    {
    public:
        void OnTestStart (const ::testing::TestInfo&) override
        {
            const char* current = std::getenv ("XDG_CONFIG_HOME");
            previous = current != nullptr ? std::optional<std::string> (current) : std::nullopt;
            folder = std::make_unique<testsupport::ScratchFolder> ("zevo-test-config-");
            setVariable (folder->path().string().c_str());
        }

        void OnTestEnd (const ::testing::TestInfo&) override
        {
            setVariable (previous ? previous->c_str() : nullptr);
            folder.reset();
        }

    private:
        static void setVariable (const char* value)
        {
#if defined(_WIN32)
            _putenv_s ("XDG_CONFIG_HOME", value != nullptr ? value : "");
#else
            if (value != nullptr)
                ::setenv ("XDG_CONFIG_HOME", value, 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
#endif
        }

        std::unique_ptr<testsupport::ScratchFolder> folder;
        std::optional<std::string> previous;
    };

    // Registered before main runs, so the programs with GoogleTest's own main
    // get it as well as those with ours.
    const bool registered = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append (new PrivateConfigHome);
        return true;
    }();
}
