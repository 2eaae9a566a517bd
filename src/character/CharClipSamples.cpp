// CharClipSamples: evaluation at a beat with its facing delta, channel handles, relativising,
// freezing and recompressing, the saved form of every revision, messages and properties.
#include "character/CharClipSamples.h"

#include <cmath>
#include <cstdint>

#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Plays a clip from two sample sets: mFull, read at a beat by index and fraction, and mOne, always
// read at its first sample. The methods that apply the clip turn the beat into a sample through
// FrameToSample and then work on both sets. FacingSet reads the facing channels of mFull at two
// beats and adds the movement between them under separate delta names. It keeps offsets into
// mFull, so loading, copying, freezing and recompressing must each end with mFacing.Set.
constexpr float kClipSamplesPi = 3.1415927f;
constexpr float kClipSamplesTwoPi = 6.2831855f;

const Symbol& ClipSamplesFacingPos() {
  // Made at the first call, so it does not depend on the start-up order of globals in other source
  // files.
  static const Symbol s("bone_facing.pos");
  return s;
}
const Symbol& ClipSamplesFacingRot() {
  static const Symbol s("bone_facing.rotz");
  return s;
}
}  // namespace

// ---- The facing set ---------------------------------------------------------------------------

void CharClipSamples::FacingSet::FacingBones::Set(bool rot) {
  ClearBones();
  std::vector<Bone> bones{Bone(Symbol("bone_facing_delta.pos"), 1)};
  if (rot) bones.push_back(Bone(Symbol("bone_facing_delta.rotz"), 1));
  AddBones(bones);
}

CharClipSamples::FacingSet::FacingBones& CharClipSamples::FacingSet::FacingPos() {
  // Never deleted, because the FacingSet of any clip with a facing position but no facing angle
  // may point to it.
  static FacingBones* sBones = [] {
    auto* b = new FacingBones;
    b->Set(false);
    return b;
  }();
  return *sBones;
}

CharClipSamples::FacingSet::FacingBones& CharClipSamples::FacingSet::FacingRotAndPos() {
  static FacingBones* sBones = [] {
    auto* b = new FacingBones;
    b->Set(true);
    return b;
  }();
  return *sBones;
}

void CharClipSamples::FacingSet::Init() {
  // Building both buffers here keeps that allocation out of the first evaluation.
  FacingPos();
  FacingRotAndPos();
}

// The position channel decides: without it mFacingBones stays null and the clip adds no facing
// delta, even if it has an angle. The angle is optional and only selects the larger buffer.
void CharClipSamples::FacingSet::Set(CharBonesSamples& full) {
  mFacingBones = nullptr;
  mRotChannel = -1;
  mPosChannel = full.FindOffset(ClipSamplesFacingPos());
  if (mPosChannel < 0) return;
  mRotChannel = full.FindOffset(ClipSamplesFacingRot());
  mFacingBones = mRotChannel >= 0 ? &FacingRotAndPos() : &FacingPos();
}

void CharClipSamples::FacingSet::ScaleAdd(CharBonesSamples& full, CharBones& dest, float weight, int i, float f, int i0,
                                          float f0) {
  // Callers test mFacingBones first, as it is used here without a check.
  FacingBones* fb = mFacingBones;
  fb->Zero();
  float* d = reinterpret_cast<float*>(fb->Start());
  float p[3] = {0, 0, 0};
  full.EvaluateChannel(p, mPosChannel, i, f);
  // The earlier position goes into the buffer itself and is then overwritten by the difference.
  full.EvaluateChannel(d, mPosChannel, i0, f0);
  for (int k = 0; k < 3; k++) d[k] = p[k] - d[k];
  if (mRotChannel >= 0) {
    float r = 0, r0 = 0;
    full.EvaluateChannel(&r, mRotChannel, i, f);
    full.EvaluateChannel(&r0, mRotChannel, i0, f0);
    // Brings the turn to the short way round. From r0 = -3 to r = 3 the difference is 6; adding pi
    // gives 9.142, fmod leaves 2.858, and taking pi off gives -0.283. fmod keeps the sign of its
    // input, so a negative remainder gets pi added instead: from 3 to -3 the result is 0.283.
    float turn = float(std::fmod(double(r - r0 + kClipSamplesPi), double(kClipSamplesTwoPi)));
    turn = turn >= 0 ? turn - kClipSamplesPi : turn + kClipSamplesPi;
    *reinterpret_cast<float*>(fb->Start() + fb->TypeOffset(CharBones::kRotZ)) = turn;
    // The step as the earlier facing saw it.
    const float c = std::cos(-r0), s = std::sin(-r0);
    // Both are worked out before d changes. With r0 at a quarter turn, a step of (0, 1) becomes
    // (1, 0); the third component is left as it is.
    const float x = d[0] * c - d[1] * s, y = d[0] * s + d[1] * c;
    d[0] = x, d[1] = y;
  }
  // The buffer is shared between clips and may still carry the weights of the last one, so they
  // are set on every call.
  fb->SetWeights(weight);
  fb->CharBones::ScaleAdd(dest, weight);
}

