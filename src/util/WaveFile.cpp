// WAV files: the chunks read in order, markers sorted by position, labels matched by cue id.
#include "util/WaveFile.h"

#include <algorithm>

#include "util/FileStream.h"

namespace {
// Positions the list at its "data" chunk (for the data stream's constructor).
IListChunk& AtData(WaveFile& wav) {
  // The WaveFile constructor has already moved the list, so the search begins again at its start.
  wav.TopList().Reset();
  wav.TopList().Next(kWaveDataChunkID);
  return wav.TopList();
}
}  // namespace

WaveFile::WaveFile(BinStream& s) : mTopList(s, true) {
  bool riff = mTopList.Header().mID == kWaveChunkID && mTopList.Header().mIsList;
  // The format comes first because ReadNumSamples divides by its mBlockAlign. Each reader resets
  // the list, so none depends on where the one before it stopped.
  ReadFormat();
  ReadMarkers();
  ReadNumSamples();
  // Without a format chunk mBlockAlign stays 0, which makes the file invalid.
  mValid = riff && mBlockAlign != 0 && !s.Fail();
}

void WaveFile::ReadFormat() {
  mTopList.Reset();
  if (!mTopList.Next(kWaveFormatChunkID)) return;
  IDataChunk fmt(mTopList);
  fmt >> mFormat >> mNumChannels >> mSampleRate >> mAvgBytesPerSec >> mBlockAlign >> mBitsPerSample;
}

void WaveFile::ReadMarkers() {
  struct Cue {
    int mID;
    int mPos;
  };
  std::vector<Cue> cues;
  mTopList.Reset();
  if (!mTopList.Next(kWaveCueChunkID)) return;
  {
    // The enclosing block ends this chunk object before the list is searched again.
    IDataChunk cue(mTopList);
    int32_t count = 0;
    cue >> count;
    // Each point is 24 bytes: the count is bounded by what the chunk holds.
    int most = (cue.Length() - 4) / 24;
    // A chunk of 52 bytes holds (52 - 4) / 24 = 2 points, so a stored count of 1000 becomes 2.
    if (count > most) count = most;
    for (int i = 0; i < count && !cue.Eof(); i++) {
      int32_t id = 0, pos = 0;
      cue >> id >> pos;
      // The id and the position take 8 of the 24 bytes; the other 16 are skipped.
      cue.Seek(16, BinStream::kSeekCur);
      cues.push_back({id, pos});
    }
  }
  if (cues.empty()) return;

  std::vector<std::pair<int, String>> labels;
  mTopList.Reset();
  if (mTopList.Next(kWaveAdditionalChunkID)) {
    IListChunk adtl(mTopList);
    for (size_t i = 0; i < cues.size() && adtl.Next(kWaveLabelChunkID); i++) {
      IDataChunk labl(adtl);
      int32_t id = 0;
      labl >> id;
      // The id takes the first 4 bytes; a chunk with no more than that gives an empty label.
      int n = labl.Length() - 4;
      String text;
      if (n > 0) {
        text.resize(unsigned(n));
        labl.Read(&text[0], n);
        text.resize(unsigned(std::strlen(text.c_str())));  // the text as stored, up to a terminator
      }
      labels.push_back({id, text});
    }
  }
  // Stable, so cues at the same position keep their order from the file.
  std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.mPos < b.mPos; });
  for (const Cue& c : cues) {
    WaveFileMarker m{c.mPos, c.mID, String()};
    // The first label with the cue's id wins; a cue without a label gets an empty name.
    for (auto& [id, text] : labels) {
      if (id == c.mID) {
        m.mName = text;
        break;
      }
    }
    mMarkers.push_back(m);
  }
}

void WaveFile::ReadNumSamples() {
  mTopList.Reset();
  const ChunkHeader* data = mTopList.Next(kWaveDataChunkID);
  // With a block of 4 bytes, 4000 bytes of data count as 1000.
  mNumSamples = data && mBlockAlign ? data->mLength / mBlockAlign : 0;
}

WaveFileData::WaveFileData(WaveFile& wav) : IDataChunk(AtData(wav)) {}

void WriteWav(const char* file, int sampleRate, const void* samples, int bytes) {
  FileStream s(file, FileStream::kWrite, true);
  if (s.Fail()) return;
  s.Write("RIFF", 4);
  // The RIFF length leaves out its own tag and length field: 44 header bytes less 8 are 36, plus
  // the samples.
  s << int32_t(bytes + 36);
  s.Write("WAVE", 4);
  s.Write("fmt ", 4);
  // The 16 bytes of the format: PCM, one channel, the rate, the bytes per second, 2 bytes per
  // block and 16 bits.
  s << int32_t(16) << int16_t(1) << int16_t(1) << int32_t(sampleRate) << int32_t(sampleRate * 2) << int16_t(2)
    << int16_t(16);
  s.Write("data", 4);
  s << int32_t(bytes);
  const int16_t* p = static_cast<const int16_t*>(samples);
  for (int i = 0; i < bytes / 2; i++) s << p[i];
}
