// CharServoBone: its character, the regulate waypoint and its stored form.
#include "character/CharServoBone.h"

#include "character/Character.h"
#include "character/Waypoint.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharServoBoneRev = 1;
}  // namespace

CharServoBone::CharServoBone() : mCharacter(nullptr), mRegulate(this), mMoveSelf(false) {}

void CharServoBone::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  mCharacter = dynamic_cast<Character*>(Dir());
}

void CharServoBone::Enter() {
  mRegulate = nullptr;
  RndPollable::Enter();
}

void CharServoBone::Recenter() {
  if (mRegulate && mCharacter) mCharacter->Teleport(mRegulate);
}

void CharServoBone::Save(BinStream& s) {
  s << kCharServoBoneRev;
  Cvn::Object::Save(s);
}

void CharServoBone::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
}

void CharServoBone::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharServoBone* c = dynamic_cast<const CharServoBone*>(from)) mMoveSelf = c->mMoveSelf;
}

BEGIN_HANDLERS(CharServoBone)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharServoBone)
  SYNC_PROP(regulate, mRegulate)
END_PROPSYNCS
