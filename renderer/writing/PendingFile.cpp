#include "writing/PendingFile.h"
#include "Failure.h"
#include "batch/Interrupts.h"
#include "NativeFiles.h"

#if ZEVO_RENDER_POSIX
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace render
{
#if ZEVO_RENDER_POSIX
    namespace
    {
        [[noreturn]] void systemFailure (const juce::String& what)
        {
            throw std::runtime_error ((what + ": " + juce::String (std::strerror (errno))).toStdString());
        }

        // Writes to a file descriptor of its own, unbuffered: the writers
        // hand it whole stretches of audio or whole chunks of a picture.
        class DescriptorStream final : public juce::OutputStream
        {
        public:
            explicit DescriptorStream (int ownDescriptor) : descriptor (ownDescriptor) {}
            ~DescriptorStream() override { ::close (descriptor); }

            void flush() override {}
            juce::int64 getPosition() override { return position; }

            bool setPosition (juce::int64 newPosition) override
            {
                if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
                    return false;
                position = newPosition;
                return true;
            }

            bool write (const void* data, size_t bytes) override
            {
                for (size_t written = 0; written < bytes;)
                {
                    const auto n = ::write (descriptor, static_cast<const char*> (data) + written, bytes - written);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        return false;
                    written += (size_t) n;
                    position += n;
                }
                return true;
            }

        private:
            int descriptor;
            juce::int64 position = 0;
        };

        constexpr const char* marker = ".zevo-render-";

        // This machine's name as it goes into a hidden file's name: letters
        // and digits only, so that the name splits back into its parts.
        const std::string& machineTag()
        {
            static const std::string tag = [] {
                char name[256] {};
                ::gethostname (name, sizeof (name) - 1);
                std::string kept;
                for (const auto* c = name; *c != 0; ++c)
                    if (std::isalnum ((unsigned char) *c))
                        kept.push_back (*c);
                return kept.empty() ? std::string ("host") : kept;
            }();
            return tag;
        }

        // ".take-umbra.wav.zevo-render-HOST-PID-RANDOM", no longer than a
        // name may be: a long destination name is cut short in it.
        std::string hiddenName (const std::string& destinationName)
        {
            const auto random = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
            const auto tail = marker + machineTag() + "-" + std::to_string (::getpid()) + "-" + random.toStdString();
            constexpr size_t longestName = 255;
            return "." + destinationName.substr (0, longestName - 1 - juce::jmin (tail.size(), longestName - 1)) + tail;
        }

        // The process that made a hidden file of this machine's, or none.
        std::optional<int> makerOf (const std::string& name)
        {
            const auto at = name.rfind (marker);
            if (name.empty() || name[0] != '.' || at == std::string::npos)
                return std::nullopt;
            const auto tail = name.substr (at + std::strlen (marker));
            const auto firstDash = tail.find ('-'), lastDash = tail.rfind ('-');
            if (firstDash == std::string::npos || firstDash == lastDash || tail.substr (0, firstDash) != machineTag())
                return std::nullopt;
            const auto process = tail.substr (firstDash + 1, lastDash - firstDash - 1);
            const auto random = tail.substr (lastDash + 1);
            if (process.empty() || process.size() > 9 || process.find_first_not_of ("0123456789") != std::string::npos
                || random.size() != 8 || random.find_first_not_of ("0123456789abcdef") != std::string::npos)
                return std::nullopt;
            return std::stoi (process);
        }

        // Removes this user's hidden files in folder that processes for which
        // whose says so made.
        void removeLeftovers (const std::string& folder, const std::function<bool (int)>& whose)
        {
            auto* listing = ::opendir (folder.c_str());
            if (listing == nullptr)
                return;
            while (const auto* entry = ::readdir (listing))
            {
                const std::string name (entry->d_name);
                const auto maker = makerOf (name);
                if (! maker.has_value() || ! whose (*maker))
                    continue;
                const auto path = folder + "/" + name;
                struct stat info;
                if (::lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
                    ::unlink (path.c_str());
            }
            ::closedir (listing);
        }

        // Once a folder for each process: what processes that are gone left.
        void removeLeftoversOfProcessesGone (const std::string& folder)
        {
            static std::set<std::string> cleaned;
            if (! cleaned.insert (folder).second)
                return;
            removeLeftovers (folder, [] (int process) { return process != ::getpid() && ::kill (process, 0) != 0 && errno == ESRCH; });
        }

        bool namedTemporariesAsked()
        {
            const auto* asked = std::getenv ("ZEVO_RENDER_NAMED_TEMPORARIES");
            return asked != nullptr && std::strcmp (asked, "1") == 0;
        }
    }

    PendingFile::PendingFile (const juce::File& destination) : target (destination)
    {
        const auto folder = destination.getParentDirectory();
        if (isFolder (destination))
            throw UserError ("cannot write " + destination.getFullPathName() + ": it is a folder");
        // Putting a file in its place would replace a device or a FIFO.
        if (struct stat info; ::stat (nativePath (destination).c_str(), &info) == 0 && ! S_ISREG (info.st_mode))
            throw UserError ("cannot write " + destination.getFullPathName() + ": it is not a regular file");
        if (! isFolder (folder))
            throw UserError ("cannot write " + destination.getFullPathName() + ": the folder "
                             + folder.getFullPathName() + " does not exist");
        const auto folderPath = nativePath (folder);
        removeLeftoversOfProcessesGone (folderPath);

        // Opening the file now, rather than after the render, proves the
        // folder writable: a bad path costs nothing and leaves nothing behind.
#if JUCE_LINUX
        // Linking an unnamed file into place goes through /proc.
        if (! namedTemporariesAsked() && ::access ("/proc/self/fd", X_OK) == 0)
        {
            descriptor = ::open (folderPath.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (descriptor >= 0)
                return;
            // Only a file system without unnamed files gets a named one.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throw UserError ("cannot write in " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno)));
        }
#endif
        namedPath = folderPath + "/" + hiddenName (nativeName (destination.getFileName()));
        descriptor = ::open (namedPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            const auto reason = juce::String (std::strerror (errno));
            namedPath.clear();
            throw UserError ("cannot write in " + folder.getFullPathName() + ": " + reason);
        }
        signalSlot = interrupts::removeOnSignal (namedPath);
    }

    PendingFile::~PendingFile()
    {
        // Gone before it leaves the interrupt's list, so no moment lets it stay.
        if (! committed && ! namedPath.empty())
            ::unlink (namedPath.c_str());
        interrupts::forgetFile (signalSlot);
        if (descriptor >= 0)
            ::close (descriptor);
    }

    std::unique_ptr<juce::OutputStream> PendingFile::createOutputStream()
    {
        const auto own = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            systemFailure ("cannot write " + target.getFullPathName());
        auto stream = std::make_unique<DescriptorStream> (own);
        if (::ftruncate (own, 0) != 0 || ! stream->setPosition (0))
            systemFailure ("cannot write " + target.getFullPathName());
        return stream;
    }

    void PendingFile::commit()
    {
        const auto targetPath = nativePath (target);
        const auto failed = [&] { systemFailure ("cannot move the finished file into place at " + target.getFullPathName()); };
#if JUCE_LINUX
        if (namedPath.empty())
        {
            const auto unnamed = "/proc/self/fd/" + std::to_string (descriptor);
            if (::linkat (AT_FDCWD, unnamed.c_str(), AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
            {
                committed = true;
                return;
            }
            if (errno != EEXIST)
                failed();
            // A file of that name is there already: the finished one gets a
            // hidden name first, then replaces it in one step.
            const auto named = nativePath (target.getParentDirectory()) + "/" + hiddenName (nativeName (target.getFileName()));
            signalSlot = interrupts::removeOnSignal (named);
            if (::linkat (AT_FDCWD, unnamed.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0)
                failed();
            namedPath = named;
        }
#endif
        if (::rename (namedPath.c_str(), targetPath.c_str()) != 0)
            failed();
        committed = true;
        interrupts::forgetFile (signalSlot);
        signalSlot = -1;
    }

    void PendingFile::removeLeftoversOf (const juce::File& destination, int processId)
    {
        removeLeftovers (nativePath (destination.getParentDirectory()), [processId] (int process) { return process == processId; });
    }
#else
    // Windows: the framework's hidden temporary file, renamed into place.
    PendingFile::PendingFile (const juce::File& destination)
        : target (destination),
          temp (destination, juce::TemporaryFile::useHiddenFile)
    {
        const auto folder = destination.getParentDirectory();
        if (destination.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": it is a folder");
        if (! folder.isDirectory())
            throw UserError ("cannot write " + destination.getFullPathName() + ": the folder "
                             + folder.getFullPathName() + " does not exist");

        // Proving the folder writable now, rather than after the render, means
        // a bad path costs nothing and leaves nothing behind.
        const auto created = temp.getFile().create();
        if (created.failed())
            throw UserError ("cannot write in " + folder.getFullPathName() + ": " + created.getErrorMessage());
        signalSlot = interrupts::removeOnSignal (temp.getFile().getFullPathName().toStdString());
    }

    PendingFile::~PendingFile()
    {
        // Gone before it leaves the interrupt's list, so no moment lets it stay.
        if (signalSlot >= 0)
            temp.deleteTemporaryFile();
        interrupts::forgetFile (signalSlot);
    }

    std::unique_ptr<juce::OutputStream> PendingFile::createOutputStream()
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
            throw std::runtime_error (("cannot open " + temp.getFile().getFullPathName() + " for writing").toStdString());
        return stream;
    }

    void PendingFile::commit()
    {
        interrupts::forgetFile (signalSlot);
        signalSlot = -1;
        if (! temp.overwriteTargetFileWithTemporary())
            throw std::runtime_error (("cannot move the finished file into place at " + target.getFullPathName()).toStdString());
    }
#endif
}
