// CharBonesSamples: the sample block and its rebuilding, frame lookup and evaluation,
// relativising, the file format of every revision, printing and properties.
#include "character/CharBonesSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "character/CharClip.h"
#include "character/CharUtl.h"
#include "math/Mtx.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// Keeps the samples end to end in one block, each mTotalSize bytes in the CharBones layout, and
// aims mStart at one of them so that the inherited channel and mixing code works on that frame. A
// change of bones or encoding moves the old samples into a temporary and converts them back with
// CopyInto. FracToSample turns a fraction of the whole into a sample and a remainder, the pair
// that evaluation and mixing take. Loading runs LoadHeader and then LoadData, with the sample
// count and frame table held pending between them.
float SamplesLerp(float p, float q, float f) { return p + f * (q - p); }
}  // namespace

CharBonesSamples::CharBonesSamples()
    : mNumSamples(0), mPreviewSample(0), mRawData(nullptr), mRev(kRev), mPendingSamples(0) {}

CharBonesSamples::~CharBonesSamples() { FreeData(); }

void CharBonesSamples::FreeData() {
  // mStart points into the block, so it is dropped with it. The sample count is left for the
  // caller to settle.
  MemFree(mRawData);
  mRawData = nullptr;
  mStart = nullptr;
}

// Cleared, so that no sample holds what the heap had before. More than the samples may hold
// (a count that came with no channels to bound it) leaves none.
void CharBonesSamples::AllocData(int samples) {
  FreeData();
  // Multiplied in 64 bits, so the limit is tested on the true size: 100000 samples of 50000 bytes
  // are 5000000000, beyond a 32-bit int.
  const int64_t bytes = int64_t(samples) * mTotalSize;
  if (bytes > kMaxBytes) {
    TheDebug.Notify(kNoticeChar, "%d samples of %d bytes are more than bone samples hold; they are dropped", samples,
                    mTotalSize);
    mNumSamples = 0;
    return;
  }
  if (bytes > 0) {
    mRawData = static_cast<char*>(MemAlloc(int(bytes), 0));
    std::memset(mRawData, 0, size_t(bytes));
  }
  mStart = mRawData;
}

// With samples of 40 bytes, sample 3 starts 120 bytes into the block. When the answer is false,
// mStart stays where it was.
bool CharBonesSamples::PointAt(int sample) {
  if (!mRawData || sample < 0 || sample >= mNumSamples) return false;
  mStart = mRawData + sample * mTotalSize;
  return true;
}

// ---- Rebuilding -------------------------------------------------------------------------------

void CharBonesSamples::Set(const std::vector<Bone>& bones, int samples, CompressionType level) {
  // The order matters: ClearBones turns compression off, so the level is set after it, and
  // AllocData needs the sample size that the bones and level give. The frame table is dropped; a
  // caller that wants one puts it in afterwards.
  ClearBones();
  SetCompression(level);
  mNumSamples = std::max(samples, 0);
  AddBones(bones);
  AllocData(mNumSamples);
  mFrames.clear();
}

void CharBonesSamples::Clone(const CharBonesSamples& other) {
  Set(other.mBones, other.mNumSamples, other.mCompression);
  // A plain byte copy is enough, because the same bones, count and level give the same layout.
  if (mRawData && other.mRawData) std::memcpy(mRawData, other.mRawData, size_t(AllocateSize()));
  mFrames = other.mFrames;
}

// Takes over the other's block without copying a sample. The other keeps its bone list and
// compression level but has no data or samples left; ChangeCompression reads the list from it
// afterwards.
void CharBonesSamples::Transfer(CharBonesSamples& other) {
  FreeData();
  ClearBones();
  SetCompression(other.mCompression);
  mNumSamples = other.mNumSamples;
  AddBones(other.mBones);
  mRawData = other.mRawData;
  mStart = mRawData;
  other.mRawData = nullptr;
  other.mStart = nullptr;
  other.mNumSamples = 0;
  mFrames.swap(other.mFrames);
  other.mFrames.clear();
}

