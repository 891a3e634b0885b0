#pragma once

// A folder of a test's own, made atomically and removed with everything in it
// afterwards. CTest runs many test programs at once (more on a machine with
// more cores), so a folder picked as "the next name that does not exist yet"
// can be handed to two of them, and one's clean-up deletes the other's files.
// mkdtemp picks and creates the name in one step: no other process can be
// given the same folder.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport
{
    // Makes a new, empty folder in the system's temporary folder, its name
    // the prefix and a random suffix. Throws when none can be made.
    inline std::filesystem::path makeScratchFolder (const std::string& prefix)
    {
        const auto base = std::filesystem::temp_directory_path();
#if defined(_WIN32)
        // Windows has no mkdtemp; creating a folder fails when the name is
        // taken, which makes each attempt just as atomic.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto folder = base / (prefix + std::to_string (random()) + std::to_string (random()));
            std::error_code error;
            if (std::filesystem::create_directory (folder, error))
                return folder;
        }
        throw std::runtime_error ("cannot make a scratch folder in " + base.string());
#else
        auto pattern = (base / (prefix + "XXXXXX")).string();
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back ('\0');
        if (::mkdtemp (name.data()) == nullptr)
            throw std::system_error (errno, std::generic_category(), "cannot make a scratch folder " + pattern);
        return std::filesystem::path (name.data());
#endif
    }

    class ScratchFolder
    {
    public:
        explicit ScratchFolder (const std::string& prefix = "zevo-test-") : folder (makeScratchFolder (prefix)) {}
        ~ScratchFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }

        ScratchFolder (const ScratchFolder&) = delete;
        ScratchFolder& operator= (const ScratchFolder&) = delete;

        const std::filesystem::path& path() const { return folder; }
        std::filesystem::path file (const std::string& name) const { return folder / name; }

    private:
        std::filesystem::path folder;
    };
}
