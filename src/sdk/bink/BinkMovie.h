// BinkMovie: the kit's inner seam between the handle's core (Bink.cpp: files, frames, tracks)
// and a movie's side (BinkMovie.cpp: video, frame buffers, clock, sound). Not for callers of the
// kit.
#pragma once

#include <cstdint>

#include "sdk/bink/Bink.h"
#include "sdk/bink/BinkContainer.h"
#include "sdk/bink/BinkVideo.h"

struct BinkMovieState;

// The movie side, called by the core. Open makes the video decoder and plays the chosen tracks
// (those that cannot play give a notice and stay silent); false with the reason when the video
// cannot be decoded. Advanced follows BinkNextFrame (wrapped: back to the first frame), Jumped
// follows BinkGoto.
bool BinkMovieOpen(HBINK bink, const uint32_t* soundTracks, uint32_t soundCount, const char*& error);
void BinkMovieClose(HBINK bink);
void BinkMovieAdvanced(HBINK bink, bool wrapped);
void BinkMovieJumped(HBINK bink);

// The core, as the movie side sees it.
BinkMovieState*& BinkMovieOf(HBINK bink);
const BinkHeader& BinkFileHeader(HBINK bink);
// Frame n read (once) and its video packet found; false after a read or data error.
bool BinkFrameVideo(HBINK bink, uint32_t n, const unsigned char*& video, uint32_t& bytes);
// The same for frame n before the kit reaches it; false, and nothing said, when it cannot be read
// now (the kit tells of it when it gets there).
bool BinkFrameVideoAhead(HBINK bink, uint32_t n, const unsigned char*& video, uint32_t& bytes);
// A damaged frame: the handle's read error, with a notice.
void BinkFail(HBINK bink, const char* what);
// The kit's memory hooks.
void* BinkKitAlloc(unsigned size);
void BinkKitFree(void* p);
// Whether the kit's sound output is open, and its memory hooks.
bool BinkSoundSystem(BinkAllocFn& alloc, BinkFreeFn& free);
