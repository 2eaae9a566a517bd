// TqTransDraw: the draw list of characters' translucent parts.
#include "bandobjects/TqTransDraw.h"

#include "render/Env.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const int32_t kTqTransDrawRev = 1;
}  // namespace

TqTransDraw::TqTransDraw() : mChars(this) {}

TqTransDraw::~TqTransDraw() {
  // The modes have to be restored while the list is still filled, since SetDrawModes reaches the
  // characters through it.
  SetDrawModes(Character::kCharDrawAll);
  mChars.clear();
}

void TqTransDraw::SetDrawModes(Character::DrawMode mode) {
  for (Character* c : mChars) {
    if (c) c->SetDrawMode(mode);
  }
}

void TqTransDraw::Save(BinStream& s) {
  s << kTqTransDrawRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mChars;
}

void TqTransDraw::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  mChars.clear();
  int32_t count = 0;
  s >> count;
  char name[256];
  ObjectDir* dir = Dir();
  // A damaged count ends with the stream.
  for (int32_t i = 0; i < count && !s.Fail(); i++) {
    // The name is read even without a directory to search, which keeps the stream in step. Empty
    // names and those that find no Character add no entry, so the list may end up shorter than the
    // count.
    s.ReadString(name, sizeof(name));
    if (s.Fail()) break;
    Character* c = dir && name[0] ? dynamic_cast<Character*>(dir->FindObject(name, false)) : nullptr;
    if (c) mChars.push_back(c);
  }
  // From here on the listed characters' translucent parts appear only through DrawShowing.
  SetDrawModes(Character::kCharDrawOpaque);
}

void TqTransDraw::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  const TqTransDraw* d = dynamic_cast<const TqTransDraw*>(from);
  if (d && d != this) mChars = d->mChars;
}

void TqTransDraw::DrawShowing() {
  for (Character* c : mChars) {
    if (!c || !c->Showing()) continue;
    c->SetDrawMode(Character::kCharDrawTranslucent);
    // Select replaces the current environment and its position, so both are kept for the restore
    // after the draw.
    RndEnviron* oldEnv = RndEnviron::sCurrent;
    const Vector3* oldPos = RndEnviron::sCurrentPos;
    RndEnviron* env = c->GetEnv();
    // A character with an environment of its own is lit by it, from the character's world
    // position.
    if (env && env != RndEnviron::sCurrent) env->Select(&c->WorldXfm().v);
    c->Draw();
    // Back to opaque at once, so that the character's next ordinary draw leaves the translucent
    // part out.
    c->SetDrawMode(Character::kCharDrawOpaque);
    if (oldEnv && oldEnv != RndEnviron::sCurrent) oldEnv->Select(oldPos);
  }
}

BEGIN_HANDLERS(TqTransDraw)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TqTransDraw)
  SYNC_PROP(chars, mChars)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
