// CharDriver: the requests it keeps, its clip set and bones, its stored form of every revision.
#include "character/CharDriver.h"

#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/String.h"

namespace {
const uint32_t kCharDriverRev = 7;
}  // namespace

CharDriver::CharDriver()
    : mBones(this), mClips(this), mTestClip(this), mLastNode(0), mRealign(false), mApply(0) {}

CharDriver::~CharDriver() { Clear(); }

void CharDriver::Clear() { mFirst.reset(); }

void CharDriver::Enter() {
  Clear();
  mLastNode = DataNode(0);
  RndPollable::Enter();
}

void CharDriver::Exit() {
  Clear();
  mLastNode = DataNode(0);
  RndPollable::Exit();
}

void CharDriver::Replace(Cvn::Object* from, Cvn::Object* to) {
  CharWeightable::Replace(from, to);
  if (mFirst && mFirst->ClipObj() == from) Clear();
  if (mLastNode.Type() == kDataObject && mLastNode.GetObj() == from) mLastNode = DataNode(0);
}

void CharDriver::PollDeps(std::list<Cvn::Object*>&, std::list<Cvn::Object*>& change) {
  change.push_back(mBones);
}

CharClip* CharDriver::FirstClip() const { return mFirst ? mFirst->GetClip() : nullptr; }

CharClipDriver* CharDriver::Play(CharClip* clip, int flags, float beat, float delay) {
  if (!clip) {
    TheDebug.Notify(kNoticeChar, "%s: no clip to play", Cvn::PathName(this));
    return nullptr;
  }
  mLastNode = DataNode(static_cast<Cvn::Object*>(clip));
  mFirst = std::make_unique<CharClipDriver>(this, clip, flags, beat, delay);
  return mFirst.get();
}

CharClipDriver* CharDriver::Play(const DataNode& node, int flags, float beat, float delay) {
  mLastNode = node;
  CharClip* clip = FindClip(node, true);
  return clip ? Play(clip, flags, beat, delay) : nullptr;
}

CharClip* CharDriver::FindClip(const DataNode& node, bool warn) {
  CharClip* clip = nullptr;
  const DataNode& n = node.Evaluate();
  if (n.Type() == kDataObject) {
    clip = dynamic_cast<CharClip*>(n.GetObj());
  } else if (mClips && (n.Type() == kDataSymbol || n.Type() == kDataString)) {
    clip = mClips->Find<CharClip>(n.LiteralStr(), false);
  }
  if (!clip && warn) {
    String text;
    n.Print(text, true);
    TheDebug.Notify(kNoticeChar, "%s: missing \"%s\" in %s", Cvn::PathName(this), text.c_str(),
                    Cvn::PathName(mClips.Ptr()));
  }
  return clip;
}

void CharDriver::SetBones(Cvn::Object* bones) {
  if (bones == mBones) return;
  mBones = bones;
  Clear();
}

void CharDriver::SetClips(ObjectDir* clips) {
  if (clips == mClips) return;
  mLastNode = DataNode(static_cast<Cvn::Object*>(nullptr));
  mClips = clips;
  Clear();
}

void CharDriver::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharDriver* d = dynamic_cast<const CharDriver*>(from);
  if (!d) return;
  mBones = d->mBones.Ptr();
  mClips = d->mClips.Ptr();
  mRealign = d->mRealign;
  mTestClip = d->mTestClip.Ptr();
  mApply = d->mApply;
  Clear();
}

void CharDriver::Save(BinStream& s) {
  s << kCharDriverRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mBones << "" << mClips << mRealign << int32_t(mApply) << mTestClip;
}

void CharDriver::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const uint32_t rev = word & 0xFFFF;
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  if (rev < 3) {
    int32_t unused = 0;
    s >> unused;
  }
  s >> mBones;
  char path[256] = "";
  s.ReadString(path, sizeof(path));
  ObjectDir* clips = nullptr;
  if (path[0]) {
    TheDebug.Notify(kNoticeChar, "%s: its clip set %s is not loaded: clip sets from files are not read yet",
                    Cvn::PathName(this), path);
  } else if (rev >= 7) {
    clips = ReadObjRef<ObjectDir>(s, this);
  }
  SetClips(clips);
  mRealign = false;
  if (rev >= 2) s >> mRealign;
  if (rev >= 6) {
    int32_t apply = 0;
    s >> apply;
    mApply = apply;
  } else if (rev == 5) {
    bool add = false;
    s >> add;
    mApply = add ? 1 : 0;
  } else {
    mApply = 0;
  }
  mTestClip = nullptr;
  if (rev >= 4) {
    char name[128] = "";
    s.ReadString(name, sizeof(name));
    ObjectDir* in = mClips ? mClips.Ptr() : Dir();
    mTestClip = in ? in->Find<CharClip>(name, false) : nullptr;
  }
}

BEGIN_HANDLERS(CharDriver)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharDriver)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
