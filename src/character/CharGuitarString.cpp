// CharGuitarString: the pressed place along the string and the stored form.
#include "character/CharGuitarString.h"

#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Each poll works in world space: it projects the target onto the line from nut to bridge and
// moves the bend there, keeping the bend's rotation. It needs all four transforms and otherwise
// does nothing. The open flag is run-time state, changed by SetOpen or the set_open message and
// left out of Save, Load and Copy.
const uint32_t kCharGuitarStringRev = 0;
}  // namespace

CharGuitarString::CharGuitarString()
    : mOpen(false), mNut(this), mBridge(this), mBend(this), mTarget(this), mReported(false) {}

void CharGuitarString::Poll() {
  if (!mNut || !mBridge || !mBend || !mTarget) return;
  const Vector3 n = mNut->WorldXfm().v;
  const Vector3 b = mBridge->WorldXfm().v;
  const Vector3 along = b - n;
  const float len2 = LengthSquared(along);
  // The negated test also stops a length that is not a number, before the division below.
  if (!(len2 > 0)) {
    if (!mReported) {
      mReported = true;
      TheDebug.Notify(kNoticeChar, "%s: the nut and the bridge are at one place; the string is not bent",
                      Cvn::PathName(this));
    }
    return;
  }
  // With the nut at the origin, the bridge at x 10 and the target at (4, 3, 0) this is 40 / 100 =
  // 0.4, so the bend lands at x 4. The clamp keeps it on the string when the target lies past
  // either end.
  float t = Dot(mTarget->WorldXfm().v - n, along) / len2;
  if (t > 1) {
    t = 1;
  } else if (t < 0) {
    t = 0;
  }
  if (mOpen) t = 0;
  Transform x = mBend->WorldXfm();
  Interp(n, b, t, x.v);
  mBend->SetWorldXfm(x);
}

void CharGuitarString::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mNut.Ptr());
  changedBy.push_back(mBridge.Ptr());
  changedBy.push_back(mTarget.Ptr());
  change.push_back(mBend.Ptr());
}

void CharGuitarString::Save(BinStream& s) {
  s << kCharGuitarStringRev;
  Cvn::Object::Save(s);
  s << mNut << mBridge << mBend << mTarget;
}

void CharGuitarString::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  s >> mNut >> mBridge >> mBend >> mTarget;
  // The transforms may be different now, so a string without length may be reported again.
  mReported = false;
}

void CharGuitarString::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharGuitarString* g = dynamic_cast<const CharGuitarString*>(from);
  if (!g) return;
  mNut = g->mNut.Ptr();
  mBridge = g->mBridge.Ptr();
  mBend = g->mBend.Ptr();
  mTarget = g->mTarget.Ptr();
}

BEGIN_HANDLERS(CharGuitarString)
  HANDLE_ACTION(set_open, mOpen = _msg->Int(2) != 0)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharGuitarString)
  SYNC_PROP(nut, mNut)
  SYNC_PROP(bridge, mBridge)
  SYNC_PROP(bend, mBend)
  SYNC_PROP(target, mTarget)
END_PROPSYNCS
