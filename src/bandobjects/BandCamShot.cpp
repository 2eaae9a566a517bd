// BandCamShot: the shot's data, properties, messages, stored form and copy.
#include "bandobjects/BandCamShot.h"

#include <algorithm>
#include <cstring>

#include "character/CharInterest.h"
#include "character/Character.h"
#include "platform/Debug.h"
#include "bandobjects/TqCrowdAudio.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Does nothing while there is no crowd sound object, so a shot can start before the venue has made
// one.
void BandShotCrowdVolume(float dB) {
  if (TheTqCrowdAudio) TheTqCrowdAudio->SetCamShotVolume(dB);
}
}  // namespace

// The default target of the hook. StartAnim tests the pointer first, so setting it to null turns
// the volume change off.
void (*BandCamShot::sCrowdVolumeHook)(float dB) = BandShotCrowdVolume;

namespace {
// The two numbers share one stored word: (2 << 16) | 27 = 131099, which Load splits back into 27
// and 2. A new field needs a higher number here and a matching gate in Load or LoadTarget, because
// older files are told apart by these values alone.
const int32_t kBandCamShotRev = 27;
const int32_t kBandCamShotAltRev = 2;

// The shot whose properties are being synced: the target and trigger property code reaches it.
BandCamShot* gBandCamShotOwner = nullptr;

// Playing walks the triggers with a cursor and relies on ascending frames, so an edited frame has
// to re-sort the list of the shot being synced.
void BandCamShotSyncFrames() {
  if (gBandCamShotOwner) gBandCamShotOwner->SortTriggers();
}

// A stored name looked up in the shot's directory, as a T; none when absent or of another class.
template <class T>
T* BandCamShotReadRef(BinStream& s, Cvn::Object* owner) {
  char name[128];
  return dynamic_cast<T*>(ReadObjRefName(s, owner, name));
}

// Reads a stored name and drops it, so that the reads that follow stay aligned with the stream.
void BandCamShotSkipName(BinStream& s) {
  char name[128];
  s.ReadString(name, sizeof(name));
}

// Reads or writes one bit of the target's flags as a property. The path must end here, since a
// flag has nothing below it, and the operation must be a scalar one; otherwise the result is false
// and the flags stay as they were. A get yields 1 or 0, and a write turns the bit on for a value
// that is not null.
bool BandCamShotFlag(BandCamShot::Target& t, int flag, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(t.Has(flag) ? 1 : 0);
  } else {
    t.SetFlag(flag, val.NotNull());
  }
  return true;
}
}  // namespace

// ---- Targets and triggers --------------------------------------------------------------------

BandCamShot::Target::Target(Cvn::Object* owner)
    : mAnim(""),
      mTarget(owner),
      mEnvOverride(owner),
      mSavedEnv(owner),
      mFocusInterest(owner),
      mFocusDir(owner),
      mFreezeDelay(0),
      mFocusStart(0),
      mFocusDuration(1000),
      mFocusHeadWeight(0),
      mFocusBlendIn(15),
      mFocusBlendOut(15),
      mFastForward(0),
      mChar(owner),
      mFlags(kTargetReturn | kTargetTeleport),
      mForceLod(-1) {
  // The initializers above leave a new target with the return and teleport flags, 0x01 | 0x02 =
  // 0x03, and with -1 as its forced detail level. LodPass treats only values of 0 and up as
  // forced, so -1 leaves the choice to it.
  mTo.Reset();
  mReturn.Reset();
}

