// CharacterTest: its defaults and its record of every revision.
#include "character/CharacterTest.h"

#include "character/CharClip.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/Character.h"
#include "character/Waypoint.h"
#include "script/Dir.h"
#include "util/BinStream.h"

namespace {
// Load branches on this number: below 10 it skips an extra integer, below 9 there is no
// mTransform, and below 7 mSymbolC and mWait get defaults.
const uint32_t kCharacterTestRev = 10;
}  // namespace

CharacterTest::CharacterTest(Character* me)
    : mSymbolA("none"),
      mIntA(0),
      mFlagA(true),
      mFlagB(false),
      mFlagC(false),
      mFlagD(false),
      mSymbolB("none"),
      mFlagE(false),
      mFlagF(false),
      mIntB(120),
      mIntC(0),
      mWait(kOutfitCycleWait),
      mMe(me),
      mBones(me),
      mDriver(me),
      mClip1(me),
      mClip2(me),
      mGroup(me),
      mWaypoint(me),
      mTransform(me),
      mWaypoints(me),
      mClipsPending(false),
      mOverlay(RndOverlay::Find(Symbol("char_test"), false)) {
  mTimer.Reset();
}

CharacterTest::~CharacterTest() {}

DataNode CharacterTest::Handle(DataArray*, bool) { return DataNode(kDataUnhandled, 0); }

ObjectDir* CharacterTest::Clips() const { return mDriver ? mDriver->GetClips() : nullptr; }

void CharacterTest::ResolveClips() {
  if (!mClipsPending) return;
  // Cleared before the lookup, and the names are dropped even without clips, so later calls do
  // nothing until another Load.
  mClipsPending = false;
  if (ObjectDir* clips = Clips()) {
    mClip1 = clips->Find<CharClip>(mPendingClip1.c_str(), false);
    mClip2 = clips->Find<CharClip>(mPendingClip2.c_str(), false);
  }
  mPendingClip1 = "";
  mPendingClip2 = "";
}

void CharacterTest::Save(BinStream& s) {
  s << kCharacterTestRev << mDriver;
  // A missing clip is written as an empty name. The order of the fields must match Load exactly,
  // since the record carries no tags.
  s << (mClip1 ? static_cast<Cvn::Object*>(mClip1.Ptr())->Name() : "");
  s << (mClip2 ? static_cast<Cvn::Object*>(mClip2.Ptr())->Name() : "");
  s << mWaypoint << mWaypoints << mSymbolA << mIntA << mFlagA << mIntC << mFlagB << mFlagC << mFlagD << mSymbolB
    << mFlagE << mFlagF << mIntB << mSymbolC << mWait << mTransform;
}

void CharacterTest::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision.
  const uint32_t rev = word & 0xFFFF;
  s >> mDriver;
  char clip1[128] = "", clip2[128] = "";
  s.ReadString(clip1, sizeof(clip1));
  s.ReadString(clip2, sizeof(clip2));
  // The old clips are let go at once, so they are not mistaken for the loaded ones while the new
  // names wait to be resolved.
  mClip1 = nullptr;
  mClip2 = nullptr;
  mPendingClip1 = clip1;
  mPendingClip2 = clip2;
  mClipsPending = true;
  // If the driver already has its clips the names resolve here; otherwise they wait for a later
  // ResolveClips call.
  if (Clips()) ResolveClips();
  s >> mWaypoint >> mWaypoints >> mSymbolA >> mIntA >> mFlagA >> mIntC;
  if (rev < 10) {
    int32_t dropped = 0;
    s >> dropped;
  }
  s >> mFlagB >> mFlagC >> mFlagD >> mSymbolB >> mFlagE >> mFlagF >> mIntB;
  if (rev >= 7) {
    s >> mSymbolC >> mWait;
  } else {
    mSymbolC = Symbol();
    mWait = kOutfitCycleWait;
  }
  if (rev >= 9) s >> mTransform;
}
