// ChannelData: one stream channel of the song audio: its base fader, pan and effect core, and
// for the channels of played instruments a slip track that plays chunks and bends speed.
#pragma once

#include "audio/SynthTypes.h"

class Fader;
class SlipTrack;
class Stream;

class ChannelData {
 public:
  // Makes the channel's local "base" fader at db and gives the stream channel its pan and core.
  ChannelData(Stream* stream, int channel, float db, float pan, FXCore core);
  ~ChannelData();
  ChannelData(const ChannelData&) = delete;
  ChannelData& operator=(const ChannelData&) = delete;

  // The same channel settings on another (virtual) channel: the base fader's current level and
  // the pan given at construction.
  ChannelData* Copy(int newChannel) const;

  // Whether the channel has a slip track.
  void SetPlayable(bool playable);
  bool Playable() const { return mSlipTrack != nullptr; }
  void ForceOn();
  void Poll();
  void PlayChunk(float startMs, float endMs);
  // Back in step at normal speed, when the speed was bent or when forced.
  void Reset(bool force);
  // Falls back to speed 1 once the part has drifted past 90 % of the slip track's range.
  void SetSlipTrackSpeed(float speed);
  void SetFX(FXCore core, bool on);
  void SetStereo(bool stereo);
  float GetFaderVal() const;
  void SetFaderVal(float db);
  void SetPan(float pan);
  float GetPan() const { return mPan; }
  int Channel() const { return mChannel; }
  FXCore Core() const { return mCore; }
  SlipTrack* GetSlipTrack() const { return mSlipTrack; }

 private:
  Stream* mStream;
  int mChannel;
  SlipTrack* mSlipTrack;
  Fader* mBaseFader;
  float mPan;
  float mGivenPan;
  FXCore mCore;
  float mLastSpeed;
  bool mSpeedChanged;
};