// Copies the runtime parts too: the return transform, the saved environment and the flags with
// kTargetFrozenNow. A new field must be added here by hand, while the defaulted copy constructor
// picks it up by itself.
BandCamShot::Target& BandCamShot::Target::operator=(const Target& o) {
  if (this == &o) return *this;
  mTo = o.mTo;
  mReturn = o.mReturn;
  mAnim = o.mAnim;
  mTarget = o.mTarget.Ptr();
  mEnvOverride = o.mEnvOverride.Ptr();
  mSavedEnv = o.mSavedEnv.Ptr();
  mFocusInterest = o.mFocusInterest.Ptr();
  mFocusDir = o.mFocusDir.Ptr();
  mForwardEvent = o.mForwardEvent;
  mFreezeDelay = o.mFreezeDelay;
  mFocusStart = o.mFocusStart;
  mFocusDuration = o.mFocusDuration;
  mFocusHeadWeight = o.mFocusHeadWeight;
  mFocusBlendIn = o.mFocusBlendIn;
  mFocusBlendOut = o.mFocusBlendOut;
  mFastForward = o.mFastForward;
  mChar = o.mChar.Ptr();
  mFlags = o.mFlags;
  mForceLod = o.mForceLod;
  return *this;
}

// Takes the object's local transform as both "to" and the return place. Without an object both
// transforms keep their old values, but the cached character is still refreshed and becomes null.
void BandCamShot::Target::Store() {
  if (RndTransformable* t = mTarget) {
    mTo = t->LocalXfm();
    mReturn = mTo;
  }
  mChar = dynamic_cast<Character*>(mTarget.Ptr());
}

// Setting the same object again keeps its animation but still runs Store, so its placement is
// captured anew in either case.
void BandCamShot::Target::UpdateTarget(RndTransformable* object) {
  if (object != mTarget.Ptr()) {
    mTarget = object;
    mAnim = "";
  }
  Store();
}

// Syncs one property of a target. A path that ends at the target itself succeeds without touching
// the value; an unknown key returns false.
bool PropSync(BandCamShot::Target& t, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol _sym = Cvn::PathKey(path, i);
  static const Symbol kTarget("target"), kAnim("anim"), kTeleport("teleport"), kHold("teleport_hold"),
      kReturn("return"), kFreeze("freeze"), kLodException("lod_exception"), kTo("to"), kFreezeDelay("freeze_delay"),
      kFastForward("fast_forward"), kFocusStart("focus_start"), kFocusDuration("focus_duration"),
      kHeadWeight("focus_headweight"), kBlendIn("focus_headblend_in"), kBlendOut("focus_headblend_out"),
      kForwardEvent("forward_event"), kEnv("env_override"), kInterest("focus_interest"), kFocusDir("focus_dir");
  if (_sym == kTarget) {
    // Handled by hand rather than as a plain pointer, because a write must go through UpdateTarget
    // to clear the old animation and capture the new object's placement. A get must not do that,
    // or just showing the property would overwrite "to".
    if (i + 1 != path->Size() || !ScalarOp(op)) return false;
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(t.mTarget.Ptr()));
    } else {
      t.UpdateTarget(PropSyncObj<RndTransformable>(val));
    }
    return true;
  }
  if (_sym == kAnim) {
    if (!PropSync(t.mAnim, val, path, i + 1, op)) return false;
    // Any operation other than a get or a size query restarts the shot, so that the new animation
    // plays at once. The shot is reached through the owner pointer that SyncProperty sets.
    if (!(op & (kPropGet | kPropSize)) && gBandCamShotOwner) gBandCamShotOwner->StartAnim();
    return true;
  }
  if (_sym == kTeleport) return BandCamShotFlag(t, BandCamShot::kTargetTeleport, val, path, i + 1, op);
  if (_sym == kHold) return BandCamShotFlag(t, BandCamShot::kTargetTeleportHold, val, path, i + 1, op);
  if (_sym == kReturn) return BandCamShotFlag(t, BandCamShot::kTargetReturn, val, path, i + 1, op);
  if (_sym == kFreeze) return BandCamShotFlag(t, BandCamShot::kTargetFreeze, val, path, i + 1, op);
  if (_sym == kLodException) return BandCamShotFlag(t, BandCamShot::kTargetLodException, val, path, i + 1, op);
  if (_sym == kTo) return PropSync(t.mTo, val, path, i + 1, op);
  if (_sym == kFreezeDelay) return PropSync(t.mFreezeDelay, val, path, i + 1, op);
  if (_sym == kFastForward) return PropSync(t.mFastForward, val, path, i + 1, op);
  if (_sym == kFocusStart) return PropSync(t.mFocusStart, val, path, i + 1, op);
  if (_sym == kFocusDuration) return PropSync(t.mFocusDuration, val, path, i + 1, op);
  if (_sym == kHeadWeight) return PropSync(t.mFocusHeadWeight, val, path, i + 1, op);
  if (_sym == kBlendIn) return PropSync(t.mFocusBlendIn, val, path, i + 1, op);
  if (_sym == kBlendOut) return PropSync(t.mFocusBlendOut, val, path, i + 1, op);
  if (_sym == kForwardEvent) return PropSync(t.mForwardEvent, val, path, i + 1, op);
  if (_sym == kEnv) return PropSync(t.mEnvOverride, val, path, i + 1, op);
  if (_sym == kInterest) return PropSync(t.mFocusInterest, val, path, i + 1, op);
  if (_sym == kFocusDir) return PropSync(t.mFocusDir, val, path, i + 1, op);
  return false;
}

