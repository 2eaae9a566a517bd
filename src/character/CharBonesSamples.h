// CharBonesSamples: an animation's stored frames, each a whole copy of one bone list's channel
// data: turning a clip position into a sample and fraction, adding or evaluating samples,
// making them relative to a base clip, changing their compression, and their file format.
#pragma once

#include <cstdint>
#include <vector>

#include "character/CharBones.h"

class BinStream;

// The CharBones part always describes one sample: its data pointer is moved to sample i (the
// block's start + i × total size) before any of its operations runs. Every change of bones or
// compression goes through a temporary copy (Transfer, Set, CopyInto), so the data is rebuilt,
// never edited in place. Data read from a file is checked against its layout first: the bone
// names must be channels, sorted, and agree with the stored type starts; the sample records
// are read as they arrive, so a damaged count costs no more than the stream holds.
class CharBonesSamples : public CharBones {
 public:
  static constexpr int kRev = 16;
  // The most sample data one set holds.
  static constexpr int64_t kMaxBytes = 16 << 20;

  CharBonesSamples();
  ~CharBonesSamples() override;

  // The bones (sorted, duplicates dropped) and room for the samples, cleared; no frame table.
  void Set(const std::vector<Bone>& bones, int samples, CompressionType level);
  void Clone(const CharBonesSamples& other);
  // Takes the other's bones, data and frame table; the other keeps its bones, without data.
  void Transfer(CharBonesSamples& other);
  using CharBones::CopyInto;
  // Sample by sample into a destination of at least as many samples; answers the angles clamped.
  int CopyInto(CharBonesSamples& dest);
  // The channels of the added bones are cleared; the caller fills them.
  void InsertBones(const std::vector<Bone>& bones);
  void RemoveBones(const std::vector<Bone>& bones);
  int AllocateSize() const { return mTotalSize * mNumSamples; }
  void ChangeCompression(CompressionType level);

  // A fraction of the clip (0 to 1) into a sample index and the fraction towards the next one.
  int FracToSample(float* frac) const;
  // One channel (by its offset in a sample) at sample + frac, decoded to floats. Nothing is
  // written for an offset or sample outside the data.
  void EvaluateChannel(void* out, int offset, int sample, float frac) const;
  void ScaleAddSample(CharBones& dest, float weight, int sample, float frac);
  void RotateTo(CharBones& dest, float weight, int sample, float frac);
  void RotateBy(CharBones& dest, int sample);
  // Every sample relative to the base clip's pose at its start beat.
  void Relativize(CharClip* base);
  void SetPreview(int sample);
  // The revision that LoadHeader and LoadData read by (Load sets it from the stream).
  void SetVer(int rev) { mRev = rev; }

  void Save(BinStream& s);
  // False when the record is damaged: the notice is given, the samples are left empty and the
  // rest of the record is not read.
  bool Load(BinStream& s);
  bool LoadHeader(BinStream& s);
  bool LoadData(BinStream& s);

  void Print() override;
  // "num_samples", "preview_sample", "frames", "compression" and "bones".
  virtual bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op);

  int NumSamples() const { return mNumSamples; }
  int PreviewSample() const { return mPreviewSample; }
  const std::vector<float>& Frames() const { return mFrames; }
  // Entry k: the fractional sample at the k-th of n evenly spaced points of the clip; at least
  // as many entries as samples, each within 0 and the last sample. An empty table spaces the
  // samples evenly.
  void SetFrames(const std::vector<float>& frames) { mFrames = frames; }
  // Points the data at a sample (nothing outside the samples); for writing samples in code.
  bool PointAt(int sample);

 protected:
  void ReplaceBones(const std::vector<Bone>& bones) override;

 private:
  void FreeData();
  void AllocData(int samples);
  bool ReadSample(BinStream& s, char* p);
  void WriteSample(BinStream& s, const char* p);
  void SetNumSamples(int n);
  // A frame table that does not fit the samples is dropped with a notice.
  void CheckFrames();

  int mNumSamples;
  int mPreviewSample;
  char* mRawData;
  std::vector<float> mFrames;
  int mRev;
  // What a header read promises, until its data is read.
  int mPendingSamples;
  std::vector<float> mPendingFrames;
};
