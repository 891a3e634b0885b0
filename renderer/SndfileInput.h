#pragma once

// WAV (RIFF and RF64) and AIFF (and AIFF-C) samples decoded by libsndfile,
// the library most audio programs on Linux read these containers with: every
// sample format its header can name, valid bits in a larger container
// included. It reads what the container's own check (SoundData.h) found:
// from the file as it was opened, with a header a recorder never finished
// read as if it had been, and not one frame more or less than was found.
#include "AudioInput.h"
#include "SoundData.h"

namespace render
{
    // Throws UserError naming the file when libsndfile cannot decode it.
    std::unique_ptr<AudioInput> decodeWithSndfile (std::unique_ptr<InputFile> file, SoundData sound);
}
