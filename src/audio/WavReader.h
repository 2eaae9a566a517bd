// WavReader: reads 16-bit PCM WAV files of one or two channels for a stream, in blocks of at most
// 4096 frames split into a buffer per channel. Other files are refused: the reader fails.
#pragma once

#include "audio/StreamReader.h"

class File;
class FileStream;
class StandardStream;
class WaveFile;
class WaveFileData;

class WavReader : public StreamReader {
 public:
  static constexpr int kBlockFrames = 4096;

  // The flag is not used.
  WavReader(File* file, bool flag, StandardStream* stream);
  ~WavReader() override;

  void Poll(float budgetMs) override;
  void Seek(int sample) override;
  void EnableReads(bool on) override { mEnableReads = on; }
  bool Done() override { return mFramesLeft == 0 && mPending == 0; }
  bool Fail() override { return mFailed; }
  void Init() override;
  float LengthMs() const override { return mSampleRate > 0 ? float(mNumFrames) * 1000.0f / float(mSampleRate) : 0.0f; }
  // Passes the portion to the stream; returns how many frames it took.
  virtual int ConsumeData(void** buffers, int frames, int start);
  virtual void EndData() {}

  int NumChannels() const { return mNumChannels; }
  int SampleRate() const { return mSampleRate; }

 private:
  void Offer();
  void Refuse(const char* why);

  int mNumChannels;
  int mSampleRate;
  File* mFile;
  FileStream* mFileStream;
  WaveFile* mWave;
  WaveFileData* mData;
  bool mEnableReads;
  int mFramesLeft;
  int mNumFrames;
  unsigned char* mRaw;
  short* mLeft;
  short* mRight;
  int mPending;
  int mReadOffset;
  int mCurrentSample;
  bool mInitialized;
  bool mFailed;
  StandardStream* mStream;
};
