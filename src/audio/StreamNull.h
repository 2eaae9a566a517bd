// StreamNull: the stream of the synth that plays nothing: it keeps stream time on a timer, at
// its speed, from the time it was made for.
#pragma once

#include <vector>

#include "audio/Stream.h"
#include "util/VarTimer.h"

class StreamNull : public Stream {
 public:
  static constexpr int kNumChannels = 20;

  explicit StreamNull(float startMs);
  ~StreamNull() override;

  using Stream::SetVolume;
  bool IsReady() override { return true; }
  // Finished whenever its timer is stopped: before Play and after Stop or Resync.
  bool IsFinished() override { return !mTimer.Running(); }
  int GetNumChannels() override { return 0; }
  int GetNumChanParams() override { return 0; }
  void Play() override { mTimer.Start(); }
  void Stop() override { mTimer.Stop(); }
  bool IsPlaying() override { return mTimer.Running(); }
  void Resync(float ms) override;
  void EnableReads(bool enable) override {}
  float GetTime() override { return mTimer.Ms(); }
  void SetVolume(int chan, float db) override {}
  float GetVolume(int chan) override { return 0.0f; }
  void SetPan(int chan, float pan) override {}
  float GetPan(int chan) override { return 0.0f; }
  void SetFX(int chan, bool on) override {}
  bool GetFX(int chan) override { return false; }
  void SetFXCore(int chan, FXCore core) override {}
  FXCore GetFXCore(int chan) override { return kFXCoreNone; }
  void SetSpeed(float speed) override { mTimer.SetSpeed(speed); }
  float GetSpeed() override { return mTimer.Speed(); }
  void SetJump(float from, float to, const char* file) override {}
  void ClearJump() override {}
  void EnableSlipStreaming(int chan) override {}
  void SetSlipOffset(int chan, float ms) override {}
  void SlipStop(int chan) override {}
  float GetSlipOffset(int chan) override { return 0.0f; }
  void SetSlipSpeed(int chan, float speed) override {}
  // Channels 0 to 19; any other gives a notice and a group that reaches no channel.
  FaderGroup* ChannelFaders(int chan) override;

 private:
  VarTimer mTimer;
  std::vector<FaderGroup*> mChanFaders;
  FaderGroup* mSpare;
};
