// CharMirror: the mappings, the mirror operations and the stored form.
#include "character/CharMirror.h"

#include <utility>

#include "character/CharServoBone.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Copies channels from a mirror servo, flips them by a named operation and blends the result into
// the driven servo. SyncBones turns the type's mappings into two parallel tables, mBones for the
// channel values and mOps for where each value comes from and how it is flipped. Poll then works
// from those tables alone, so whatever changes a servo or the type has to run SyncBones again, as
// the setters and Load do.
const uint32_t kCharMirrorRev = 1;

// The mapping entry whose first element names the channel, or null.
DataArray* MirrorFindMapping(DataArray* mappings, Symbol channel) {
  for (int i = 1; i < mappings->Size(); i++) {
    if (mappings->Type(i) != kDataArray) continue;
    DataArray* e = mappings->Array(i);
    if (e->Size() >= 2 && e->Type(0) == kDataSymbol && e->LiteralSym(0) == channel) return e;
  }
  return nullptr;
}

// An operation that does not fit the channel type, or an empty one, leaves the values as they are.
// For a position, "x" turns (1, 2, 3) into (-1, 2, 3). For a quaternion, "xy" and "zw" give the
// same rotation with opposite signs, since q and -q rotate alike; the sign still matters to code
// that adds quaternions up.
void MirrorApply(Symbol op, CharBones::Type type, float* v) {
  static const Symbol kX("x"), kXY("xy"), kZW("zw"), kMirrorX("mirror_x");
  if (type == CharBones::kPos) {
    if (op == kX) v[0] = -v[0];
  } else if (type == CharBones::kQuat) {
    if (op == kXY) {
      v[0] = -v[0], v[1] = -v[1];
    } else if (op == kZW) {
      v[2] = -v[2], v[3] = -v[3];
    } else if (op == kMirrorX) {
      // Swaps the two halves: (a, b, c, d) becomes (c, d, a, b).
      std::swap(v[0], v[2]);
      std::swap(v[1], v[3]);
    }
  }
}
}  // namespace

CharMirror::CharMirror() : mServo(this), mMirrorServo(this), mReportedMissing(false) {}

void CharMirror::SetServo(CharServoBone* s) {
  mServo = s;
  SyncBones();
}

void CharMirror::SetMirrorServo(CharServoBone* s) {
  mMirrorServo = s;
  SyncBones();
}

void CharMirror::SetType(Symbol type) {
  CharWeightable::SetType(type);
  SyncBones();
}

void CharMirror::SyncBones() {
  // The tables are emptied before the checks, so an early return leaves no channels and Poll does
  // nothing.
  mBones.ClearBones();
  mOps.clear();
  mReportedMissing = false;
  if (!mServo || !mMirrorServo || !TypeDef()) return;
  DataArray* mappings = TypeDef()->FindArray(Symbol("mappings"), false);
  if (!mappings) {
    TheDebug.Notify(kNoticeChar, "%s: the type has no mappings; nothing is mirrored", Cvn::PathName(this));
    return;
  }
  std::vector<CharBones::Bone> bones;
  for (int i = 1; i < mappings->Size(); i++) {
    DataArray* e = mappings->Type(i) == kDataArray ? mappings->Array(i) : nullptr;
    if (!e || e->Size() < 2 || e->Type(0) != kDataSymbol || e->Type(1) != kDataSymbol) {
      TheDebug.Notify(kNoticeChar, "%s: mapping %d is no (bone mirror-bone [operation]); passed over",
                      Cvn::PathName(this), i);
      continue;
    }
    bones.emplace_back(e->LiteralSym(0), 1.0f);
  }
  mBones.AddBones(bones);
  mOps.resize(size_t(mBones.NumBones()));
  // Operations are looked up by name in the order mBones ended up with, not in the order of the
  // mappings, so that mOps[i] belongs to channel i even if AddBones arranged the channels
  // differently. When a channel has several mappings, the first match wins.
  for (int i = 0; i < mBones.NumBones(); i++) {
    DataArray* e = MirrorFindMapping(mappings, mBones.Bones()[size_t(i)].name);
    if (!e) continue;
    mOps[size_t(i)].source = e->LiteralSym(1);
    if (e->Size() >= 3 && e->Type(2) == kDataSymbol) mOps[size_t(i)].op = e->LiteralSym(2);
  }
}

void CharMirror::Poll() {
  const float w = EffectiveWeight();
  if (w == 0 || mBones.NumBones() == 0 || !mServo || !mMirrorServo) return;
  // The factors given here and to ScaleAdd below add up to 1: at weight 0.25 the servo's own pose
  // gets 0.75 and the mirrored values 0.25.
  mBones.ScaleDown(*mServo, 1 - w);
  for (int i = 0; i < mBones.NumBones(); i++) {
    const CharBones::Type type = mBones.TypeOfIndex(i);
    if (type == CharBones::kScale) continue;
    // Starts at zero because a source that is absent, or whose type differs from this channel's,
    // is never read; the channel is then written as zeros.
    float v[4] = {0, 0, 0, 0};
    const int src = mMirrorServo->FindIndex(mOps[size_t(i)].source);
    if (src < 0) {
      // The flag limits this to one notice for the whole mirror, not one per channel or frame;
      // SyncBones rearms it.
      if (!mReportedMissing) {
        mReportedMissing = true;
        TheDebug.Notify(kNoticeChar, "%s: the mirror servo has no %s; it reads as zero", Cvn::PathName(this),
                        mOps[size_t(i)].source.Str());
      }
    } else if (mMirrorServo->TypeOfIndex(src) == type) {
      mMirrorServo->ReadChannel(src, v);
    }
    MirrorApply(mOps[size_t(i)].op, type, v);
    mBones.WriteChannel(i, v);
  }
  mBones.ScaleAdd(*mServo, w);
}

void CharMirror::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  change.push_back(static_cast<CharPollable*>(mServo.Ptr()));
}

void CharMirror::Save(BinStream& s) {
  s << kCharMirrorRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mServo << mMirrorServo;
}

void CharMirror::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  s >> mServo >> mMirrorServo;
  // The channel tables are not in the stream, so they are rebuilt once both servo references have
  // been read.
  SyncBones();
}

void CharMirror::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharMirror* m = dynamic_cast<const CharMirror*>(from);
  if (!m) return;
  // Each setter runs SyncBones, so the first may build tables from the new mirror servo and the
  // old servo; the second call rebuilds them with the final pair.
  SetMirrorServo(m->mMirrorServo);
  SetServo(m->mServo);
}

BEGIN_HANDLERS(CharMirror)
  HANDLE_SUPERCLASS(CharWeightable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharMirror)
  SYNC_PROP_SET(servo, static_cast<Cvn::Object*>(static_cast<CharPollable*>(mServo.Ptr())),
                SetServo(PropSyncObj<CharServoBone>(_val)))
  SYNC_PROP_SET(mirror_servo, static_cast<Cvn::Object*>(static_cast<CharPollable*>(mMirrorServo.Ptr())),
                SetMirrorServo(PropSyncObj<CharServoBone>(_val)))
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
