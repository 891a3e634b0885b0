#pragma once

// FLAC read through libFLAC's own decoder rather than the framework's reader,
// which ignores the decoder's errors and fills a missing end with zeros: here
// every decoder error, a stream that ends before the length in its header,
// audio that fails the header's checksum, and a frame whose channels, rate or
// bits per sample differ from the header's (STREAMINFO's: a damaged header
// would otherwise drop a channel or play at another speed, while the
// checksum, computed from the frames, still matches) are reported.
#include "reading/AudioInput.h"
#include "reading/InputFile.h"

#include <optional>

namespace render
{
    // Where the file's "fLaC" marker is: at the start, or after an ID3v2 tag
    // some taggers put in front (its size in 7-bit bytes, plus its footer's
    // 10 when it has one). None when the file holds no FLAC stream there.
    std::optional<juce::int64> flacStreamStart (InputFile& file);

    // Throws UserError when the file is not FLAC, is damaged, or holds
    // something other than mono or stereo.
    std::unique_ptr<AudioInput> openFlacFile (std::unique_ptr<InputFile> file);
}
