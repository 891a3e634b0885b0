#pragma once

// The samples of a WAV (RIFF or RF64) or AIFF (or AIFF-C) file decoded by
// libsndfile, the library most audio programs on Linux read these formats
// with. Where the samples are, how they are stored and how many there are is
// what the container's own check found (SoundData.h): libsndfile is handed
// exactly those bytes, as raw samples, so it neither trusts nor guesses a
// header, and converts every sample as the framework's readers did (bit for
// bit for the formats both read).
#include "reading/AudioInput.h"
#include "reading/SoundData.h"

namespace render
{
    // Throws UserError naming the file when libsndfile cannot decode it.
    std::unique_ptr<AudioInput> decodeWithSndfile (std::unique_ptr<InputFile> file, SoundData sound);
}
