// Stream: a multichannel piece of audio decoded while it plays (songs, front-end music, clips,
// voice-overs), made only by the synth's stream factories; and the time constant of its jumps.
#pragma once

#include <bit>
#include <cstdint>

#include "audio/Faders.h"
#include "audio/SynthTypes.h"

class ADSR;
class FxSend;

// Times are milliseconds of stream time, volumes decibels, pans -1 (left) to 1 (right), speeds
// ratios. Channels are numbered from 0; settings made before the decoder knows the format are
// applied once it does. Users: make the stream, add faders, virtual channels, copies and slip
// channels at once, poll until IsReady, Play; Stop and Play pause; Resync seeks; deleting ends it.
class Stream {
 public:
  // As the first time of SetJump: the end of the data (-2^-23).
  static constexpr float kStreamEnd = std::bit_cast<float>(uint32_t(0xB4000000));

  // The stream's group holds its own volume (the local "_default" fader, 0 dB) and the synth's
  // master fader.
  Stream();
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  virtual bool Fail() { return false; }
  virtual bool IsReady() = 0;
  virtual bool IsFinished() = 0;
  virtual int GetNumChannels() = 0;
  virtual int GetNumChanParams() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsPaused() { return false; }
  // Starts again at the time; not playing afterwards.
  virtual void Resync(float ms) = 0;
  virtual void Fill() {}
  virtual bool FillDone() { return true; }
  virtual void EnableReads(bool enable) = 0;
  virtual float GetTime() = 0;
  // The stream time where the data handed to the voices so far ends: once the stream fails,
  // where its sound stops.
  virtual float GetDataEndTime() { return GetTime(); }
  virtual float GetFilePos() { return 0.0f; }
  virtual float GetFileLength() { return 0.0f; }
  virtual void SetVolume(int chan, float db) = 0;
  virtual float GetVolume(int chan) = 0;
  virtual void SetPan(int chan, float pan) = 0;
  virtual float GetPan(int chan) = 0;
  virtual void SetFX(int chan, bool on) = 0;
  virtual bool GetFX(int chan) = 0;
  virtual void SetFXCore(int chan, FXCore core) = 0;
  virtual FXCore GetFXCore(int chan) = 0;
  virtual void SetFXSend(int chan, FxSend* send) {}
  virtual void SetADSR(int chan, const ADSR& env) {}
  virtual void SetSpeed(float speed) = 0;
  virtual float GetSpeed() = 0;
  // Decoding that reaches from (kStreamEnd: the end of the data) goes on at to, in file when
  // one is named.
  virtual void SetJump(float from, float to, const char* file) = 0;
  virtual void ClearJump() = 0;
  virtual void EnableSlipStreaming(int chan) = 0;
  virtual void SetSlipOffset(int chan, float ms) = 0;
  virtual void SlipStop(int chan) = 0;
  virtual float GetSlipOffset(int chan) = 0;
  virtual void SetSlipSpeed(int chan, float speed) = 0;
  virtual void SetStereoPair(int chan1, int chan2) {}
  virtual FaderGroup* ChannelFaders(int chan) = 0;
  virtual void AddVirtualChannels(int count) {}
  // Channel to (a virtual one) plays a copy of channel from.
  virtual void RemapChannel(int from, int to) {}

  // The stream's own overall volume.
  void SetVolume(float db);
  // The stream's overall level: callers add and remove their own faders here.
  FaderGroup& Faders() { return mFaders; }

 private:
  FaderGroup mFaders;
};
