#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace render
{
    // Exit codes: 0 when the render landed; 2 when the user has something to
    // fix (an argument, a file, a parameter, a path), in which case nothing has
    // been written; 1 for anything else.
    enum ExitCode
    {
        exitOk = 0,
        exitFailure = 1,
        exitUserError = 2
    };

    // Thrown for anything the user can fix. The message is the whole story the
    // user reads: what is wrong and what would be accepted instead.
    struct UserError : std::runtime_error
    {
        explicit UserError (const juce::String& message)
            : std::runtime_error (message.toStdString()) {}
    };

    // A length of audio as the messages about damaged files give it.
    inline juce::String secondsOf (juce::int64 frames, double rate)
    {
        return juce::String ((double) frames / rate, 2) + " s";
    }
}
