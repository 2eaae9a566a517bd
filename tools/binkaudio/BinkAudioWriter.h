// BinkAudioWriter: Bink files, one mono track per stem, laid out as the video kit reads them
// (sdk/bink/BinkContainer.h): frame 1 holds 0.75 s of audio and its own frame's worth, each
// block sits in the frame in whose audio it starts, and the blocks run on in silence to the end
// of the last frame, while the packets' decoded sizes count the samples up to the longest stem's
// end only, which is where the audio ends. Audio-only files have a picture of one pixel and no
// video; a movie's frames end with their video packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binkaudio/BinkVideoEncoder.h"

struct BinkAudioOptions {
  int mRate = 32000;
  uint32_t mFpsNumerator = 30;
  uint32_t mFpsDenominator = 1;
  int mQuality = 24;  // the least quantiser index: 0 finest, 95 coarsest
};

// At most 16 stems (none gives a file without audio), all at the options' rate; shorter stems end
// in silence. False with the reason in `error` for options the kit would not read.
bool BinkAudioWrite(const std::vector<std::vector<int16_t>>& stems, const BinkAudioOptions& options,
                    std::vector<uint8_t>& out, std::string& error);

// A movie's pictures, one a frame (BinkVideoEncoder.h).
struct BinkMovieVideo {
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mFlags = 0;  // the header's video flags: grey 0x20000, alpha 0x100000
  std::vector<BinkVideoFrame> mFrames;
};

// A movie: a frame for each picture at the options' frame rate, with the stems as its tracks
// (cut where the last frame's audio ends). False with the reason for a movie the kit would not
// read.
bool BinkMovieWrite(const BinkMovieVideo& video, const std::vector<std::vector<int16_t>>& stems,
                    const BinkAudioOptions& options, std::vector<uint8_t>& out, std::string& error);

// The frames a file of that many samples takes: the fewest whose audio holds them all.
uint32_t BinkAudioFrames(const BinkAudioOptions& options, int64_t samples);
