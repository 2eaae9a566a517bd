// SlipTrack: one channel of a song stream heard out of step with the rest: its own voice stays
// silent while a second voice plays the channel's buffered audio at an offset, for a chunk of
// the part, for good (forced on), or bent to another speed.
#pragma once

#include <vector>

class Stream;

// Offsets are stream milliseconds and must stay within half the channel's voice memory either
// way of the playing position; the song audio keeps them there, with the maximum slip.
class SlipTrack {
 public:
  SlipTrack(Stream* stream, int channel);
  // Right after the stream is made, before its decoder reports the format.
  void Init(Stream* stream);

  // start and end are song times of the part: it is heard from start at once, for end − start.
  void PlayChunk(float start, float end);
  // In step with the song, without end.
  void ForceOn();
  // Ends a chunk whose time is up.
  void Poll();
  void VolumeOn(float ms);
  void VolumeOff();
  // A ratio to the stream's own speed.
  void SetSpeed(float speed);
  // Each offset starts a new slip voice at the stream's speed.
  void SetOffset(float ms);
  float GetCurrentOffset();

  bool On() const { return mOn; }
  float EndTime() const { return mEndTime; }
  float MaxSlip() const { return mMaxSlip; }

 private:
  Stream* mStream;  // not owned
  std::vector<int> mChannels;
  float mEndTime;  // stream ms; 0: no end
  float mMaxSlip;
  bool mOn;
};