// Syncs one property of a timed trigger, with the same path rules as for a target.
bool PropSync(BandCamShot::TimedTrigger& t, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol _sym = Cvn::PathKey(path, i);
  static const Symbol kFrame("frame"), kTrigger("trigger");
  if (_sym == kFrame) {
    if (!PropSync(t.mFrame, val, path, i + 1, op)) return false;
    // Sorting can move another trigger into the slot that t refers to, so t must not be used after
    // this call.
    if (op == kPropSet) BandCamShotSyncFrames();
    return true;
  }
  if (_sym == kTrigger) return PropSync(t.mTrigger, val, path, i + 1, op);
  return false;
}

// ---- The shot --------------------------------------------------------------------------------

BandCamShot::BandCamShot()
    : mTargets(this),
      mTriggers(this),
      mCurTrigger(0),
      mLastTriggerFrame(-1e30f),
      mMinTime(0),
      mMaxTime(0),
      mCrowdAudioVolume(0),
      mEventAtStart(this),
      mEventAtEnd(this),
      mResetEventAtStart(false),
      mZeroTime(0),
      mNextShots(this, kObjListDropDeleted),
      mNextCursor(-1),
      mCurShot(this),
      mCurShotStart(0),
      mCurShotLength(0),
      mDriven(false),
      mTotalLength(0),
      mListing(false),
      mPreFrame(false),
      mInChain(false),
      mLodHero(this),
      mLodForced(false),
      mDofTint(false),
      mDofTintColor(0, 0, 0, 0) {
  SetPlanes(10, 10000);
}

BandCamShot::~BandCamShot() {
  // The owner pointer outlives the SyncProperty call that set it, so a dying shot has to clear it,
  // or a later trigger or target sync would reach freed memory.
  if (gBandCamShotOwner == this) gBandCamShotOwner = nullptr;
}

void BandCamShot::Init() { REGISTER_OBJ_FACTORY(BandCamShot); }

// Re-points targets and triggers by hand before the world shot handles its own references. When
// the new object is null or of another class the cast gives null: the entry stays in its list but
// is empty, and the code that plays the shot skips it.
void BandCamShot::Replace(Cvn::Object* from, Cvn::Object* to) {
  for (Target& t : mTargets) {
    if (t.mTarget.Ptr() && t.mTarget.TargetObj() == from) {
      t.mTarget = dynamic_cast<RndTransformable*>(to);
      // The cached character must change together with the target; the frame code works through
      // mChar and would otherwise go on posing the old one.
      t.mChar = dynamic_cast<Character*>(to);
    }
  }
  // The triggers' pointers are the shot's too: a deleted trigger leaves its entry empty.
  for (TimedTrigger& tr : mTriggers) {
    // The stored pointer is compared as an object, and only a non-empty entry can match, so
    // entries that are already empty are left alone.
    if (tr.mTrigger.Ptr() && tr.mTrigger.TargetObj() == from) tr.mTrigger = dynamic_cast<EventTrigger*>(to);
  }
  CamShot::Replace(from, to);
}

