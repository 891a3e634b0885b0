#include "PluginBundles.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hosting
{
    namespace
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // JUCE's LV2 hosting loads every plug-in in the user's LV2 folder
        // (~/.lv2) when it starts, before the bundle it is then asked for, and
        // lilv keeps the first copy of a plug-in URI it meets. A copy installed
        // there (tools/run.sh puts one) would stand in for the bundle named on
        // the command line or under test, or hide it when the versions match.
        // Starting the format with HOME on an empty folder leaves the user's
        // folder out, so the bundle asked for is the bundle loaded.
        class ScopedEmptyHome
        {
        public:
            ScopedEmptyHome()
            {
                if (const auto* home = std::getenv ("HOME"))
                    previous = std::string (home);
                ::setenv ("HOME", emptyFolder.getFile().getFullPathName().toRawUTF8(), 1);
            }

            ~ScopedEmptyHome()
            {
                if (previous.has_value())
                    ::setenv ("HOME", previous->c_str(), 1);
                else
                    ::unsetenv ("HOME");
            }

            ScopedEmptyHome (const ScopedEmptyHome&) = delete;
            ScopedEmptyHome& operator= (const ScopedEmptyHome&) = delete;

        private:
            juce::TemporaryFile emptyFolder;  // never created: no folder, no plug-ins
            std::optional<std::string> previous;
        };

        // JUCE first tries a bundle's path as a plug-in URI, and lilv prints
        // an error for it on stderr before the path is found as a bundle. The
        // message is a false alarm that would land on zevo-render's users.
        class ScopedQuietStderr
        {
        public:
            ScopedQuietStderr() : saved (::dup (STDERR_FILENO))
            {
                const auto null = ::open ("/dev/null", O_WRONLY);
                if (saved >= 0 && null >= 0)
                {
                    std::fflush (stderr);
                    ::dup2 (null, STDERR_FILENO);
                }
                if (null >= 0)
                    ::close (null);
            }

            ~ScopedQuietStderr()
            {
                if (saved >= 0)
                {
                    std::fflush (stderr);
                    ::dup2 (saved, STDERR_FILENO);
                    ::close (saved);
                }
            }

            ScopedQuietStderr (const ScopedQuietStderr&) = delete;
            ScopedQuietStderr& operator= (const ScopedQuietStderr&) = delete;

        private:
            int saved;
        };
#endif

        void findTypes (juce::AudioPluginFormat& format, const juce::File& bundle, juce::OwnedArray<juce::PluginDescription>& found)
        {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            std::optional<ScopedQuietStderr> quiet;
            if (kindOf (bundle) == BundleKind::lv2)
                quiet.emplace();
#endif
            format.findAllTypesForFile (found, bundle.getFullPathName());
        }

        std::unique_ptr<juce::AudioPluginFormat> makeLv2Format()
        {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            const ScopedEmptyHome withoutUserPlugins;
#endif
            return std::make_unique<juce::LV2PluginFormat>();
        }
    }

    BundleKind kindOf (const juce::File& bundle)
    {
        if (bundle.hasFileExtension ("vst3"))
            return BundleKind::vst3;
        if (bundle.hasFileExtension ("lv2"))
            return BundleKind::lv2;
        return BundleKind::unknown;
    }

    juce::String formatName (BundleKind kind)
    {
        switch (kind)
        {
            case BundleKind::vst3:
                return "VST3";
            case BundleKind::lv2:
                return "LV2";
            case BundleKind::unknown:
                break;
        }
        return {};
    }

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (BundleKind kind)
    {
        switch (kind)
        {
            case BundleKind::vst3:
                return std::make_unique<juce::VST3PluginFormat>();
            case BundleKind::lv2:
                return makeLv2Format();
            case BundleKind::unknown:
                break;
        }
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (auto format = makeFormat (kindOf (bundle)); format != nullptr && bundle.exists())
            findTypes (*format, bundle, found);
        return found;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize,
                                                           juce::String& error)
    {
        auto format = makeFormat (kindOf (bundle));
        if (format == nullptr)
        {
            error = "not a .vst3 or .lv2 bundle";
            return {};
        }

        juce::OwnedArray<juce::PluginDescription> found;
        if (bundle.exists())
            findTypes (*format, bundle, found);
        if (found.isEmpty())
        {
            error = "no " + format->getName() + " plug-in found in it";
            return {};
        }
        return format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }
}
