// CharTransCopy: the copy and the stored form.
#include "character/CharTransCopy.h"

#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Poll hands the source's local transform to the destination, and PollDeps reports the same pair
// as what is read and what is written. Both references come from Set, Load, Copy or the
// properties.
const uint32_t kCharTransCopyRev = 1;
}  // namespace

CharTransCopy::CharTransCopy() : mSrc(this), mDest(this) {}

void CharTransCopy::Poll() {
  // Does nothing until both ends are set. The whole local transform is replaced, so anything
  // written to the destination earlier in the frame is lost.
  if (mSrc && mDest) mDest->SetLocalXfm(mSrc->LocalXfm());
}

void CharTransCopy::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mSrc.Ptr());
  change.push_back(mDest.Ptr());
}

void CharTransCopy::Save(BinStream& s) {
  s << kCharTransCopyRev;
  Cvn::Object::Save(s);
  s << mSrc << mDest;
}

void CharTransCopy::Load(BinStream& s) {
  uint32_t word = 0;
  // The revision comes first in the stream and has to be consumed before the object part.
  s >> word;
  Cvn::Object::Load(s);
  s >> mSrc >> mDest;
}

void CharTransCopy::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharTransCopy* c = dynamic_cast<const CharTransCopy*>(from);
  // A source object of another type gives its base part only.
  if (!c) return;
  mSrc = c->mSrc.Ptr();
  mDest = c->mDest.Ptr();
}

BEGIN_HANDLERS(CharTransCopy)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharTransCopy)
  SYNC_PROP(src, mSrc)
  SYNC_PROP(dest, mDest)
END_PROPSYNCS