// ---- Messages --------------------------------------------------------------------------------

DataNode BandCamShot::AddTarget(DataArray* msg) {
  // The message's arguments start at index 2. Without one the new target has no object, and Store
  // then only leaves its character null. The local target is built with this shot as owner and
  // then copied into the list.
  Target t(this);
  t.mTarget = msg->Size() > 2 ? msg->Evaluate(2).Obj<RndTransformable>() : nullptr;
  t.Store();
  mTargets.push_back(t);
  return DataNode(0);
}

// Removes every target whose object has the given name, not just the first. The name may come as a
// symbol or a string. Targets without an object are kept, since there is no name to compare.
DataNode BandCamShot::RemoveTarget(DataArray* msg) {
  if (msg->Size() < 3) return DataNode(0);
  const DataNode& n = msg->Evaluate(2);
  const char* name = n.Type() == kDataSymbol ? n.LiteralSym().Str() : n.Type() == kDataString ? n.LiteralStr() : "";
  for (auto it = mTargets.begin(); it != mTargets.end();) {
    RndTransformable* o = it->mTarget;
    if (o && std::strcmp(o->Name(), name) == 0) {
      // The iterator moves on through the value erase returns; stepping the erased one would be
      // invalid.
      it = mTargets.erase(it);
    } else {
      ++it;
    }
  }
  return DataNode(0);
}

DataNode BandCamShot::OnAdjustIK(DataArray* msg) {
  // Three objects are needed, at indexes 2 to 4, hence at least five nodes. With fewer the message
  // is ignored.
  if (msg->Size() < 5) return DataNode(0);
  AdjustIK(msg->Evaluate(2).Obj<RndTransformable>(), msg->Evaluate(3).Obj<RndTransformable>(),
           msg->Evaluate(4).Obj<RndTransformable>());
  return DataNode(0);
}

namespace {
// Builds the script array of shots. With none set, entry 0 is a null object that offers "no shot"
// as a choice, and the shots move up by one: three shots give four nodes, the shots at 1 to 3.
DataNode BandCamShotArray(const std::vector<BandCamShot*>& shots, bool none) {
  int base = none ? 1 : 0;
  DataArray* a = new DataArray(int(shots.size()) + base);
  if (none) a->Node(0) = DataNode(static_cast<Cvn::Object*>(nullptr));
  for (size_t k = 0; k < shots.size(); k++) a->Node(int(k) + base) = DataNode(static_cast<Cvn::Object*>(shots[k]));
  DataNode n(a, kDataArray);
  // The node n holds the array from here on, so the reference that came with new is given up.
  // Releasing before n exists would free the array too early.
  a->Release();
  return n;
}
}  // namespace

