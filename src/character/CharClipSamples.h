// CharClipSamples: the sampled clip: its channels as the full samples (one frame a sample,
// spread over the clip's beats) and the one-frame samples (channels that hold still), and the
// facing delta it adds from its facing channels for the servo to move the character by.
#pragma once

#include <algorithm>
#include <vector>

#include "character/CharBonesSamples.h"
#include "character/CharClip.h"

class CharClipSamples : public CharClip {
  OBJ_CLASS(CharClipSamples)
 public:
  static constexpr int kRev = 15;

  // Where the facing channels lie in the full samples, and which shared buffer the deltas are
  // added through.
  struct FacingSet {
    // A buffer with room of its own for one position and one angle.
    class FacingBones : public CharBones {
     public:
      FacingBones() { mStart = mStorage; }
      void ReallocateInternal() override { mStart = mStorage; }
      // "bone_facing_delta.pos" and, with rot, "bone_facing_delta.rotz", weight 1 each.
      void Set(bool rot);

     private:
      alignas(16) char mStorage[32];
    };

    // The two shared buffers, made on first use.
    static FacingBones& FacingPos();
    static FacingBones& FacingRotAndPos();
    static void Init();

    void Set(CharBonesSamples& full);
    // The motion of the facing channels from (i0, f0) to (i, f) into dest: the position moved
    // into the frame of the earlier facing and the turn wrapped to within half a turn.
    void ScaleAdd(CharBonesSamples& full, CharBones& dest, float weight, int i, float f, int i0, float f0);

    int mRotChannel = -1;
    int mPosChannel = -1;
    FacingBones* mFacingBones = nullptr;
    float mWeight = 1;
  };

  CharClipSamples();
  ~CharClipSamples() override;

  // The shared facing buffers and the factory.
  static void Init();

  void SetRelative(CharClip* clip) override;
  float SamplesPerBeat() override;
  void SetWeights(float w) override;
  bool BoneWeights() override;
  void ListBones(std::list<CharBones::Bone>& bones) override;
  void ScaleAdd(CharBones& dest, float weight, float beat, float dbeat) override;
  void ScaleDown(CharBones& dest, float factor) override;
  void RotateBy(CharBones& dest, float beat) override;
  void RotateTo(CharBones& dest, float weight, float beat) override;
  int AllocSize() override;
  // The channel's offset + 1 in the full samples, else its offset + the full samples' size + 1
  // in the one-frame samples; null when neither has it.
  const void* GetChannel(Symbol name) override;
  bool EvaluateChannel(void* out, const void* channel, float beat) override;
  bool EvaluateChannel(void* out, const void* channel, int sample, float frac);
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

  int NumSamples() const { return std::max(1, mFull.NumSamples()); }
  int NumFrames() const { return std::max(NumSamples(), int(mFull.Frames().size())); }
  // A beat into the full samples' index and the fraction towards the next.
  int FrameToSample(float beat, float* frac) const;
  // The named channels moved from the full samples into the one-frame samples at the value of
  // the first sample.
  void FreezeBones(const std::vector<Symbol>& names);
  void ChangeCompression(CharBones::CompressionType level);
  void Relativize();

  CharBonesSamples& Full() { return mFull; }
  CharBonesSamples& One() { return mOne; }
  const FacingSet& Facing() const { return mFacing; }
  std::vector<CharBones::Bone>& ExtraBones() { return mExtraBones; }
  // After the samples were changed in code: the facing channels are found again.
  void SyncFacing() { mFacing.Set(mFull); }

 private:
  DataNode OnFreezeBones(DataArray* msg);

  CharBonesSamples mFull;
  CharBonesSamples mOne;
  FacingSet mFacing;
  std::vector<CharBones::Bone> mExtraBones;
};
