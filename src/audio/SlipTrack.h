// SlipTrack: one channel of a song stream heard out of step with the rest: its own voice stays
// silent and a second voice reads the same buffered audio at an offset, for chunks played from
// a hit, a part forced on in step, and a part bent in pitch through the second voice's speed.
#pragma once

#include <vector>

class Stream;

class SlipTrack {
 public:
  // Must be made right after the stream, before its decoder reports the format.
  SlipTrack(Stream* stream, int channel);
  SlipTrack(const SlipTrack&) = delete;
  SlipTrack& operator=(const SlipTrack&) = delete;

  void Init(Stream* stream);
  // The part from song time start, heard now, until as much stream time has passed as end - start.
  void PlayChunk(float start, float end);
  // In step with the song, without end.
  void ForceOn();
  // Ends a chunk whose time has passed.
  void Poll();
  void VolumeOn(float t);
  void VolumeOff();
  void SetSpeed(float speed);
  void SetOffset(float ms);
  float GetCurrentOffset() const;
  // "synth" "iop" "max_slip": how far (ms) the part may drift from the song.
  float MaxSlip() const { return mMaxSlip; }
  bool IsOn() const { return mOn; }
  float EndTime() const { return mEndTime; }

 private:
  Stream* mStream;
  std::vector<int> mChannels;
  float mEndTime;
  float mMaxSlip;
  bool mOn;
};