// Lists the shots of the directory that may be added to "next_shots" without closing a loop, led
// by a null choice.
DataNode BandCamShot::OnAllowableNextShots() {
  std::vector<BandCamShot*> out;
  if (Dir()) {
    for (ObjDirItr<BandCamShot> s(Dir(), true); s; ++s) {
      BandCamShot* shot = s;
      // The shot itself and those already in its list are not offered again.
      if (shot == this || mNextShots.find(shot) != mNextShots.end()) continue;
      std::vector<BandCamShot*> chain;
      shot->ListNextShots(chain);
      // A candidate whose own chain reaches this shot would form a loop. If A plays B next, then B
      // is not offered A, because A's chain contains B. Listing a candidate's chain also drops
      // looping entries from the lists it walks, so this query can change them.
      if (std::find(chain.begin(), chain.end(), this) == chain.end()) out.push_back(shot);
    }
  }
  // The entry being edited stays a choice.
  if (const DataNode* v = DataVariable(Symbol("vesk_prop_path")); v && v->Type() == kDataArray) {
    // The path is taken as a property and an index, such as next_shots and 1. That entry was left
    // out above because it is already in the list, so it is put back here. The range test guards
    // against an index left over from a longer list.
    DataArray* path = v->LiteralArray();
    if (path->Size() == 2 && path->Type(1) == kDataInt) {
      int i = path->Node(1).LiteralInt();
      if (i >= 0 && i < mNextShots.size()) {
        if (BandCamShot* s = NextAt(i)) out.push_back(s);
      }
    }
  }
  return BandCamShotArray(out, true);
}

// The whole chain after this shot, without the leading null entry that the choice list has.
DataNode BandCamShot::OnListAllNextShots() {
  std::vector<BandCamShot*> out;
  ListNextShots(out);
  return BandCamShotArray(out, false);
}

BEGIN_HANDLERS(BandCamShot)
  {
    // Answers whether a time fits this shot's limits, 1 or 0.
    OBJ_NAME_MATCHES(test_delta) {
      float delta = _msg->Size() > 2 ? _msg->Float(2) : 0;
      // A limit of 0 means no limit. With a minimum of 5 and a maximum of 0, a delta of 7 gives 1
      // and a delta of 3 gives 0. A message without an argument tests a delta of 0.
      bool ok = (mMinTime == 0 || delta >= float(mMinTime)) && (mMaxTime == 0 || delta <= float(mMaxTime));
      return DataNode(ok ? 1 : 0);
    }
  }
  HANDLE_EXPR(duration_seconds, GetTotalDurationSeconds())
  HANDLE_EXPR(duration, GetTotalDuration())
  HANDLE_ACTION(store, Store())
  HANDLE_ACTION(view, View())
  HANDLE_ACTION(stop, Stop())
  HANDLE_ACTION(view_freeze, ViewFreeze())
  HANDLE(add_target, AddTarget)
  HANDLE(remove_target, RemoveTarget)
  HANDLE(adjust_ik, OnAdjustIK)
  HANDLE_EXPR(initial_shot, static_cast<Cvn::Object*>(InitialShot()))
  HANDLE_EXPR(num_shots, GetNumShots())
  HANDLE_EXPR(allowable_next_shots, OnAllowableNextShots())
  HANDLE_EXPR(list_all_next_shots, OnListAllNextShots())
  HANDLE_SUPERCLASS(CamShot)
END_HANDLERS

// ---- Properties ------------------------------------------------------------------------------

bool BandCamShot::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // Must be set before any nested sync, because the target and trigger functions get only their
  // own struct and reach the shot through this pointer. It stays set after the call.
  gBandCamShotOwner = this;
  if (_i == _prop->Size()) return true;
  [[maybe_unused]] const Symbol _sym = Cvn::PathKey(_prop, _i);
  // Changes to two of these lists need follow-up work. Triggers are sorted again for the playing
  // cursor. For next shots, looping entries are dropped first and the chain is then reset, since
  // the cursor is an index that an erase would leave pointing at another entry.
  SYNC_PROP(targets, mTargets)
  SYNC_PROP_MODIFY(triggers, mTriggers, SortTriggers())
  SYNC_PROP(zero_time, mZeroTime)
  SYNC_PROP(event_at_start, mEventAtStart)
  SYNC_PROP(event_at_end, mEventAtEnd)
  SYNC_PROP(reset_event_at_start, mResetEventAtStart)
  SYNC_PROP(min_time, mMinTime)
  SYNC_PROP(max_time, mMaxTime)
  SYNC_PROP(crowd_audio_volume, mCrowdAudioVolume)
  SYNC_PROP_MODIFY(next_shots, mNextShots, (CheckNextShots(), ResetNextShot()))
  SYNC_PROP(dof_tint, mDofTint)
  SYNC_PROP(dof_tint_color, mDofTintColor)
  SYNC_SUPERCLASS(CamShot)
  return false;
}

