// MicNull: the microphone of the synth that plays nothing: always there, delivering noise at
// 48000 samples a second for the time since it was last read.
#pragma once

#include "audio/Mic.h"
#include "platform/Timer.h"

class MicNull : public Mic {
 public:
  static constexpr int kBufSamples = 10000;

  MicNull();

  void Start() override {}
  void Stop() override {}
  bool IsRunning() const override { return true; }
  int GetType() const override { return 2; }
  void SetDMA(bool dma) override {}
  bool GetDMA() const override { return false; }
  void SetGain(float gain) override {}
  float GetGain() const override { return 0.0f; }
  void SetEarpieceVolume(float volume) override {}
  float GetEarpieceVolume() const override { return 0.0f; }
  void SetOutputGain(float gain) override {}
  float GetOutputGain() const override { return 0.0f; }
  void SetCompressor(bool on) override {}
  bool GetCompressor() const override { return false; }
  void SetCompressorParam(float param) override {}
  float GetCompressorParam() const override { return 0.0f; }
  int16_t* GetBuf(int& samples) override;
  int GetSampleRate() const override { return 48000; }
  virtual void SetEarpiece(bool on) {}
  virtual bool GetEarpiece() const { return false; }

 private:
  int16_t mBuf[kBufSamples];
  Timer mTimer;
};