int CharBonesSamples::CopyInto(CharBonesSamples& dest) {
  dest.mFrames = mFrames;
  int clamped = 0;
  // Both buffers are pointed at the same sample, and the shorter count ends the walk. Each is left
  // on the last sample copied, so callers aim mStart again if they go on using the buffer.
  for (int i = 0; i < mNumSamples && i < dest.mNumSamples; i++) {
    if (!PointAt(i) || !dest.PointAt(i)) break;
    clamped += CharBones::CopyInto(dest);
  }
  return clamped;
}

// The list passed in must not be this object's own mBones, because Set clears that before reading
// it. Channels found in both lists keep their samples, converted by name; a channel new to the
// list stays at the zeros of the new block.
void CharBonesSamples::ReplaceBones(const std::vector<Bone>& bones) {
  CharBonesSamples old;
  old.Transfer(*this);
  Set(bones, old.mNumSamples, old.mCompression);
  old.CopyInto(*this);
  SetPreview(old.mPreviewSample);
}

void CharBonesSamples::InsertBones(const std::vector<Bone>& bones) {
  std::vector<Bone> all = mBones;
  // The present bones stay in front, so a name given again keeps the weight it already has.
  all.insert(all.end(), bones.begin(), bones.end());
  ReplaceBones(all);
}

void CharBonesSamples::RemoveBones(const std::vector<Bone>& bones) {
  std::vector<Bone> kept = mBones;
  for (const Bone& b : bones) Remove(b.name, kept);
  ReplaceBones(kept);
}

void CharBonesSamples::ChangeCompression(CompressionType level) {
  if (level < kCompressionOff || level >= kNumCompressions) {
    TheDebug.Notify(kNoticeChar, "compression level %d is none of 0 to 3; the samples keep theirs", int(level));
    return;
  }
  if (level == mCompression) return;
  CharBonesSamples old;
  // The samples are decoded and encoded again, so returning to a finer level does not bring back
  // what a coarser one rounded away.
  old.Transfer(*this);
  Set(old.mBones, old.mNumSamples, level);
  const int clamped = old.CopyInto(*this);
  if (clamped > 0) {
    TheDebug.Notify(kNoticeChar, "%d angles were beyond the 16-bit range of 20 radians and were clamped", clamped);
  }
  PointAt(0);
}

// ---- Frames and evaluation --------------------------------------------------------------------

int CharBonesSamples::FracToSample(float* frac) const {
  // On entry the fraction covers the whole run of samples; on return it is the part of the way
  // from the answered sample to the next. With 5 samples and no table, 0.6 gives 0.6 * 4 = 2.4, so
  // sample 2 and 0.4. Fewer than two samples leave nothing to interpolate.
  if (mNumSamples < 2) {
    *frac = 0;
    return 0;
  }
  float fr = *frac;
  fr = fr > 0 ? (fr < 1 ? fr : 1) : 0;  // NaN falls to 0
  // A table shorter than the samples breaks its invariant (an edit half done); it is not used.
  const int table = int(mFrames.size()) >= mNumSamples ? int(mFrames.size()) : 0;
  const int n = std::max(table, mNumSamples);
  const float f = fr * float(n - 1);
  int i = int(f);
  // Stopping here at the end also keeps the read of entry i + 1 below inside the table.
  if (i >= n - 1) {
    *frac = 0;
    return mNumSamples - 1;
  }
  fr = f - float(i);
  if (table == 0) {
    *frac = fr;
    return i;
  }
  // The table maps evenly spaced entries to sample positions. For 3 samples with the table 0, 0.5,
  // 1, 1, 2, a fraction of 0.4 lands at 1.6, between 0.5 and 1, which gives 0.8: sample 0 and a
  // remainder of 0.8.
  const float t = mFrames[i] + fr * (mFrames[i + 1] - mFrames[i]);
  // Written as a negated test so that a NaN from the table also ends at sample 0 and never reaches
  // the conversion to int.
  if (!(t > 0)) {
    *frac = 0;
    return 0;
  }
  if (t >= float(mNumSamples - 1)) {
    *frac = 0;
    return mNumSamples - 1;
  }
  i = int(t);
  *frac = t - float(i);
  return i;
}