// ---- Stored form -----------------------------------------------------------------------------

void BandCamShot::SaveTarget(BinStream& s, const Target& t) const {
  // The order must match what LoadTarget reads at the current revisions. Flags go out one by one
  // as booleans, so their bit values can change without breaking files. The frozen flag, the
  // return transform and the saved environment are left out: StartAnim sets them again.
  s << t.mTarget << t.Has(kTargetTeleport) << t.mTo << t.mAnim << t.Has(kTargetReturn) << t.Has(kTargetFreeze)
    << t.mFreezeDelay << t.mFastForward << t.mForwardEvent;
  // The places of fields the shot no longer keeps.
  s << false << false << false << "" << "" << "" << "";
  // The fields that came with later revisions follow in the order they were added. The last flag
  // belongs to the alternate revision.
  s << t.mEnvOverride << t.Has(kTargetTeleportHold) << int32_t(t.mForceLod) << t.mFocusInterest << t.mFocusDir
    << t.mFocusStart << t.mFocusDuration << t.mFocusHeadWeight << t.mFocusBlendIn << t.mFocusBlendOut
    << t.Has(kTargetLodException);
}

void BandCamShot::Save(BinStream& s) {
  // The ordinary revision sits in the low 16 bits and the alternate one in the high 16 bits, the
  // split that Load undoes.
  s << int32_t((kBandCamShotAltRev << 16) | kBandCamShotRev);
  CamShot::Save(s);
  // The count comes before the entries because Load has no other mark for where the list ends.
  s << int32_t(mTargets.size());
  for (const Target& t : mTargets) SaveTarget(s, t);
  s << mZeroTime << int32_t(mTriggers.size());
  for (const TimedTrigger& t : mTriggers) s << t.mFrame << t.mTrigger;
  s << mEventAtStart << mEventAtEnd << int32_t(mMinTime) << int32_t(mMaxTime) << mNextShots << mCrowdAudioVolume
    << mResetEventAtStart << mDofTint << mDofTintColor.r << mDofTintColor.g << mDofTintColor.b << mDofTintColor.a;
}

