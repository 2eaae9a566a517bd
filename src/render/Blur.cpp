// RndBlur: drawing the trail, the targets, the saved form, messages and properties.
#include "render/Blur.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Draws a mesh and then fading copies of it at its past world transforms. Given a length and a
// material, DrawShowing draws the ghosts kept in mTrail first and records the current transform
// afterwards, when mCountdown has run down from mRate to 0. SetMesh, SetLength, SetRate, Copy and
// Load empty the trail, so transforms kept under old settings are not drawn under new ones. The
// mesh's transform and its material's alpha and z mode are borrowed for the ghosts and put back
// before the method ends.
RndBlur::RndBlur() : mMesh(this), mLength(0), mRate(1), mFalloff(1.0f), mCountdown(1) {}

void RndBlur::ClearTrail() { mTrail.clear(); }

void RndBlur::SetMesh(RndMesh* mesh) {
  mMesh = mesh;
  ClearTrail();
}

void RndBlur::SetTarget(Cvn::Object* target) {
  if (!target) {
    mMesh = nullptr;
    mTextName = "";
    ClearTrail();
  } else if (RndMesh* mesh = dynamic_cast<RndMesh*>(target)) {
    mTextName = "";
    SetMesh(mesh);
  }
}

Cvn::Object* RndBlur::Target() const { return mMesh.Ptr(); }

void RndBlur::SetLength(int n) {
  mLength = std::max(n, 0);
  ClearTrail();
}

void RndBlur::SetRate(int n) {
  mRate = std::max(n, 1);
  ClearTrail();
}

void RndBlur::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (mMesh) children.push_back(mMesh);
}

// The ghosts fade from alpha × falloff by a length-th of it each, and within a recording period
// by a rate-th of that step each draw, so that they fade smoothly instead of once every rate
// draws. A kept transform equal to the newer one (the target stood still) draws no ghost.
void RndBlur::DrawShowing() {
  RndMesh* target = mMesh;
  if (!target) return;
  target->Draw();
  // With length 0 nothing is borrowed or recorded, and the division by mLength below relies on
  // this return.
  if (mLength == 0) return;
  RndMat* mat = target->Mat();
  if (!mat) return;
  const int zMode = mat->GetZMode();
  // A material whose z mode is disabled keeps it; any other is switched for the ghosts, after the
  // target itself was drawn in its own mode.
  if (zMode != RndMat::kZModeDisable) mat->SetZMode(RndMat::kZModeTransparent);
  // A copy, since SetWorldXfm below moves the target while this value is still needed for
  // comparing, restoring and recording.
  const Transform current = target->WorldXfm();
  const float alpha = mat->Alpha();
  float a = alpha * mFalloff;
  const float step = a / float(mLength);
  mCountdown--;
  // With alpha 1, falloff 1, length 4 and rate 2, step is 0.25. The draw after a recording has
  // countdown 1 and starts at 0.875; the next has countdown 0 and starts at 0.75, just before the
  // ghosts move one place down the trail.
  a -= step / float(mRate) * float(mRate - mCountdown);
  const Transform* newer = &current;
  for (const Transform& t : mTrail) {
    if (!(t == *newer) && a != 0) {
      mat->SetAlpha(a);
      target->SetWorldXfm(t);
      target->Draw();
    }
    newer = &t;
    // Lowered for skipped ghosts too, so a ghost's alpha follows its place in the trail and not
    // the number drawn before it.
    a -= step;
  }
  mat->SetAlpha(alpha);
  mat->SetZMode(zMode);
  mat->SetDirty(mat->Dirty() | RndMat::kDirtyAll);
  target->SetWorldXfm(current);
  if (mCountdown == 0) {
    // The trail is emptied wherever the length changes, so it is never longer than mLength and
    // dropping one entry makes room.
    if (int(mTrail.size()) >= mLength) mTrail.pop_back();
    mTrail.push_front(current);
    mCountdown = mRate;
  }
}

// ---- Copying, printing and the saved form -----------------------------------------------------

void RndBlur::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const RndBlur* b = dynamic_cast<const RndBlur*>(from)) {
    mMesh = b->mMesh.Ptr();
    mTextName = b->mTextName;
    mLength = b->mLength;
    mRate = b->mRate;
    mFalloff = b->mFalloff;
  }
  ClearTrail();
}

void RndBlur::Print() {
  TheDebug << "   mesh: " << (mMesh ? mMesh->Name() : "<null>") << "\n";
  TheDebug << "   length: " << mLength << "\n";
  TheDebug << "   rate: " << mRate << "\n";
  TheDebug << "   falloff: " << mFalloff << "\n";
  TheDebug << "   text: " << (mTextName.empty() ? "<null>" : mTextName.c_str()) << "\n";
}

void RndBlur::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mMesh << int32_t(mLength) << int32_t(mRate) << mFalloff << mTextName;
}

void RndBlur::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 2) Cvn::Object::Load(s);
  RndDrawable::Load(s);
  int32_t length = 0, rate = 1;
  s >> mMesh >> length >> rate;
  // A revision 0 stream has no falloff and one below 2 has no text, so those members keep the
  // values they had before the load.
  if (rev > 0) s >> mFalloff;
  if (rev > 1) {
    char name[128];
    s.ReadString(name, sizeof(name));
    mTextName = s.Fail() ? "" : name;
  }
  if (length < 0 || rate < 1) {
    TheDebug.Notify(kNoticeRnd, "%s: a trail of length %d at rate %d is held to length %d at rate %d",
                    Cvn::PathName(this), length, rate, std::max(length, 0), std::max(rate, 1));
  }
  mLength = std::max(length, 0);
  mRate = std::max(rate, 1);
  ClearTrail();
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndBlur)
  HANDLE_ACTION(set_length, SetLength(_msg->Int(2)))
  HANDLE_ACTION(set_rate, SetRate(_msg->Int(2)))
  HANDLE_ACTION(set_falloff, SetFalloff(_msg->Float(2)))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// Target, length and rate: a set writes, every other operation reads; falloff: a get reads, every
// other operation writes.
BEGIN_PROPSYNCS(RndBlur)
  OBJ_NAME_MATCHES(target) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) SetTarget(_val.GetObj());
    else _val = DataNode(Target());
    return true;
  }
  OBJ_NAME_MATCHES(length) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) SetLength(_val.Int());
    else _val = DataNode(mLength);
    return true;
  }
  OBJ_NAME_MATCHES(rate) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) SetRate(_val.Int());
    else _val = DataNode(mRate);
    return true;
  }
  OBJ_NAME_MATCHES(falloff) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropGet) _val = DataNode(mFalloff);
    else mFalloff = _val.Float();
    return true;
  }
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