// ---- The clip ---------------------------------------------------------------------------------

CharClipSamples::CharClipSamples() {}

CharClipSamples::~CharClipSamples() {}

void CharClipSamples::Init() {
  FacingSet::Init();
  REGISTER_OBJ_FACTORY(CharClipSamples);
}

int CharClipSamples::FrameToSample(float beat, float* frac) const {
  // A clip running from beat 4 to 12 puts beat 6 at 0.25. FracToSample then takes that value
  // through frac, answers the index and leaves the fraction towards the next sample. A clip of no
  // length stays at 0.
  const float len = EndBeat() - StartBeat();
  *frac = len > 0 ? (beat - StartBeat()) / len : 0;
  return mFull.FracToSample(frac);
}

float CharClipSamples::SamplesPerBeat() {
  const float len = EndBeat() - StartBeat();
  // Samples lie at both ends, so 9 samples over 4 beats make 8 steps, or 2 a beat.
  return len == 0 ? 0 : float(mFull.NumSamples() - 1) / len;
}

void CharClipSamples::SetWeights(float w) {
  mFull.SetWeights(w);
  mOne.SetWeights(w);
  // Kept beside the pointer, not written to the shared buffer, where another clip would overwrite
  // it. ListBones puts it on the buffer before listing.
  mFacing.mWeight = w;
  CharBones::SetWeights(w, mExtraBones);
}

bool CharClipSamples::BoneWeights() { return mOne.BoneWeights() || mFull.BoneWeights(); }

void CharClipSamples::ListBones(std::list<CharBones::Bone>& bones) {
  mFull.ListBones(bones);
  mOne.ListBones(bones);
  if (mFacing.mFacingBones) {
    mFacing.mFacingBones->SetWeights(mFacing.mWeight);
    mFacing.mFacingBones->ListBones(bones);
  }
  for (const CharBones::Bone& b : mExtraBones) bones.push_back(b);
}

void CharClipSamples::ScaleAdd(CharBones& dest, float weight, float beat, float dbeat) {
  float f = 0, f0 = 0;
  const int i = FrameToSample(beat, &f);
  // The facing delta spans the beats from beat - dbeat to beat, so a dbeat of 0 adds no movement.
  const int i0 = FrameToSample(beat - dbeat, &f0);
  mFull.ScaleAddSample(dest, weight, i, f);
  mOne.ScaleAddSample(dest, weight, 0, 0);
  if (mFacing.mFacingBones) mFacing.ScaleAdd(mFull, dest, weight, i, f, i0, f0);
}

void CharClipSamples::ScaleDown(CharBones& dest, float factor) {
  mFull.CharBones::ScaleDown(dest, factor);
  mOne.CharBones::ScaleDown(dest, factor);
  if (mFacing.mFacingBones) mFacing.mFacingBones->CharBones::ScaleDown(dest, factor);
}

void CharClipSamples::RotateBy(CharBones& dest, float beat) {
  float f = 0;
  // Only the index is passed on and the fraction is dropped, unlike in RotateTo.
  mFull.RotateBy(dest, FrameToSample(beat, &f));
  mOne.RotateBy(dest, 0);
}

