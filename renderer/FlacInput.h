#pragma once

// FLAC read through libFLAC's own decoder rather than the framework's reader,
// which ignores the decoder's errors and fills a missing end with zeros: here
// every decoder error, a stream that ends before the length in its header,
// and audio that fails the header's checksum are reported.
#include "AudioInput.h"

namespace render
{
    // Throws UserError when the file is not FLAC, is damaged, or holds
    // something other than mono or stereo.
    std::unique_ptr<AudioInput> openFlacFile (const juce::File& file);
}