void CharBonesSamples::EvaluateChannel(void* out, int offset, int sample, float frac) const {
  if (!mRawData || sample < 0 || sample >= mNumSamples || offset < 0) return;
  // The type is recovered from the run the offset falls in, tested from the last run down. Scales
  // are read as positions and all three angle types as kRotX, since each group shares one size and
  // encoding.
  const Type t = offset >= mOffsets[kRotX] ? kRotX : offset >= mOffsets[kQuat] ? kQuat : kPos;
  if (offset + TypeSize(t) > mTotalSize) return;
  const char* p = mRawData + sample * mTotalSize + offset;
  // Without a remainder or a following sample there is no second value, and the sample is answered
  // as it is.
  const char* q = frac != 0 && sample + 1 < mNumSamples ? p + mTotalSize : nullptr;
  float* o = static_cast<float*>(out);
  if (t == kRotX && q && mCompression >= kCompressionRotations) {
    // The stored steps are interpolated first, then decoded.
    const float sp = float(*reinterpret_cast<const int16_t*>(p)), sq = float(*reinterpret_cast<const int16_t*>(q));
    // Stored steps of 100 and 200 at 0.25 give 125, and 125 * 5/8192 is about 0.0763 radians.
    o[0] = SamplesLerp(sp, sq, frac) * kAngleStep;
    return;
  }
  float a[4], b[4];
  DecodeChannel(p, t, mCompression, a);
  const int n = t == kQuat ? 4 : t == kPos ? 3 : 1;
  if (!q) {
    std::copy(a, a + n, o);
    return;
  }
  DecodeChannel(q, t, mCompression, b);
  // At a fraction of 1 a vector takes the second value itself, as p + (q - p) may round.
  // Quaternions are interpolated component by component and not normalised here.
  for (int k = 0; k < n; k++) o[k] = t == kPos && frac == 1 ? b[k] : SamplesLerp(a[k], b[k], frac);
}

void CharBonesSamples::ScaleAddSample(CharBones& dest, float weight, int sample, float frac) {
  if (!PointAt(sample)) return;
  // The weight is shared between the two samples: 0.8 at a remainder of 0.25 adds 0.6 of this one
  // and 0.2 of the next. The shares add up to the whole weight only if a next sample exists, which
  // holds for what FracToSample answers, as its remainder is 0 on the last sample.
  CharBones::ScaleAdd(dest, (1 - frac) * weight);
  if (frac > 0 && PointAt(sample + 1)) CharBones::ScaleAdd(dest, frac * weight);
}

void CharBonesSamples::RotateTo(CharBones& dest, float weight, int sample, float frac) {
  if (!PointAt(sample)) return;
  CharBones::RotateTo(dest, (1 - frac) * weight);
  if (frac > 0 && PointAt(sample + 1)) CharBones::RotateTo(dest, frac * weight);
}

void CharBonesSamples::RotateBy(CharBones& dest, int sample) {
  if (PointAt(sample)) CharBones::RotateBy(dest);
}

