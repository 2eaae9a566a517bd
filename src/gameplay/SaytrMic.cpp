// SaytrMic: the frame's analysis, file playback in step with the song clock, and the recording.
#include "gameplay/SaytrMic.h"

#include <algorithm>
#include <cstring>

#include "audio/Mic.h"
#include "audio/Synth.h"
#include "audio/vocal/PitchDetector.h"
#include "audio/vocal/VocalInterpreter.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "util/FileStream.h"
#include "util/WaveFile.h"

namespace {
// Holds one frame's samples and turns them into a smoothed level and a pitch. Update drives the
// work: its first slice copies the live microphone's samples, each slice analyses a share of the
// block, and in file playback the last slice loads the next block for the following frame.
// SetInputFile picks the source; a non-zero mFileSampleRate is what the other methods test to
// recognise file playback. Constructor and destructor also keep two shared globals in step: the
// table of taken analysis slots and the list of live wrappers.
bool gIdxTaken[SaytrMic::kNumSlots];
std::vector<SaytrMic*> gMics;

constexpr int kAnalysisRate = 8000;
// The raw level of the detector over this times the level scale is full level.
constexpr float kLevelDivisor = 500.0f;
// Weight of the new reading when the level rises: from 0 towards a steady 1 it goes 0.3, then
// 0.51.
constexpr float kAttack = 0.3f;
// Weight when it falls, slower than the rise: from 1 towards silence it goes 0.9, then 0.81.
constexpr float kRelease = 0.1f;
// Samples read from a playback file at a time.
constexpr int kReadChunk = 4096;

bool NonZeroInt(const char* name) {
  const DataNode* v = DataVariable(Symbol(name));
  return v->Type() == kDataInt && v->LiteralInt() != 0;
}

const char* StringVariable(const char* name) {
  const DataNode* v = DataVariable(Symbol(name));
  return v->Type() == kDataString || v->Type() == kDataSymbol ? v->LiteralStr() : "";
}
}  // namespace

// Takes the lowest free slot; with all of them taken, mAnalysisSlot stays -1. The recording flag
// is set before SetInputFile, which clears it when a file is given, so playback wins over
// recording.
SaytrMic::SaytrMic(int micId) : mMicID(micId) {
  for (int i = 0; i < kNumSlots; i++) {
    if (!gIdxTaken[i]) {
      gIdxTaken[i] = true;
      mAnalysisSlot = i;
      break;
    }
  }
  mRecording = NonZeroInt("do_record");
  const char* file = StringVariable("playback_file");
  SetInputFile(*file ? file : nullptr);
  mCurrentLevel = mPublishedLevel = 0.0f;
  mCurrentPitch = mPublishedPitch = -1.0f;
  if (mRecording) mSampleStream.reserve(size_t(kRecordReserveSamples));
  gMics.push_back(this);
}

SaytrMic::~SaytrMic() {
  // Terminate loops until the list is empty, so it ends only because each destructor removes its
  // own entry here.
  gMics.erase(std::remove(gMics.begin(), gMics.end(), this), gMics.end());
  // Written at the rate it was captured at, so that it plays back at the speed it was sung.
  if (mRecording) {
    WriteWav("mic_output_voice.wav", GetDataSampleRate(), mSampleStream.data(), int(mSampleStream.size() * 2));
  }
  if (mAnalysisSlot >= 0) gIdxTaken[mAnalysisSlot] = false;
  delete mPitchDetector;
  delete mInterpreter;
}

void SaytrMic::Terminate() {
  while (!gMics.empty()) delete gMics.back();
}

int SaytrMic::NumLive() { return int(gMics.size()); }

// Compares addresses without dereferencing, so a pointer to a wrapper already destroyed may be
// asked about.
bool SaytrMic::IsLive(const SaytrMic* mic) {
  for (const SaytrMic* m : gMics) {
    if (m == mic) return true;
  }
  return false;
}

Mic* SaytrMic::GetMyMic() const { return TheSynth && mMicID != -1 ? TheSynth->GetMic(mMicID) : nullptr; }

int SaytrMic::GetDataSampleRate() const {
  if (mFileSampleRate != 0) return mFileSampleRate;
  if (Mic* mic = GetMyMic()) return mic->GetSampleRate();
  return kDefaultRate;
}

// Both objects are built for one sample rate, so they are replaced together whenever the input is
// chosen.
void SaytrMic::NewDetectors(int rate) {
  delete mPitchDetector;
  delete mInterpreter;
  mPitchDetector = new PitchDetector(rate);
  mInterpreter = new VocalInterpreter(rate, kAnalysisRate);
}

int SaytrMic::SetInputFile(const char* path) {
  int rate;
  if (!path) {
    Mic* mic = GetMyMic();
    rate = mic ? mic->GetSampleRate() : kDefaultRate;
    mFileSampleRate = 0;
  } else {
    // Recording must stop here: the stream is about to hold the file's samples, which the
    // destructor would otherwise write out as a recording.
    mRecording = false;
    mSampleStream.clear();
    mStreamPos = 0;
    FileStream file(path, FileStream::kRead, true);
    int fileRate = 0;
    if (file.Fail()) {
      TheDebug.Notify(kNoticeGame, "%s cannot be opened; the microphone hears nothing", path);
    } else if (!ReadPlaybackFile(file, mSampleStream, fileRate)) {
      TheDebug.Notify(kNoticeGame, "%s: not a mono 16-bit PCM WAV file; the microphone hears nothing", path);
    }
    // An unreadable file still means file playback: of nothing.
    mFileSampleRate = fileRate > 0 ? fileRate : kDefaultRate;
    rate = mFileSampleRate;
  }
  NewDetectors(rate);
  return rate;
}