void CharClipSamples::RotateTo(CharBones& dest, float weight, float beat) {
  float f = 0;
  const int i = FrameToSample(beat, &f);
  mFull.RotateTo(dest, weight, i, f);
  mOne.RotateTo(dest, weight, 0, 0);
}

int CharClipSamples::AllocSize() {
  // The facing buffers are shared by all clips and not counted.
  return CharClip::AllocSize() + mFull.AllocateSize() + mOne.AllocateSize() + int(sizeof(*this));
}

// The added 1 keeps offset 0 apart from null. If mFull takes 64 bytes, offset 8 in mOne becomes
// 73; EvaluateChannel takes off 1, sees that 72 is past mFull and reads mOne at 8. A handle holds
// only while the layout of both sets stays the same, so it must be fetched again after freezing or
// recompressing.
const void* CharClipSamples::GetChannel(Symbol name) {
  int off = mFull.FindOffset(name);
  if (off >= 0) return reinterpret_cast<const void*>(intptr_t(off) + 1);
  off = mOne.FindOffset(name);
  if (off >= 0) return reinterpret_cast<const void*>(intptr_t(off) + mFull.TotalSize() + 1);
  return nullptr;
}

bool CharClipSamples::EvaluateChannel(void* out, const void* channel, float beat) {
  float f = 0;
  const int i = FrameToSample(beat, &f);
  return EvaluateChannel(out, channel, i, f);
}

bool CharClipSamples::EvaluateChannel(void* out, const void* channel, int sample, float frac) {
  const intptr_t c = reinterpret_cast<intptr_t>(channel) - 1;
  // A null handle turns into -1 and leaves out untouched. The answer is true on every path, so it
  // does not tell whether a value was written.
  if (c < 0) return true;
  if (c < mFull.TotalSize()) {
    mFull.EvaluateChannel(out, int(c), sample, frac);
  } else if (c - mFull.TotalSize() < mOne.TotalSize()) {
    mOne.EvaluateChannel(out, int(c - mFull.TotalSize()), 0, 0);
  }
  return true;
}

void CharClipSamples::SetRelative(CharClip* clip) {
  // Setting the same clip again must not relativise the samples a second time.
  if (clip == Relative()) return;
  SetRelativePtr(clip);
  // The pointer is set first because Relativize reads it back. With null only the pointer changes;
  // the samples stay as they are.
  if (clip) Relativize();
}

void CharClipSamples::Relativize() {
  mFull.Relativize(Relative());
  mOne.Relativize(Relative());
}

void CharClipSamples::FreezeBones(const std::vector<Symbol>& names) {
  std::vector<CharBones::Bone> frozen;
  for (Symbol n : names) {
    const int i = mFull.FindIndex(n);
    // Names that mFull does not have are passed over.
    if (i >= 0) frozen.push_back(mFull.Bones()[size_t(i)]);
  }
  if (frozen.empty()) return;
  // Only the one-frame samples' first sample is read: they become one sample (a clip without
  // held channels so far gets one to hold them in), the frozen channels added.
  CharBonesSamples held;
  // The old one-frame samples move into held, since the Set below gives mOne a new layout.
  held.Transfer(mOne);
  std::vector<CharBones::Bone> bones = held.Bones();
  bones.insert(bones.end(), frozen.begin(), frozen.end());
  mOne.Set(bones, 1, held.Compression());
  mOne.PointAt(0);
  if (held.PointAt(0)) static_cast<CharBones&>(held).CopyInto(mOne);
  const int clamped = mFull.PointAt(0) ? static_cast<CharBones&>(mFull).CopyInto(mOne) : 0;
  if (clamped > 0) TheDebug.Notify(kNoticeChar, "%s: %d frozen angles were clamped", Cvn::PathName(this), clamped);
  // The channels may go only now that their first sample has been copied into mOne.
  mFull.RemoveBones(frozen);
  // The facing channels may have moved or gone with the full samples.
  mFacing.Set(mFull);
}