void CharBonesSamples::Relativize(CharClip* base) {
  if (mBones.empty() || !base || !mRawData) return;
  // The base's pose at its start, taken once: it is the same for every sample, and a clip made
  // relative to itself is measured against its pose before any sample changed.
  struct BaseValue {
    bool has;
    float v[4];
  };
  std::vector<BaseValue> baseVals(mBones.size());
  for (size_t i = 0; i < mBones.size(); i++) {
    BaseValue& bv = baseVals[i];
    std::fill(bv.v, bv.v + 4, 0.0f);
    const void* handle = base->GetChannel(mBones[i].name);
    bv.has = handle != nullptr;
    if (bv.has) base->EvaluateChannel(bv.v, handle, base->StartBeat());
  }
  // Walking downwards leaves mStart on sample 0 when the loop ends.
  for (int s = mNumSamples - 1; s >= 0; s--) {
    PointAt(s);
    for (int i = 0; i < NumBones(); i++) {
      const BaseValue& bv = baseVals[size_t(i)];
      // A channel the base lacks has nothing to be measured against and keeps its absolute value.
      if (!bv.has) continue;
      float v[4] = {0, 0, 0, 0};
      ReadChannel(i, v);
      const Type t = TypeOfIndex(i);
      if (t <= kScale) {
        // Scales are subtracted like positions, not divided: 1.5 against a base of 1 is stored as
        // 0.5.
        for (int k = 0; k < 3; k++) v[k] -= bv.v[k];
      } else if (t == kQuat) {
        Cvn::Matrix3 ms, mb, inv, rel;
        MakeRotMatrix(Cvn::Quat(v[0], v[1], v[2], v[3]), ms);
        MakeRotMatrix(Cvn::Quat(bv.v[0], bv.v[1], bv.v[2], bv.v[3]), mb);
        FastInvert(mb, inv);
        // The sample's rotation times the inverse of the base's, so a sample equal to the base
        // becomes the identity rotation.
        Multiply(ms, inv, rel);
        Cvn::Quat q;
        q.Set(rel);
        v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
      } else {
        v[0] = CharUtlWrapAngle(v[0] - bv.v[0]);
      }
      WriteChannel(i, v);
    }
  }
}

void CharBonesSamples::SetPreview(int sample) {
  // Clamped into the samples: 12 of 10 becomes 9. With no samples the inner minimum is -1 and the
  // outer maximum brings it back to 0.
  mPreviewSample = std::max(0, std::min(sample, mNumSamples - 1));
  if (!PointAt(mPreviewSample)) mStart = mRawData;
}

void CharBonesSamples::SetNumSamples(int n) {
  if (n < 0) {
    TheDebug.Notify(kNoticeChar, "a sample count of %d is refused", n);
    return;
  }
  if (int64_t(n) * mTotalSize > kMaxBytes) {
    TheDebug.Notify(kNoticeChar, "%d samples of %d bytes are more than the samples hold", n, mTotalSize);
    return;
  }
  // The block follows the count: samples kept, new ones cleared.
  char* old = mRawData;
  const int keep = std::min(n, mNumSamples);
  // The old block is held aside until its samples are copied. Going from 6 to 10 keeps 6 and
  // leaves 4 cleared; going from 10 to 6 keeps the first 6.
  mRawData = nullptr;
  mNumSamples = n;
  const int64_t bytes = int64_t(n) * mTotalSize;
  if (bytes > 0) {
    mRawData = static_cast<char*>(MemAlloc(int(bytes), 0));
    std::memset(mRawData, 0, size_t(bytes));
    if (old && keep > 0) std::memcpy(mRawData, old, size_t(keep) * size_t(mTotalSize));
  }
  MemFree(old);
  // A new count can make the frame table too short or leave entries beyond the last sample, so it
  // is checked again.
  CheckFrames();
  // mStart still points into the freed block until this call aims it at the new one.
  SetPreview(mPreviewSample);
}

// ---- File format ------------------------------------------------------------------------------

