#include "batch/Workers.h"
#include "Failure.h"
#include "batch/Interrupts.h"
#include "NativeFiles.h"
#include "writing/PendingFile.h"
#include "Summary.h"

#if ZEVO_RENDER_POSIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if JUCE_LINUX
#include <sys/prctl.h>
#endif

extern char** environ;

namespace render
{
    namespace
    {
        constexpr int replyDescriptor = 3;

        [[noreturn]] void systemFailure (const juce::String& what)
        {
            throw std::runtime_error ((what + ": " + juce::String (std::strerror (errno))).toStdString());
        }

        // Writes the whole line or returns false (the other end has gone).
        bool sendLine (int descriptor, const juce::var& message)
        {
            const auto line = juce::JSON::toString (message, true).toStdString() + "\n";
            for (size_t sent = 0; sent < line.size();)
            {
                const auto n = ::write (descriptor, line.data() + sent, line.size() - sent);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                sent += (size_t) n;
            }
            return true;
        }

        juce::var messageFor (size_t index, const juce::Identifier& key, const juce::var& value)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("index", (juce::int64) index);
            object->setProperty (key, value);
            return object;
        }

        juce::var jobAsJson (size_t index, const Job& job)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("index", (juce::int64) index);
            object->setProperty ("input", job.input == juce::File() ? juce::String() : job.input.getFullPathName());
            object->setProperty ("output", job.output.getFullPathName());
            object->setProperty ("png", job.png == juce::File() ? juce::String() : job.png.getFullPathName());
            object->setProperty ("seconds", job.seconds);
            return object;
        }

        Job jobFromJson (const juce::var& json)
        {
            const auto file = [] (const juce::var& path) { return path.toString().isEmpty() ? juce::File() : juce::File (path.toString()); };
            Job job;
            job.input = file (json["input"]);
            job.output = file (json["output"]);
            job.png = file (json["png"]);
            job.seconds = json["seconds"];
            return job;
        }

        // A pipe whose ends are not inherited by any program started later
        // (each worker gets its own ends under fixed numbers), and lie above
        // the standard descriptors whatever this process was started with.
        void makePipe (int ends[2])
        {
            int made[2];
            if (::pipe (made) != 0)
                systemFailure ("cannot make a pipe for a worker");
            for (int i = 0; i < 2; ++i)
            {
                ends[i] = ::fcntl (made[i], F_DUPFD_CLOEXEC, 10);
                ::close (made[i]);
                if (ends[i] < 0)
                    systemFailure ("cannot make a pipe for a worker");
            }
        }

        struct Worker
        {
            pid_t process = -1;
            int jobs = -1;     // its stdin: the jobs it is handed
            int replies = -1;  // its progress and outcomes
            int signalSlot = -1;
            std::optional<size_t> current;
            std::string unread;  // the start of a line still coming
        };

        Worker startWorker (const juce::StringArray& arguments)
        {
            int toWorker[2], fromWorker[2];
            makePipe (toWorker);
            makePipe (fromWorker);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, toWorker[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2 (&actions, fromWorker[1], replyDescriptor);

            const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
            std::vector<std::string> words { executable, workerArgument, std::to_string (::getpid()) };
            for (const auto& argument : arguments)
                words.push_back (nativeName (argument));
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back (word.data());
            argv.push_back (nullptr);

            Worker worker;
            const auto spawned = ::posix_spawn (&worker.process, executable.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy (&actions);
            ::close (toWorker[0]);
            ::close (fromWorker[1]);
            if (spawned != 0)
            {
                ::close (toWorker[1]);
                ::close (fromWorker[0]);
                errno = spawned;
                systemFailure ("cannot start a worker process");
            }
            worker.jobs = toWorker[1];
            worker.replies = fromWorker[0];
            worker.signalSlot = interrupts::stopOnSignal ((int) worker.process);
            return worker;
        }

        // Waits for a worker that has closed its end; says how it ended
        // when that was not by running out of work.
        juce::String reap (Worker& worker)
        {
            if (worker.jobs >= 0)
                ::close (worker.jobs);
            ::close (worker.replies);
            worker.jobs = worker.replies = -1;

            // Out of the interrupt's list first: once reaped, its ID may
            // belong to another program.
            interrupts::forgetProcess (worker.signalSlot);
            int status = 0;
            while (::waitpid (worker.process, &status, 0) < 0 && errno == EINTR)
            {
            }
            worker.process = -1;
            if (WIFSIGNALED (status))
                return "the worker process rendering it was ended by signal " + juce::String (WTERMSIG (status)) + " ("
                       + juce::String (::strsignal (WTERMSIG (status))) + ")";
            return "the worker process rendering it stopped with exit status " + juce::String (WEXITSTATUS (status));
        }

        class Pool
        {
        public:
            Pool (const std::vector<Job>& batch, const juce::StringArray& commandLine, const JobProgress& onProgress, const JobLanded& onLanded)
                : jobs (batch), arguments (commandLine), progress (onProgress), landed (onLanded)
            {
            }

            // Only when something went wrong: workers still busy are stopped.
            ~Pool()
            {
                for (auto& worker : workers)
                    if (worker.process > 0)
                    {
                        if (worker.current.has_value())
                            ::kill (worker.process, SIGTERM);
                        reap (worker);
                    }
            }

            void run (size_t count)
            {
                for (size_t i = 0; i < count; ++i)
                {
                    workers.push_back (startWorker (arguments));
                    handOut (workers.back());
                }
                while (landedCount < jobs.size())
                    waitForReplies();
            }

        private:
            // The next job, or the end of the work: a closed stdin tells the
            // worker to exit.
            void handOut (Worker& worker)
            {
                if (next < jobs.size() && sendLine (worker.jobs, jobAsJson (next, jobs[next])))
                {
                    worker.current = next++;
                    return;
                }
                worker.current.reset();
                ::close (worker.jobs);
                worker.jobs = -1;
            }

            void waitForReplies()
            {
                std::vector<pollfd> watched;
                std::vector<size_t> owners;
                for (size_t i = 0; i < workers.size(); ++i)
                    if (workers[i].process > 0)
                    {
                        watched.push_back ({ workers[i].replies, POLLIN, 0 });
                        owners.push_back (i);
                    }
                if (watched.empty())
                    throw std::runtime_error ("no worker process is left to render the remaining inputs");
                if (::poll (watched.data(), (nfds_t) watched.size(), -1) < 0)
                {
                    if (errno == EINTR)
                        return;
                    systemFailure ("waiting for the worker processes failed");
                }
                for (size_t i = 0; i < watched.size(); ++i)
                    if (watched[i].revents != 0)
                        readFrom (owners[i]);
            }

            void readFrom (size_t workerIndex)
            {
                char buffer[65536];
                const auto n = ::read (workers[workerIndex].replies, buffer, sizeof (buffer));
                if (n < 0 && errno == EINTR)
                    return;
                if (n <= 0)
                    return ended (workerIndex);

                auto& unread = workers[workerIndex].unread;
                unread.append (buffer, (size_t) n);
                for (auto newline = unread.find ('\n'); newline != std::string::npos; newline = unread.find ('\n'))
                {
                    const auto line = unread.substr (0, newline);
                    unread.erase (0, newline + 1);
                    handle (workerIndex, juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size())));
                }
            }

            void handle (size_t workerIndex, const juce::var& message)
            {
                auto& worker = workers[workerIndex];
                const auto index = (size_t) (juce::int64) message["index"];
                if (! message.isObject() || ! worker.current.has_value() || *worker.current != index)
                    return;  // not a message about the job it holds: ignored
                if (message.hasProperty ("progress"))
                {
                    progress (index, (double) message["progress"]);
                    return;
                }
                worker.current.reset();
                ++landedCount;
                landed (index, outcomeFromJson (message["outcome"]));
                handOut (worker);
            }

            // A worker that closed its end: done, or gone in the middle of a
            // job, which then fails alone; a new worker takes over the rest.
            void ended (size_t workerIndex)
            {
                const auto current = workers[workerIndex].current;
                const auto process = (int) workers[workerIndex].process;
                const auto how = reap (workers[workerIndex]);
                if (! current.has_value())
                    return;

                // Killed (by the out-of-memory killer, say), it could remove
                // nothing itself.
                for (const auto& file : { jobs[*current].output, jobs[*current].png })
                    if (file != juce::File())
                        PendingFile::removeLeftoversOf (file, process);

                Outcome failed;
                failed.reason = jobs[*current].inputName() + ": " + how;
                failed.report = failureAsJson (jobs[*current].inputName(), failed.reason);
                ++landedCount;
                landed (*current, std::move (failed));

                if (next < jobs.size())
                {
                    workers.push_back (startWorker (arguments));
                    handOut (workers.back());
                }
            }

            const std::vector<Job>& jobs;
            const juce::StringArray& arguments;
            const JobProgress& progress;
            const JobLanded& landed;
            std::vector<Worker> workers;
            size_t next = 0, landedCount = 0;
        };
    }

    void renderInWorkers (const std::vector<Job>& jobs, size_t workers, const juce::StringArray& arguments,
                          const JobProgress& progress, const JobLanded& landed)
    {
        // A worker that has gone must show as an ended pipe, not end this process.
        std::signal (SIGPIPE, SIG_IGN);
        Pool pool (jobs, arguments, progress, landed);
        pool.run (workers);
    }

    int runWorker (const juce::StringArray& arguments)
    {
        const auto parent = (pid_t) arguments[0].getIntValue();
#if JUCE_LINUX
        // Should the batch end without a word, this worker ends too, and its
        // handler removes its unfinished files.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
#endif
        if (::getppid() != parent)
            return exitFailure;
        std::signal (SIGPIPE, SIG_IGN);

        // stdout carries the batch's summary, printed by the process that
        // started this one; anything printed here goes to stderr instead.
        ::dup2 (STDERR_FILENO, STDOUT_FILENO);

        juce::StringArray commandLine (arguments);
        commandLine.remove (0);
        const auto options = parseArguments (commandLine, workingFolder());
        const PluginSetup setup (options);

        for (std::string line; std::getline (std::cin, line);)
        {
            const auto message = juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size()));
            const auto index = (size_t) (juce::int64) message["index"];
            double reported = 0.0;
            const auto outcome = renderJob (jobFromJson (message), setup, options, [&] (double fraction) {
                // Whole percents are all the bar shows.
                if (fraction - reported >= 0.01)
                {
                    reported = fraction;
                    sendLine (replyDescriptor, messageFor (index, "progress", fraction));
                }
            });
            if (! sendLine (replyDescriptor, messageFor (index, "outcome", outcomeAsJson (outcome))))
                return exitFailure;
        }
        return exitOk;
    }
}
#endif