void CharClipSamples::ChangeCompression(CharBones::CompressionType level) {
  mFull.ChangeCompression(level);
  mOne.ChangeCompression(level);
  // Another compression can change the size of a channel and so the offsets of those after it.
  mFacing.Set(mFull);
}

// ---- Saved form -------------------------------------------------------------------------------

void CharClipSamples::Save(BinStream& s) {
  s << int32_t(kRev);
  CharClip::Save(s);
  mFull.Save(s);
  mOne.Save(s);
  s << int32_t(mExtraBones.size());
  for (const CharBones::Bone& b : mExtraBones) s << b.name << b.weight;
}

void CharClipSamples::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: sampled clip revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kRev));
    return;
  }
  CharClip::Load(s);
  bool ok;
  // From revision 13 each set is a record of its own. Before that both headers come first and the
  // data of both follows, so the calls cannot be paired by set.
  if (rev > 12) {
    ok = mFull.Load(s) && mOne.Load(s);
  } else {
    // The samples were part of the clip's own record, read by its revision.
    mFull.SetVer(rev);
    mOne.SetVer(rev);
    ok = mFull.LoadHeader(s) && mOne.LoadHeader(s);
    if (ok && rev > 7) {
      // Revisions 8 to 12 carry a third header, read only to move the stream past it.
      CharBonesSamples dropped;
      dropped.SetVer(rev);
      ok = dropped.LoadHeader(s);
    }
    ok = ok && mFull.LoadData(s) && mOne.LoadData(s);
  }
  // Extra bones came with revision 15. After failed samples the stream is not at their start, so
  // they are not tried.
  if (ok && rev > 14) {
    mExtraBones.clear();
    int32_t n = 0;
    s >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      CharBones::Bone b;
      s >> b.name >> b.weight;
      // A bone cut off by the end of the stream is not kept.
      if (!s.Fail()) mExtraBones.push_back(b);
    }
  }
  // Done even after a failure, so that the offsets fit whatever mFull now holds.
  mFacing.Set(mFull);
}

void CharClipSamples::Copy(const Cvn::Object* from, CopyType type) {
  CharClip::Copy(from, type);
  const CharClipSamples* c = dynamic_cast<const CharClipSamples*>(from);
  // Copying from itself would clone each set onto itself.
  if (!c || c == this) return;
  mFull.Clone(c->mFull);
  mOne.Clone(c->mOne);
  mExtraBones = c->mExtraBones;
  mFacing.Set(mFull);
}

void CharClipSamples::Print() {
  TheDebug << "CharClipSamples: " << Name() << "\n";
  TheDebug << MakeString("total allocation size %d\n", AllocSize());
  TheDebug << "Full:\n";
  mFull.Print();
  TheDebug << "One:\n";
  mOne.Print();
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode CharClipSamples::OnFreezeBones(DataArray* msg) {
  DataArray* list = msg->Array(2);
  std::vector<Symbol> names;
  // A missing list leaves names empty, and FreezeBones then returns at once.
  for (int i = 0; list && i < list->Size(); i++) names.push_back(list->ForceSym(i));
  FreezeBones(names);
  return DataNode(0);
}

BEGIN_HANDLERS(CharClipSamples)
  HANDLE(freeze_bones, OnFreezeBones)
  HANDLE_ACTION(change_compression, ChangeCompression(CharBones::CompressionType(_msg->Int(2))))
  HANDLE_SUPERCLASS(CharClip)
END_HANDLERS

BEGIN_PROPSYNCS(CharClipSamples)
  {
    // The next step of the path, _i + 1, is left to the sample set.
    OBJ_NAME_MATCHES(full) return mFull.SyncProperty(_val, _prop, _i + 1, _op);
  }
  {
    OBJ_NAME_MATCHES(one) return mOne.SyncProperty(_val, _prop, _i + 1, _op);
  }
  // This and num_frames can be read, but setting them does nothing.
  SYNC_PROP_SET(compression, int(mFull.Compression()), (void)0)
  SYNC_PROP_SET(num_frames, NumFrames(), (void)0)
  SYNC_SUPERCLASS(CharClip)
END_PROPSYNCS
