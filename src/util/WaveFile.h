// WAV files: the format, cue markers with their labels and the sample count of a RIFF "WAVE"
// file, its sample data as a stream, and WriteWav for 16-bit mono PCM.
#pragma once

#include <vector>

#include "util/Riff.h"
#include "util/String.h"

struct WaveFileMarker {
  int mFrame;
  int mID;
  String mName;
};

class WaveFile {
 public:
  // The stream must be little-endian, as WAV files are.
  explicit WaveFile(BinStream& s);

  int16_t mFormat = 0;
  int16_t mNumChannels = 0;
  int32_t mSampleRate = 0;
  int32_t mAvgBytesPerSec = 0;
  uint16_t mBlockAlign = 0;
  int16_t mBitsPerSample = 0;
  int mNumSamples = 0;
  std::vector<WaveFileMarker> mMarkers;

  IListChunk& TopList() { return mTopList; }
  // True when the file is a RIFF "WAVE" file with "fmt " and "data" chunks.
  bool Valid() const { return mValid; }

 private:
  void ReadFormat();
  void ReadMarkers();
  void ReadNumSamples();

  IListChunk mTopList;
  bool mValid = false;
};

// The samples, from the first one; a failed stream when the file has no "data" chunk.
class WaveFileData : public IDataChunk {
 public:
  explicit WaveFileData(WaveFile& wav);
};

// 16-bit mono PCM: a 44-byte header, then bytes / 2 little-endian samples.
void WriteWav(const char* file, int sampleRate, const void* samples, int bytes);
