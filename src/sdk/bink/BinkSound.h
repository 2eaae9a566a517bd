// BinkSound: the kit's own sound output on the host, for the tracks a movie plays: one console
// voice (sdk/ax) per track, looping over a ring of the track's samples at its rate.
//
// The ring. The kit queues each frame's samples as it shows the frame, at the write position;
// the voice plays from its current address towards it. The samples queued and not yet played
// are the lead, which the file's read-ahead keeps near 0.75 s. Every queueing measures how far
// the voice has moved since the last one (so the ring must be longer than the longest gap
// between frames), silences the rest of the ring, and sets the voice to stop after the last
// sample queued (looping to the ring's start only while the queue runs past its end): a voice
// that catches up with the writer stops, never plays a sample twice, and starts again with the
// next samples queued.
#pragma once

#include <cstdint>

#include "sdk/bink/Bink.h"

struct AXVPB;

class BinkSoundOutput {
 public:
  static constexpr uint32_t kRingSeconds = 2;

  BinkSoundOutput() {}
  ~BinkSoundOutput() { Close(); }
  BinkSoundOutput(const BinkSoundOutput&) = delete;
  BinkSoundOutput& operator=(const BinkSoundOutput&) = delete;

  // A voice and its ring for a track at the rate, from the sound system's memory; false (and
  // no sound) when either cannot be had.
  bool Open(uint32_t rate, BinkAllocFn alloc, BinkFreeFn free);
  void Close();
  bool IsOpen() const { return mVoice != nullptr; }

  // Queues samples after those queued before and starts the voice unless it is paused.
  void Queue(const int16_t* samples, uint32_t count);
  // A paused voice keeps its place.
  void SetPaused(bool paused);
  // Off plays the queue silently, so the sound keeps its place.
  void SetOn(bool on);
  // Forgets the queue: the voice stops, to start again with the next samples queued.
  void Reset();

  AXVPB* Voice() const { return mVoice; }
  // The samples queued and not yet played.
  uint32_t Lead() const { return mLead; }

 private:
  void ApplyLevel();

  AXVPB* mVoice = nullptr;
  int16_t* mRing = nullptr;
  uint32_t mCapacity = 0;
  BinkFreeFn mFree = nullptr;
  uint32_t mWrite = 0;     // where the next sample goes
  uint32_t mLastRead = 0;  // the voice's address at the last queueing
  uint32_t mLead = 0;
  bool mPaused = false;
  bool mOn = true;
};