bool SaytrMic::ReadPlaybackFile(BinStream& file, std::vector<int16_t>& samples, int& rate) {
  samples.clear();
  rate = 0;
  WaveFile wav(file);
  if (!wav.Valid() || wav.mFormat != 1 || wav.mNumChannels != 1 || wav.mBitsPerSample != 16 ||
      wav.mSampleRate <= 0) {
    return false;
  }
  rate = wav.mSampleRate;
  WaveFileData data(wav);
  // Read as far as the file really goes: the header's size is not trusted with an allocation.
  const int64_t declared = int64_t(wav.mNumSamples);
  int16_t chunk[kReadChunk];
  while (int64_t(samples.size()) < declared && !data.Eof() && !data.Fail()) {
    // A declared 10000 samples are read as 4096, 4096 and 1808.
    int n = int(std::min<int64_t>(kReadChunk, declared - int64_t(samples.size())));
    int before = data.Tell();
    data.Read(chunk, n * 2);
    // The stream position shows how many bytes really arrived; an odd last byte is dropped by the
    // division.
    int got = (data.Tell() - before) / 2;
    if (got <= 0) break;
    for (int i = 0; i < got; i++) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&chunk[i]);
      samples.push_back(int16_t(uint16_t(b[0] | b[1] << 8)));  // the file is little-endian
    }
    if (got < n) break;
  }
  return true;
}

void SaytrMic::StartDetection() {
  if (mFileSampleRate != 0) mStreamPos = 0;
}

void SaytrMic::Update(int slice, int slices) {
  // Slice arguments out of range are treated as one slice covering the whole frame.
  if (slices < 1 || slice < 0 || slice >= slices) slice = 0, slices = 1;
  if (slice == 0) ReadLive();
  // Both ends use the same formula, so neighbouring slices meet without gap or overlap: 1000
  // samples in 3 slices split at 333 and 666. This needs every slice of a frame to be called with
  // the same count.
  const int first = int(int64_t(mNumSamples) * slice / slices);
  AnalyzeSlice(first, int(int64_t(mNumSamples) * (slice + 1) / slices) - first);
  // Loaded only after the last share is analysed, because it replaces the block and mNumSamples
  // that the slices divide between them.
  if (mFileSampleRate != 0 && slice == slices - 1) ReadFileBlock();
  mPublishedLevel = mCurrentLevel;
  mPublishedPitch = mCurrentPitch;
  if (mFileSampleRate == 0 && mMicID != -1) {
    if (Mic* mic = GetMyMic()) mUSB = mic->GetType() != 1;
  }
}

void SaytrMic::ReadFileBlock() {
  const int size = int(mSampleStream.size());
  float due = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * float(GetDataSampleRate());
  int dueSamples;
  // A clock behind the position never moves the stream back. The comparisons are negated so that a
  // NaN lands here too, and the range is checked before the conversion to int, which could not
  // hold a huge value.
  if (!(due > float(mStreamPos))) {
    dueSamples = mStreamPos;
  } else if (!(due < float(size))) {
    dueSamples = size;
  } else {
    dueSamples = std::clamp(int(due), mStreamPos, size);
  }
  // At 16000 Hz, 0.5 s on the clock and position 7200, 800 samples are due. More than a block's
  // worth is spread over later calls.
  int count = std::min(dueSamples - mStreamPos, kBlockSamples);
  if (count > 0) std::memcpy(mSamples, mSampleStream.data() + mStreamPos, size_t(count) * sizeof(int16_t));
  mStreamPos += count;
  mNumSamples = count;
}

void SaytrMic::ReadLive() {
  if (mFileSampleRate != 0) return;
  Mic* mic = GetMyMic();
  mDroppedSamples = 0;
  if (mMicID != -1) {
    mNumSamples = 0;
    if (mic) {
      mDroppedSamples = mic->GetDroppedSamples();
      int n = 0;
      const int16_t* buf = mic->GetBuf(n);
      // Samples beyond the block's 8192 are cut off.
      mNumSamples = buf ? std::clamp(n, 0, kBlockSamples) : 0;
      if (mNumSamples > 0) std::memcpy(mSamples, buf, size_t(mNumSamples) * sizeof(int16_t));
    }
  }
  // Nothing is recorded while the song clock is negative, so the recording starts no earlier than
  // time zero.
  if (mRecording && TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) >= 0.0f) {
    // The silence goes in ahead of the new block, which keeps the samples after a gap at their
    // proper time.
    if (mDroppedSamples > 0 && mDroppedSamples < kMaxRecordedGap) mSampleStream.insert(mSampleStream.end(), size_t(mDroppedSamples), 0);
    mSampleStream.insert(mSampleStream.end(), mSamples, mSamples + mNumSamples);
  }
}

void SaytrMic::AnalyzeSlice(int first, int count) {
  float pitch = 0.0f, raw = 0.0f;
  mPitchDetector->AnalyzeBlock(mSamples + first, count, pitch, raw);
  const float divisor = kLevelDivisor * mLevelScale;
  // At scale 1 a raw level of 250 gives 0.5. A scale of zero or less avoids the division and makes
  // any sound full level.
  float level = divisor > 0.0f ? std::clamp(raw / divisor, 0.0f, 1.0f) : (raw > 0.0f ? 1.0f : 0.0f);
  const float k = level > mCurrentLevel ? kAttack : kRelease;
  mCurrentLevel = k * level + (1.0f - k) * mCurrentLevel;
  mCurrentPitch = pitch;
  if (mFileSampleRate == 0) {
    Mic* mic = GetMyMic();
    // Overwriting the smoothed level, not just the published one, makes it rise from 0 again once
    // a microphone is back.
    if (mMicID == -1 || !mic || mic->GetType() == 0) {
      mCurrentLevel = 0.0f;
      mCurrentPitch = 0.0f;
    }
  }
}