// Fills a freshly built target, so a field that the file is too old to hold keeps its constructor
// value unless it is set here. A gate such as rev > 10 means that the field is present from
// revision 11 on.
void BandCamShot::LoadTarget(BinStream& s, Target& t, int rev, int alt) {
  t.mTarget = BandCamShotReadRef<RndTransformable>(s, this);
  // The character is not stored; it is derived from the target again.
  t.mChar = dynamic_cast<Character*>(t.mTarget.Ptr());
  // Starts as true so that files up to revision 10, which hold no teleport flag, still teleport
  // their targets.
  bool b = true;
  if (rev > 10) s >> b;
  t.SetFlag(kTargetTeleport, b);
  s >> t.mTo;
  // Revision 0 has a second transform here, which is read only to get past it.
  if (rev == 0) {
    Transform unused;
    s >> unused;
  }
  s >> t.mAnim >> b;
  t.SetFlag(kTargetReturn, b);
  if (rev > 2) {
    s >> b >> t.mFreezeDelay;
    t.SetFlag(kTargetFreeze, b);
    // Revisions 3 to 11 have one more float after the freeze delay; it is read and dropped.
    if (rev < 12) {
      float unused = 0;
      s >> unused;
    }
  }
  t.mFastForward = 0;
  if (rev > 3) s >> t.mFastForward;
  t.mForwardEvent = Symbol();
  if (rev > 10) s >> t.mForwardEvent;
  // From here to the second text the values are read and dropped. One boolean came with revision
  // 6, two more with revision 7, and two texts each with revisions 8 and 9. At the current
  // revision they are the three false values and four empty strings that SaveTarget writes.
  bool unused = false;
  if (rev > 5) s >> unused;
  if (rev > 6) s >> unused >> unused;
  if (rev > 7) {
    String text;
    s >> text;
    BandCamShotSkipName(s);
  }
  if (rev > 8) {
    String text;
    BandCamShotSkipName(s);
    s >> text;
  }
  if (rev > 9) t.mEnvOverride = BandCamShotReadRef<RndEnviron>(s, this);
  // Older files have no hold flag, and the target keeps it off as its constructor left it.
  if (rev > 16) {
    s >> b;
    t.SetFlag(kTargetTeleportHold, b);
  }
  if (rev > 20) {
    int32_t lod = -1;
    s >> lod;
    // Older files meant "none" by any negative value, and before that by 0 as well.
    if (rev < 27 && lod < 0) lod = -1;
    if (rev < 25 && lod == 0) lod = -1;
    t.mForceLod = lod;
  }
  if (rev > 21) {
    t.mFocusInterest = BandCamShotReadRef<CharInterest>(s, this);
    t.mFocusDir = BandCamShotReadRef<ObjectDir>(s, this);
    s >> t.mFocusStart >> t.mFocusDuration;
  }
  if (rev > 23) {
    s >> t.mFocusHeadWeight >> t.mFocusBlendIn >> t.mFocusBlendOut;
    // This flag depends on the alternate revision, so two files with the same ordinary revision
    // can differ here. A file with alternate revision 0 ends the target after the blend times.
    if (alt != 0) {
      s >> b;
      t.SetFlag(kTargetLodException, b);
    }
  }
}

