// PitchShifter: the host's pitch-shifting library (SoundTouch, float samples) behind a small
// interface of 16-bit samples, so that its headers stay inside the sdk. A first-in, first-out
// pipe: samples put in come out shifted once enough have gone in.
#pragma once

class PitchShifter {
 public:
  enum Setting {
    kUseAAFilter,       // 0 or 1
    kAAFilterLength,    // taps
    kUseQuickSeek,      // 0 or 1
    kSequenceMs,        // the time-stretch stage's sequence length
    kSeekWindowMs,
    kOverlapMs,
  };

  PitchShifter();
  ~PitchShifter();
  PitchShifter(const PitchShifter&) = delete;
  PitchShifter& operator=(const PitchShifter&) = delete;

  void SetSampleRate(unsigned rate);
  void SetChannels(int channels);
  // 1.0 leaves the pitch; 2.0 is an octave up.
  void SetPitch(double pitch);
  void SetSetting(Setting setting, int value);
  int GetSetting(Setting setting) const;
  // `frames` frames of interleaved samples (one per channel).
  void PutSamples(const short* in, int frames);
  // Up to maxFrames frames into out; the frames written.
  int ReceiveSamples(short* out, int maxFrames);
  // Frames ready to be received.
  int NumSamples() const;
  // Pushes out what is still inside (padding with silence).
  void Flush();
  void Clear();

 private:
  struct Impl;
  Impl* mImpl;
};