void CharBonesSamples::WriteSample(BinStream& s, const char* p) {
  // Positions and scales share one loop because their runs adjoin and are encoded alike. The
  // pointer steps by the size in memory, while only the three components are written, so the
  // unused fourth word of an uncompressed vector stays out of the stream. ReadSample must keep the
  // same order and branches.
  for (int i = mCounts[kPos]; i < mCounts[kQuat]; i++, p += TypeSize(kPos)) {
    if (mCompression >= kCompressionVectors) {
      const int16_t* v = reinterpret_cast<const int16_t*>(p);
      s << v[0] << v[1] << v[2];
    } else {
      const float* v = reinterpret_cast<const float*>(p);
      s << v[0] << v[1] << v[2];
    }
  }
  for (int i = mCounts[kQuat]; i < mCounts[kRotX]; i++, p += TypeSize(kQuat)) {
    if (mCompression == kCompressionQuatBytes) {
      s.Write(p, 4);
    } else if (mCompression >= kCompressionRotations) {
      const int16_t* q = reinterpret_cast<const int16_t*>(p);
      s << q[0] << q[1] << q[2] << q[3];
    } else {
      const float* q = reinterpret_cast<const float*>(p);
      s << q[0] << q[1] << q[2] << q[3];
    }
  }
  for (int i = mCounts[kRotX]; i < mCounts[kNumTypes]; i++, p += TypeSize(kRotX)) {
    if (mCompression >= kCompressionRotations) {
      s << *reinterpret_cast<const int16_t*>(p);
    } else {
      s << *reinterpret_cast<const float*>(p);
    }
  }
}

// Floats of vectors fill the slot's first three words only.
bool CharBonesSamples::ReadSample(BinStream& s, char* p) {
  for (int i = mCounts[kPos]; i < mCounts[kQuat]; i++, p += TypeSize(kPos)) {
    if (mCompression >= kCompressionVectors) {
      int16_t* v = reinterpret_cast<int16_t*>(p);
      s >> v[0] >> v[1] >> v[2];
    } else {
      float* v = reinterpret_cast<float*>(p);
      s >> v[0] >> v[1] >> v[2];
    }
  }
  for (int i = mCounts[kQuat]; i < mCounts[kRotX]; i++, p += TypeSize(kQuat)) {
    if (mCompression == kCompressionQuatBytes) {
      s.Read(p, 4);
    } else if (mCompression >= kCompressionRotations) {
      int16_t* q = reinterpret_cast<int16_t*>(p);
      s >> q[0] >> q[1] >> q[2] >> q[3];
    } else {
      float* q = reinterpret_cast<float*>(p);
      s >> q[0] >> q[1] >> q[2] >> q[3];
    }
  }
  for (int i = mCounts[kRotX]; i < mCounts[kNumTypes]; i++, p += TypeSize(kRotX)) {
    if (mCompression >= kCompressionRotations) {
      s >> *reinterpret_cast<int16_t*>(p);
    } else {
      s >> *reinterpret_cast<float*>(p);
    }
  }
  // Failure is tested once at the end, so a record cut short may be partly filled; LoadData does
  // not count it.
  return !s.Fail();
}

void CharBonesSamples::Save(BinStream& s) {
  // The order of the fields is the one LoadHeader reads back, and the sample records after them
  // are LoadData's part.
  s << int32_t(kRev) << int32_t(mBones.size());
  for (const Bone& b : mBones) s << b.name << b.weight;
  for (int t = 0; t <= kNumTypes; t++) s << int32_t(mCounts[t]);
  s << int32_t(mCompression) << int32_t(mNumSamples) << int32_t(mFrames.size());
  for (float f : mFrames) s << f;
  // Without channels the records are empty, however many there are.
  for (int i = 0; mRawData && i < mNumSamples; i++) WriteSample(s, mRawData + i * mTotalSize);
}

bool CharBonesSamples::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Just the low 16 bits of the word are taken as the revision.
  mRev = int(rev & 0xFFFF);
  return LoadHeader(s) && LoadData(s);
}

