// SaytrMic: one microphone's samples turned into one pitch and one level a frame, through the
// engine's pitch detector. A singer owns one while it has a microphone; the microphone set-up
// screen makes its own to show input levels. For testing it reads its input from a WAV file
// instead (script variable "playback_file"), in step with the song clock; with "do_record" set it
// records the live input, written at its end as "mic_output_voice.wav". Every live wrapper is in
// one list, through which the game destroys them all at its end.
#pragma once

#include <cstdint>
#include <vector>

class BinStream;
class Mic;
class PitchDetector;
class VocalInterpreter;

class SaytrMic {
 public:
  static constexpr int kBlockSamples = 8192;
  static constexpr int kNumSlots = 6;
  // The sample rate without a microphone.
  static constexpr int kDefaultRate = 16000;
  // The recording's room, reserved at the start so that it does not grow during play.
  static constexpr int kRecordReserveSamples = 29360128 / 2;
  // A gap of dropped samples shorter than this is recorded as silence.
  static constexpr int kMaxRecordedGap = 48000;

  explicit SaytrMic(int micId);
  ~SaytrMic();
  SaytrMic(const SaytrMic&) = delete;
  SaytrMic& operator=(const SaytrMic&) = delete;

  // Destroys every wrapper left.
  static void Terminate();
  static int NumLive();
  // The wrapper has not been destroyed (by Terminate or otherwise).
  static bool IsLive(const SaytrMic* mic);

  // A path selects file playback, null live input; returns the sample rate in use.
  int SetInputFile(const char* path);
  void Reset() {}
  // In file playback, back to the file's first sample.
  void StartDetection();
  // Once a frame, or once a slice of it: the first slice takes the microphone's samples since
  // the frame before, each analyses its share of them and publishes their pitch and level, and
  // in file playback the last reads the samples due by the song clock.
  void Update(int slice = 0, int slices = 1);
  Mic* GetMyMic() const;
  // The file's rate in file playback, else the microphone's, else 16000.
  int GetDataSampleRate() const;

  void SetLevelScale(float scale) { mLevelScale = scale; }
  float GetLevelScale() const { return mLevelScale; }
  // The frame's pitch (a MIDI note number; 0 or below: none) and level (0 to 1).
  float GetPitch() const { return mPublishedPitch; }
  float GetLevel() const { return mPublishedLevel; }
  bool IsUSB() const { return mUSB; }
  bool IsRecording() const { return mRecording; }
  bool IsFilePlayback() const { return mFileSampleRate != 0; }
  int GetMicID() const { return mMicID; }
  int GetAnalysisSlot() const { return mAnalysisSlot; }
  int NumSamples() const { return mNumSamples; }
  // The playback file's samples, or the recording so far.
  const std::vector<int16_t>& SampleStream() const { return mSampleStream; }
  const PitchDetector* GetPitchDetector() const { return mPitchDetector; }

  // The samples of a mono 16-bit PCM WAV file, as many as it really holds, and its rate; false
  // (samples empty) for any other file.
  static bool ReadPlaybackFile(BinStream& file, std::vector<int16_t>& samples, int& rate);

 private:
  // The live microphone's samples since the last read, recorded when recording.
  void ReadLive();
  // The pitch and level of count samples of the block from first.
  void AnalyzeSlice(int first, int count);
  void ReadFileBlock();
  void NewDetectors(int rate);

  int mMicID;
  int mAnalysisSlot = -1;
  bool mUSB = true;
  bool mRecording = false;
  int mFileSampleRate = 0;
  // Host-order samples: the whole playback file, or the recording.
  std::vector<int16_t> mSampleStream;
  int mStreamPos = 0;  // in samples, file playback
  PitchDetector* mPitchDetector = nullptr;
  VocalInterpreter* mInterpreter = nullptr;
  float mCurrentLevel = 0.0f;
  float mCurrentPitch = -1.0f;
  float mLevelScale = 1.0f;
  float mPublishedLevel = 0.0f;
  float mPublishedPitch = -1.0f;
  int16_t mSamples[kBlockSamples];
  int mNumSamples = 0;
  int mDroppedSamples = 0;
};
