// BinkAudioCheck: a Bink file in memory decoded through the video kit, track by track or picture
// by picture, the way the engine reads it; and how close decoded audio is to its source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binkaudio/BinkVideoEncoder.h"
#include "sdk/bink/Bink.h"

// The file-reading hook over bytes in memory: BinkOpen's name is a BinkMemoryFile. It delivers
// words in the kit's order, as every hook does.
struct BinkMemoryFile {
  const uint8_t* mData;
  uint32_t mSize;
};
bool BinkMemoryOpen(BINKIO* io, const char* name, uint32_t flags);

// Every track's samples, frame after frame to the end of the file (or of its first maxFrames
// frames when not 0); false with the kit's reason. Installs the memory hook.
bool BinkAudioDecode(const std::vector<uint8_t>& file, std::vector<std::vector<int16_t>>& tracks, std::string& error,
                     uint32_t maxFrames = 0);

// Every frame's picture of a movie in memory as the video kit decodes it into frame buffers of
// its own (planes as BinkVideoEncoder.h's, the chroma of a grey movie as the kit fills it);
// false with the kit's reason.
bool BinkMovieDecode(const std::vector<uint8_t>& file, std::vector<BinkVideoFrame>& pictures, std::string& error);

// Signal to noise in dB of `decoded` against the first `count` samples of `source` (both at
// least that long); 200 for an exact copy.
double BinkAudioSnr(const int16_t* source, const int16_t* decoded, size_t count);