bool CharBonesSamples::LoadHeader(BinStream& s) {
  // Needs mRev set beforehand. The fields are read into locals and taken over once they have all
  // passed the checks, so a refused header leaves no bones and no samples.
  FreeData();
  mPendingSamples = 0;
  mPendingFrames.clear();
  const int rev = mRev;
  if (rev > kRev) {
    ClearBones();
    mNumSamples = 0;
    SceneDamage(s, MakeString("bone samples revision %d is not one this program reads (0 to %d)", rev, kRev));
    return false;
  }
  int32_t count = 0;
  s >> count;
  // Read as they arrive: a damaged count costs no more than the stream holds.
  std::vector<Bone> bones;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    // Before revision 11 no weights are stored, so a bone takes the weight at the same place in
    // the present list, or 1 beyond its end. This is why the old list is cleared only after the
    // reading.
    Bone b(Symbol(), k < NumBones() ? mBones[size_t(k)].weight : 1.0f);
    s >> b.name;
    if (rev >= 11) s >> b.weight;
    bones.push_back(b);
  }
  int32_t stored[kNumTypes + 1] = {0, 0, 0, 0, 0, 0, 0};
  // Revisions below 4 store no level, and the buffer's present one stands.
  int32_t level = mCompression, samples = 0;
  if (rev >= 10) {
    for (int t = 0; t <= kNumTypes; t++) s >> stored[t];
    if (rev < 16) {
      int32_t unused[3];
      s >> unused[0] >> unused[1] >> unused[2];
    }
    s >> level >> samples;
  } else if (rev >= 6) {
    // These revisions put a run of integers before the level that is read past: 10 in revision 6,
    // 6 in revision 7, 9 in revisions 8 and 9.
    const int skip = rev == 6 ? 10 : rev == 7 ? 6 : 9;
    for (int k = 0; k < skip; k++) {
      int32_t unused;
      s >> unused;
    }
    s >> level >> samples;
  } else {
    s >> samples;
    if (rev >= 4) s >> level;
  }
  std::vector<float> frames;
  if (rev >= 12) {
    int32_t n = 0;
    s >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      float f = 0;
      s >> f;
      frames.push_back(f);
    }
  }
  ClearBones();
  mNumSamples = 0;
  mFrames.clear();
  if (s.Fail()) return false;

  // The layout must be what the names give: the mixing walks and the data rely on it.
  const char* why = nullptr;
  // Each bone is counted one entry beyond its type, and the running sum then turns counts into
  // starts. Two positions and one quaternion give 0, 2, 2, 3, 3, 3, 3, the last entry being the
  // number of bones.
  int32_t derived[kNumTypes + 1] = {0, 0, 0, 0, 0, 0, 0};
  if (count < 0) why = "a negative bone count";
  else if (level < kCompressionOff || level >= kNumCompressions) why = "a compression level outside 0 to 3";
  else if (samples < 0) why = "a negative sample count";
  for (size_t k = 0; !why && k < bones.size(); k++) {
    const Type t = TypeOf(bones[k].name);
    if (t >= kNumTypes) why = "a bone that names no channel";
    else if (k > 0 && CompareBones(bones[k - 1].name, bones[k].name) >= 0) why = "bones out of order";
    else derived[t + 1]++;
  }
  for (int t = 1; !why && t <= kNumTypes; t++) derived[t] += derived[t - 1];
  if (!why && rev >= 10 && !std::equal(stored, stored + kNumTypes + 1, derived)) why = "type starts that disagree with its bones";
  if (why) {
    SceneDamage(s, MakeString("bone samples with %s cannot be read", why));
    return false;
  }
  mCompression = CompressionType(level);
  mBones = bones;
  std::copy(derived, derived + kNumTypes + 1, mCounts);
  RecomputeSizes();
  // The samples count once their data has come (LoadData): a header alone holds none.
  mPendingSamples = samples;
  // The count is set just long enough for CheckFrames to measure the table against it; both then
  // wait for LoadData.
  mNumSamples = samples;
  mFrames = frames;
  CheckFrames();
  mPendingFrames.swap(mFrames);
  mNumSamples = 0;
  return true;
}

void CharBonesSamples::CheckFrames() {
  const int n = mNumSamples;
  // A table fits when it has at least one entry per sample and each entry lies from 0 to the last
  // sample. With 4 samples an entry of 3.5 rejects the whole table, and so does a NaN, which fails
  // both comparisons.
  const bool fit = std::all_of(mFrames.begin(), mFrames.end(), [&](float f) { return f >= 0 && f <= float(n - 1); });
  if (mFrames.empty() || (int(mFrames.size()) >= n && fit)) return;
  TheDebug.Notify(kNoticeChar, "a frame table of %d entries does not fit %d samples; the samples are spaced evenly",
                  int(mFrames.size()), n);
  mFrames.clear();
}

