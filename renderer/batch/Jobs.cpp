#include "batch/Jobs.h"
#include "reading/AudioInput.h"
#include "Failure.h"
#include "NativeFiles.h"

namespace render
{
    namespace
    {
        // The length from the file's header; a file that cannot be opened
        // counts 0 here and fails with its reason when its turn comes.
        double lengthInSeconds (const juce::File& file)
        {
            try
            {
                const auto input = openAudioFile (file);
                return (double) input->length() / input->sampleRate();
            }
            catch (const std::exception&)
            {
                return 0.0;
            }
        }

        juce::File defaultOutput (const Options& options, const juce::File& input, const juce::File& workingDirectory)
        {
            const auto extension = "." + options.format.extension();
            const auto name = input == juce::File() ? "zevo-render-default" + extension
                                                    : input.getFileNameWithoutExtension() + "-umbra" + extension;
            if (options.output != juce::File())
                return options.output;
            if (options.outputFolder != juce::File())
                return options.outputFolder.getChildFile (name);
            if (input == juce::File())
                return workingDirectory.getChildFile ("out").getChildFile (name);
            return input.getSiblingFile (name);
        }

        void checkJob (const Job& job, const std::vector<Job>& earlier, const Options& options)
        {
            const auto extension = options.format.extension();
            if (! job.output.hasFileExtension (extension))
                throw UserError ("the output is written as " + extension.toUpperCase() + ", so its name must end in ." + extension + ": "
                                 + job.output.getFullPathName());

            for (const auto& other : earlier)
                if (sameFile (other.output, job.output))
                    throw UserError (other.inputName() + " and " + job.inputName() + " would both be rendered to "
                                     + job.output.getFullPathName() + "; give them different names or render them separately");

            if (job.input != juce::File() && ! options.overwrite && sameFile (job.output, job.input))
                throw UserError ("refusing to overwrite the input " + job.input.getFullPathName()
                                 + "; give another --out, or --overwrite to replace it");
        }

        // No render may replace another input of the same call: that input
        // might not have been read yet.
        void checkNoOutputIsAnotherInput (const std::vector<Job>& jobs)
        {
            for (const auto& job : jobs)
                for (const auto& other : jobs)
                    if (&job != &other && other.input != juce::File()
                        && (sameFile (job.output, other.input) || (job.png != juce::File() && sameFile (job.png, other.input))))
                        throw UserError ("rendering " + job.inputName() + " would replace " + other.input.getFullPathName()
                                         + ", another input of this call");
        }
    }

    juce::String Job::inputName() const
    {
        return input == juce::File() ? juce::String ("built-in programme") : input.getFullPathName();
    }

    std::vector<Job> planJobs (const Options& options, const juce::File& workingDirectory)
    {
        juce::Array<juce::File> inputs (options.inputs);
        if (inputs.isEmpty())
            inputs.add (juce::File());  // the built-in programme

        std::vector<Job> jobs;
        for (const auto& input : inputs)
        {
            Job job;
            job.input = input;
            job.output = defaultOutput (options, input, workingDirectory);
            if (options.picture)
                job.png = job.output.withFileExtension ("png");
            job.seconds = input == juce::File() ? 8.0 : lengthInSeconds (input);
            checkJob (job, jobs, options);
            jobs.push_back (job);
        }
        checkNoOutputIsAnotherInput (jobs);
        return jobs;
    }

    juce::File makeOutputFolder (const Options& options, const std::vector<Job>& jobs)
    {
        auto folder = options.outputFolder;
        if (folder == juce::File() && options.output == juce::File() && jobs.size() == 1 && jobs[0].input == juce::File())
            folder = jobs[0].output.getParentDirectory();  // out/ for the built-in programme

        if (folder == juce::File() || isFolder (folder))
            return {};
        if (existsAtAll (folder))
            throw UserError ("cannot write into " + folder.getFullPathName() + ": it is a file, not a folder");
        if (! isFolder (folder.getParentDirectory()))
            throw UserError ("cannot make the folder " + folder.getFullPathName() + ": "
                             + folder.getParentDirectory().getFullPathName() + " does not exist");
        if (const auto failed = makeFolder (folder); failed.isNotEmpty())
            throw UserError ("cannot make the folder " + folder.getFullPathName() + ": " + failed);
        return folder;
    }
}
