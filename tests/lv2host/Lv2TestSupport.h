#pragma once

// What the lilv host's tests need around it, without JUCE: a scratch folder
// with the built bundle installed in it, WAV files through Debian's
// libsndfile, and zevo-render run as a user runs it.
#include <sndfile.h>
#include "support/ScratchFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace lv2test
{
    namespace fs = std::filesystem;

    // A folder of its own for each test, removed afterwards.
    struct Scratch
    {
        testsupport::ScratchFolder made { "zevo-lv2-test-" };
        fs::path folder = made.path();

        fs::path file (const std::string& name) const { return folder / name; }
    };

    // The factory presets' bundle the build wrote.
    inline fs::path presetsBundle()
    {
        return fs::path (testpaths::factoryPresets) / "lv2" / "ZEVO DORO UMBRA Presets.lv2";
    }

    // The built bundle and the factory presets' bundle copied into a folder
    // of its own, and LV2_PATH pointing there only, as a user's LV2 folder
    // holds them after the first command: lilv finds them there and nowhere
    // else, whatever else the machine has installed.
    struct InstalledBundle
    {
        InstalledBundle()
        {
            const fs::path built (testpaths::lv2Bundle);
            fs::copy (built, scratch.folder / built.filename(), fs::copy_options::recursive);
            fs::copy (presetsBundle(), scratch.folder / presetsBundle().filename(), fs::copy_options::recursive);
            previousPath = std::getenv ("LV2_PATH") != nullptr ? std::getenv ("LV2_PATH") : "";
            ::setenv ("LV2_PATH", scratch.folder.c_str(), 1);
        }
        ~InstalledBundle()
        {
            if (previousPath.empty())
                ::unsetenv ("LV2_PATH");
            else
                ::setenv ("LV2_PATH", previousPath.c_str(), 1);
        }

        fs::path bundle() const { return scratch.folder / fs::path (testpaths::lv2Bundle).filename(); }

        Scratch scratch;
        std::string previousPath;
    };

    // Non-interleaved audio, one vector per channel.
    struct Audio
    {
        double sampleRate = 48000.0;
        std::vector<std::vector<float>> channels;

        int length() const { return channels.empty() ? 0 : (int) channels[0].size(); }
    };

    inline void writeWav (const fs::path& file, const Audio& audio)
    {
        SF_INFO info {};
        info.samplerate = (int) audio.sampleRate;
        info.channels = (int) audio.channels.size();
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* sf = sf_open (file.c_str(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
        std::vector<float> interleaved ((size_t) audio.length() * audio.channels.size());
        for (size_t c = 0; c < audio.channels.size(); ++c)
            for (size_t i = 0; i < (size_t) audio.length(); ++i)
                interleaved[i * audio.channels.size() + c] = audio.channels[c][i];
        EXPECT_EQ (sf_writef_float (sf, interleaved.data(), audio.length()), audio.length());
        sf_close (sf);
    }

    inline Audio readWav (const fs::path& file)
    {
        SF_INFO info {};
        Audio audio;
        SNDFILE* sf = sf_open (file.c_str(), SFM_READ, &info);
        if (sf == nullptr)
            return audio;
        std::vector<float> interleaved ((size_t) (info.frames * info.channels));
        sf_readf_float (sf, interleaved.data(), info.frames);
        sf_close (sf);
        audio.sampleRate = info.samplerate;
        audio.channels.assign ((size_t) info.channels, std::vector<float> ((size_t) info.frames));
        for (size_t c = 0; c < (size_t) info.channels; ++c)
            for (size_t i = 0; i < (size_t) info.frames; ++i)
                audio.channels[c][i] = interleaved[i * (size_t) info.channels + c];
        return audio;
    }

    inline std::string shellQuoted (const std::string& text)
    {
        std::string quoted = "'";
        for (const auto c : text)
            quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
        return quoted + "'";
    }

    // zevo-render in a child process, its output kept out of the test log
    // unless it fails. Returns the exit status.
    inline int runRender (const std::vector<std::string>& arguments, const fs::path& log)
    {
        std::string command = shellQuoted (testpaths::renderExe);
        for (const auto& argument : arguments)
            command += " " + shellQuoted (argument);
        command += " >" + shellQuoted (log.string()) + " 2>&1";
        const auto status = std::system (command.c_str());
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
}