bool CharBonesSamples::LoadData(BinStream& s) {
  FreeData();
  if (mRev == 14) {
    uint8_t unused = 0;
    s >> unused;
  }
  const int want = mPendingSamples;
  // The pending count is used up here, so a second call without a new header finds no samples to
  // read.
  mPendingSamples = 0;
  mFrames.swap(mPendingFrames);
  mPendingFrames.clear();
  mNumSamples = want;
  // Without channels the count stands although there is no block.
  if (mTotalSize == 0 || want == 0) return !s.Fail();
  // Grown as the samples arrive.
  int cap = std::min(want, 16), got = 0;
  mRawData = static_cast<char*>(MemAlloc(cap * mTotalSize, 0));
  while (got < want) {
    if (got == cap) {
      const int64_t next = std::min<int64_t>(int64_t(cap) * 2, want);
      if (next * mTotalSize > kMaxBytes) break;
      mRawData = static_cast<char*>(MemRealloc(mRawData, int(next * mTotalSize), 0));
      cap = int(next);
    }
    char* p = mRawData + got * mTotalSize;
    // Neither a fresh nor a grown block is cleared, and reading leaves the fourth word of an
    // uncompressed vector untouched.
    std::memset(p, 0, size_t(mTotalSize));
    if (!ReadSample(s, p)) break;
    got++;
  }
  mNumSamples = got;
  if (got == 0) {
    MemFree(mRawData);
    mRawData = nullptr;
  } else if (cap > got) {
    // Capacity exceeds the samples only when the loop ended early; the unused tail is given back.
    mRawData = static_cast<char*>(MemTruncate(mRawData, got * mTotalSize));
  }
  if (got < want) {
    // A stream that has not failed means the size limit ended the loop, which is the case reported
    // here.
    if (!s.Fail()) SceneDamage(s, MakeString("%d samples of %d bytes are more than bone samples hold", want, mTotalSize));
    // The table was checked against the samples the header promised.
    CheckFrames();
  }
  mStart = mRawData;
  mPreviewSample = 0;
  // The samples that did arrive are kept even when the answer is false.
  return got == want;
}

// ---- Printing and properties ------------------------------------------------------------------

void CharBonesSamples::Print() {
  TheDebug << MakeString("samples: %d size: %d address: %x compression %d\n", mNumSamples, AllocateSize(),
                         uintptr_t(mRawData), int(mCompression));
  if (mNumSamples == 0) {
    TheDebug << "Bones:\n";
    for (const Bone& b : mBones) TheDebug << MakeString("   %s\n", b.name);
  }
  // PointAt moves mStart for each sample printed, so the caller's frame is put back at the end.
  char* saved = mStart;
  for (int i = 0; mRawData && i < mNumSamples; i++) {
    TheDebug << MakeString("%d)\n", i);
    if (PointAt(i)) CharBones::Print();
  }
  mStart = saved;
}

// The count and the preview go through their setters so that the block and mStart follow. The
// frame table is edited directly, without CheckFrames, which is why FracToSample tests its length
// itself. Setting compression has no effect here.
BEGIN_PROPSYNCS(CharBonesSamples)
  SYNC_PROP_SET(num_samples, mNumSamples, SetNumSamples(_val.Int()))
  SYNC_PROP_SET(preview_sample, mPreviewSample, SetPreview(_val.Int()))
  SYNC_PROP(frames, mFrames)
  SYNC_PROP_SET(compression, int(mCompression), (void)0)
  {
    static const Symbol kBones("bones");
    if (_sym == kBones) return SyncBones(_val, _prop, _i + 1, _op);
  }
END_PROPSYNCS