void BandCamShot::Load(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // The low half alone is compared with the known revision; the whole word would look far too
  // large whenever the alternate revision is not 0.
  int rev = word & 0xFFFF;
  int alt = (word >> 16) & 0xFFFF;
  if (rev > kBandCamShotRev) {
    TheDebug.Notify(kNoticeWorld, "%s: band camera shot revision %d is newer than %d; it is read as %d",
                    Cvn::PathName(this), rev, kBandCamShotRev, kBandCamShotRev);
    rev = kBandCamShotRev;
  }
  // From revision 5 the world shot's data comes first. In older files it follows the targets and
  // the zero time, so it is read in one of two places and never in both.
  if (rev > 4) CamShot::Load(s);
  int32_t count = 0;
  s >> count;
  mTargets.clear();
  // Nothing is allocated by the count: targets are read until it is used up or the stream fails.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    // A new target for each entry keeps fields missing from an old file at their defaults instead
    // of taking over the previous entry's. One that was cut short by the end of the stream is not
    // added.
    Target t(this);
    LoadTarget(s, t, rev, alt);
    if (!s.Fail()) mTargets.push_back(t);
  }
  // Up to revision 18 a shot has at most one next shot, stored right after the targets from
  // revision 2 on. The list is cleared first because a shot can be loaded over existing data.
  // Later revisions store a counted list further down.
  if (rev <= 18) mNextShots.clear();
  if (rev >= 2 && rev <= 18) {
    if (BandCamShot* next = BandCamShotReadRef<BandCamShot>(s, this)) mNextShots.push_back(next);
  }
  if (rev > 3) s >> mZeroTime;
  if (rev <= 4) CamShot::Load(s);
  // Only revision 13 stores this flag here, so the test is for equality.
  if (rev == 13) {
    bool perPixel = false;
    s >> perPixel;
    SetPerPixel(perPixel);
  }
  // Cleared for every revision, so that loading an old file without triggers does not keep the
  // ones the shot had.
  mTriggers.clear();
  if (rev > 14) {
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      TimedTrigger t(this);
      s >> t.mFrame;
      // A trigger whose name does not resolve is kept as an empty entry; playing passes over it.
      t.mTrigger = BandCamShotReadRef<EventTrigger>(s, this);
      if (!s.Fail()) mTriggers.push_back(t);
    }
  }
  if (rev > 15) {
    mEventAtStart = BandCamShotReadRef<EventTrigger>(s, this);
    mEventAtEnd = BandCamShotReadRef<EventTrigger>(s, this);
  } else if (Type() == Symbol("band")) {
    // Older band shots kept their events as typed values.
    static const Symbol kStart("event_start"), kEnd("event_end");
    // The typed value is cleared once it has been moved into the member, so that the event is not
    // kept in two places.
    if (DataNode* v = TypedValue(kStart)) {
      mEventAtStart = dynamic_cast<EventTrigger*>(v->GetObj());
      ClearTypedValue(kStart);
    }
    if (DataNode* v = TypedValue(kEnd)) {
      mEventAtEnd = dynamic_cast<EventTrigger*>(v->GetObj());
      ClearTypedValue(kEnd);
    }
  }
  if (rev > 17) {
    // Stored as 32-bit integers and read through locals of that width, which keeps the file layout
    // independent of the members' type.
    int32_t lo = 0, hi = 0;
    s >> lo >> hi;
    mMinTime = lo;
    mMaxTime = hi;
  } else {
    static const Symbol kMin("min_time"), kMax("max_time");
    if (DataNode* v = TypedValue(kMin)) {
      // Only a number is taken over, and a float is cut toward zero, so 2.7 becomes 2. A value of
      // another type is dropped and the limit stays as it was.
      if (v->Type() == kDataInt || v->Type() == kDataFloat) mMinTime = v->Type() == kDataInt ? v->LiteralInt() : int(v->LiteralFloat());
      ClearTypedValue(kMin);
    }
    if (DataNode* v = TypedValue(kMax)) {
      if (v->Type() == kDataInt || v->Type() == kDataFloat) mMaxTime = v->Type() == kDataInt ? v->LiteralInt() : int(v->LiteralFloat());
      ClearTypedValue(kMax);
    }
  }
  if (rev > 18) {
    mNextShots.clear();
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      // Names that do not resolve are left out, so the list can end up shorter than the count. An
      // empty entry would have no shot to play.
      if (BandCamShot* next = BandCamShotReadRef<BandCamShot>(s, this)) mNextShots.push_back(next);
    }
  }
  if (rev > 19) s >> mCrowdAudioVolume;
  if (rev > 22) s >> mResetEventAtStart;
  if (alt > 1) s >> mDofTint >> mDofTintColor.r >> mDofTintColor.g >> mDofTintColor.b >> mDofTintColor.a;
  // The cursor and current shot refer to the list as it was before loading, so playing has to
  // begin again at this shot.
  ResetNextShot();
}

void BandCamShot::Copy(const Cvn::Object* from, CopyType type) {
  CamShot::Copy(from, type);
  const BandCamShot* c = dynamic_cast<const BandCamShot*>(from);
  // Copying from another kind of camera shot brings over the world shot's part only, and a shot
  // copied onto itself keeps its lists untouched.
  if (c && c != this) {
    mTargets = c->mTargets;
    mZeroTime = c->mZeroTime;
    mTriggers = c->mTriggers;
    mCurTrigger = c->mCurTrigger;
    mEventAtStart = c->mEventAtStart.Ptr();
    mEventAtEnd = c->mEventAtEnd.Ptr();
    mMinTime = c->mMinTime;
    mMaxTime = c->mMaxTime;
    mNextShots = c->mNextShots;
    mCrowdAudioVolume = c->mCrowdAudioVolume;
    mResetEventAtStart = c->mResetEventAtStart;
  }
  // Runs even when nothing of the band shot was copied: the playing position belongs to this shot
  // and is not taken from the source.
  ResetNextShot();
}
