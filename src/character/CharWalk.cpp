// CharWalk: the binding to its character, the definition's path radius and the stored form.
#include "character/CharWalk.h"

#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "util/BinStream.h"

namespace {
// Save writes this number first, and Load refuses anything above it.
const uint32_t kCharWalkRev = 1;
}  // namespace

CharWalk::CharWalk() : mPathRadius(12), mTarget(this), mState(kWalkIdle), mCharacter(this) {}

void CharWalk::SetTypeDef(DataArray* def) {
  if (def) {
    // The radius is the second element, so an entry holding only its name is passed over. With
    // (path_radius 20) it becomes 20; with no such entry it keeps its earlier value, 12 at first.
    if (DataArray* r = def->FindArray(Symbol("path_radius"), false); r && r->Size() > 1) mPathRadius = r->Float(1);
  }
  Cvn::Object::SetTypeDef(def);
}

void CharWalk::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  // The cast gives null for a directory that is no Character, which unbinds the walker; PollDeps
  // then declares nothing.
  mCharacter = dynamic_cast<Character*>(dir);
}

void CharWalk::Enter() {
  mPath.clear();
  mPlan.clear();
  mState = kWalkIdle;
  RndPollable::Enter();
}

void CharWalk::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  if (!mCharacter) return;
  changedBy.push_back(mCharacter->Driver());
  change.push_back(mCharacter->BoneServo());
}

void CharWalk::Save(BinStream& s) {
  s << kCharWalkRev;
  Cvn::Object::Save(s);
}

void CharWalk::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  // This return comes before the object part is read, so the stream is left just after the
  // revision word.
  if (rev > int(kCharWalkRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharWalkRev));
    return;
  }
  Cvn::Object::Load(s);
}

void CharWalk::Copy(const Cvn::Object* from, CopyType type) { Cvn::Object::Copy(from, type); }

BEGIN_HANDLERS(CharWalk)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharWalk)
END_PROPSYNCS
