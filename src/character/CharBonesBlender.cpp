// CharBonesBlender: gathering, blending into the destination, and the stored form.
#include "character/CharBonesBlender.h"

#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Gathers weighted channel values and, on Poll, blends them into the destination and resets
// itself. Blend passes over a source bone the destination lacks, so both SetDest and
// ReallocateInternal add this buffer's bones there. Poll does nothing without bones or a
// destination.
const uint32_t kCharBonesBlenderRev = 1;
}  // namespace

CharBonesBlender::CharBonesBlender() : mDest(this) {}

void CharBonesBlender::Restart() {
  // Values and weights are cleared together: Blend leaves the destination (1 - weight) of itself,
  // so a leftover weight would shrink its channels with nothing added.
  Zero();
  SetWeights(0);
}

void CharBonesBlender::SetDest(CharBonesObject* dest) {
  if (dest == mDest) return;
  mDest = dest;
  if (mDest) mDest->AddBones(mBones);
}

void CharBonesBlender::ReallocateInternal() {
  CharBonesAlloc::ReallocateInternal();
  if (mDest) mDest->AddBones(mBones);
  // The new block comes uncleared, so the reset has to follow the allocation.
  Restart();
}

void CharBonesBlender::Enter() {
  Restart();
  RndPollable::Enter();
}

void CharBonesBlender::Poll() {
  if (mBones.empty() || !mDest) return;
  Blend(*mDest);
  Restart();
}

void CharBonesBlender::PollDeps(std::list<Cvn::Object*>&, std::list<Cvn::Object*>& change) {
  change.push_back(mDest ? static_cast<Cvn::Object*>(mDest.Ptr()) : nullptr);
}

void CharBonesBlender::Save(BinStream& s) {
  s << kCharBonesBlenderRev;
  Cvn::Object::Save(s);
  s << mDest;
}

void CharBonesBlender::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  char name[128] = "";
  s.ReadString(name, sizeof(name));
  // An empty name, or having no directory to search, clears the destination.
  CharBonesObject* dest = name[0] && Dir() ? Dir()->Find<CharBonesObject>(name, false) : nullptr;
  SetDest(dest);
}

void CharBonesBlender::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharBonesBlender* b = dynamic_cast<const CharBonesBlender*>(from)) SetDest(b->mDest);
}

BEGIN_HANDLERS(CharBonesBlender)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharBonesBlender)
  SYNC_PROP_SET(dest, static_cast<Cvn::Object*>(mDest.Ptr()), SetDest(PropSyncObj<CharBonesObject>(_val)))
  SYNC_SUPERCLASS(CharBonesObject)
END_PROPSYNCS
