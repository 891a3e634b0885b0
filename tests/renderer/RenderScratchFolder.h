#pragma once

// A scratch folder made atomically (support/ScratchFolder.h), so that tests
// running side by side can never be handed the same one, and what is in it by
// the bytes of each name: file names need not be UTF-8, and zevo-render must cope with any
// name the file system allows. POSIX only, as the tests that use it run
// zevo-render through /bin/sh.
#include "renderer/RenderTestSupport.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace rendertest
{
    struct ScratchFolder
    {
        ScratchFolder()
            : path (testsupport::makeScratchFolder ("zevo-render-test-").string()),
              folder (juce::String (path))
        {
        }

        ~ScratchFolder()
        {
            // Whatever a test left unreadable is made removable first.
            runProcess ({ "chmod", "-R", "u+rwx", juce::String (path) });
            runProcess ({ "rm", "-rf", juce::String (path) });
        }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        // The names in one of its folders (itself by default), hidden ones
        // included, byte for byte and sorted.
        std::vector<std::string> names (const std::string& subfolder = {}) const
        {
            std::vector<std::string> found;
            if (auto* listing = ::opendir ((subfolder.empty() ? path : path + "/" + subfolder).c_str()))
            {
                while (const auto* entry = ::readdir (listing))
                    if (std::string name = entry->d_name; name != "." && name != "..")
                        found.push_back (name);
                ::closedir (listing);
            }
            std::sort (found.begin(), found.end());
            return found;
        }

        // Runs a shell command line in the folder: the arguments after it are
        // "$1", "$2" and so on, and its globs see the raw names.
        Run shell (const juce::String& commandLine, const juce::StringArray& arguments = {}) const
        {
            juce::StringArray command { "/bin/sh", "-c", "cd \"$0\" && " + commandLine, juce::String (path) };
            command.addArray (arguments);
            return runProcess (command);
        }

        std::string path;
        juce::File folder;
    };

    inline bool sameBytes (const juce::File& a, const juce::File& b)
    {
        return a.existsAsFile() && b.existsAsFile() && a.hasIdenticalContentTo (b);
    }
}
