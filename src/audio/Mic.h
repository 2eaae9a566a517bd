// Mic: a microphone the synth owns, as gameplay, the microphone screens and the mapper use it.
#pragma once

#include <cstdint>

#include "script/Msg.h"
#include "util/Symbol.h"

class DataArray;
class FxSend;

class Mic {
 public:
  Mic() : mInUse(false) {}
  virtual ~Mic() {}
  Mic(const Mic&) = delete;
  Mic& operator=(const Mic&) = delete;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  // 2 for a microphone that is there, else 0.
  virtual int GetType() const = 0;
  virtual void SetDMA(bool dma) = 0;
  virtual bool GetDMA() const = 0;
  virtual void SetGain(float gain) = 0;
  virtual float GetGain() const = 0;
  virtual void SetEarpieceVolume(float volume) = 0;
  virtual float GetEarpieceVolume() const = 0;
  virtual void SetMute(bool mute) {}
  virtual void SetOutputGain(float gain) = 0;
  virtual float GetOutputGain() const = 0;
  virtual void SetVolume(float volume) {}
  virtual void SetFxSend(FxSend* send) {}
  virtual bool IsMultiMicDevice() const { return false; }
  virtual void SetChangeNotify(bool notify) {}
  virtual void StartPlayback() {}
  virtual void StopPlayback() {}
  virtual bool IsPlaying() { return false; }
  virtual void SetCompressor(bool on) = 0;
  virtual bool GetCompressor() const = 0;
  virtual void SetCompressorParam(float param) = 0;
  virtual float GetCompressorParam() const = 0;
  // The samples captured since the last call; samples is their count.
  virtual int16_t* GetBuf(int& samples) = 0;
  virtual int GetDroppedSamples() { return 0; }
  virtual int GetSampleRate() const = 0;
  virtual float PercentTalking() { return 0.0f; }
  virtual void MarkAsInUse(bool inUse) { mInUse = inUse; }
  virtual bool IsInUse() { return mInUse; }
  virtual Symbol GetName() const;

  // "gain", "dma" and "compressor" (on, then the parameter) of a microphone configuration; a
  // missing entry is reported and leaves that setting.
  void Set(const DataArray* cfg);

 private:
  bool mInUse;
};

// Sent to the UI manager when a microphone is plugged in (0) or pulled out (1).
class MicrophonesChangedMsg : public Message {
 public:
  explicit MicrophonesChangedMsg(int pulled) : Message(Type(), pulled) {}
  static Symbol Type() {
    static const Symbol sType("microphones_changed");
    return sType;
  }
};
