// BandCamShot: playing a shot: the start, the chain of next shots, each frame's targets, focus,
// timed triggers and the level-of-detail choice, the end, and the editor helpers.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "bandobjects/BandCamShot.h"
#include "bandobjects/TqCharacter.h"
#include "character/CharInterest.h"
#include "character/Character.h"
#include "math/Trig.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "ui/UIProxy.h"

namespace {
// Runs the shot's type handler "play_group": (character, group, fast-forward, unit, forward event).
void BandCamShotPlayGroup(BandCamShot* shot, const BandCamShot::Target& t) {
  // One message is built on the first call and reused, so each call must fill in all five
  // arguments before sending it.
  static Message sMsg(Symbol("play_group"), DataNode(0), DataNode(0), DataNode(0), DataNode(0), DataNode(0));
  sMsg.Arg(0) = DataNode(static_cast<Cvn::Object*>(t.mChar.Ptr()));
  sMsg.Arg(1) = DataNode(t.mAnim.c_str());
  // The fast-forward is kept in frames and handed over in the shot's units: 60 frames at 30 frames
  // per unit become 2.
  sMsg.Arg(2) = DataNode(t.mFastForward / shot->FramesPerUnit());
  sMsg.Arg(3) = DataNode(int(shot->Units()));
  sMsg.Arg(4) = DataNode(t.mForwardEvent);
  shot->HandleType(sMsg);
  // Nothing is held between uses.
  for (int i = 0; i < 5; i++) sMsg.Arg(i) = DataNode(0);
}

// Tells the shot's type handler that a character was moved; the second argument is 1 when it goes
// back to its place at the end and 0 when it goes to the shot's place.
void BandCamShotTeleportChar(BandCamShot* shot, Character* c, bool back) {
  static Message sMsg(Symbol("teleport_char"), DataNode(0), DataNode(0));
  sMsg.Arg(0) = DataNode(static_cast<Cvn::Object*>(c));
  sMsg.Arg(1) = DataNode(back ? 1 : 0);
  shot->HandleType(sMsg);
  // Only the character is taken out of the static message, so that it does not stay referenced;
  // the other argument is a plain number.
  sMsg.Arg(0) = DataNode(0);
}

// Only band members turn their heads by weight.
void BandCamShotHeadWeight(Character* c, float weight) {
  // A null character or one of another class fails the cast, so callers need not test for it.
  if (TqCharacter* member = dynamic_cast<TqCharacter*>(c)) member->SetHeadLookatWeight(weight);
}

// The environment a target is lit with: its character's, or a proxy's.
RndEnviron* BandCamShotEnv(const BandCamShot::Target& t) {
  // The character is asked first. An object that is neither a character nor a proxy has no
  // environment of its own and gives null.
  if (Character* c = t.mChar) return c->GetEnv();
  if (UIProxy* p = dynamic_cast<UIProxy*>(t.mTarget.Ptr())) return p->Environ();
  return nullptr;
}

// Picks the receiver in the same order as the getter above, so that a saved environment goes back
// to the object it was read from. Other objects are left alone.
void BandCamShotSetEnv(const BandCamShot::Target& t, RndEnviron* env) {
  if (Character* c = t.mChar) {
    c->SetEnv(env);
  } else if (UIProxy* p = dynamic_cast<UIProxy*>(t.mTarget.Ptr())) {
    p->SetEnviron(env);
  }
}

// Marks a shot as inside a chained call for the call's length.
struct BandCamShotChainGuard {
  // The destructor writes false rather than the earlier value, so two guards on one flag must not
  // nest. Callers see to that by testing mInChain on the shot they are about to enter.
  explicit BandCamShotChainGuard(bool& flag) : mFlag(flag) { mFlag = true; }
  ~BandCamShotChainGuard() { mFlag = false; }
  bool& mFlag;
};
}  // namespace

// ---- The chain -------------------------------------------------------------------------------

BandCamShot* BandCamShot::NextAt(int i) const {
  // The cursor's value of -1 and an index past the end both give null. The list has no random
  // access, so the entry is reached by stepping from the front.
  if (i < 0 || i >= mNextShots.size()) return nullptr;
  auto it = mNextShots.begin();
  while (i-- > 0) ++it;
  return *it;
}

// Walks the chain depth first and prunes loops on the way. With A leading to B and B back to A,
// the inner call on A finds mListing set and returns false, and B drops A from its list. A shot
// reached along two separate paths is no loop and is listed once for each, as it also plays twice.
bool BandCamShot::ListNextShots(std::vector<BandCamShot*>& out) {
  if (mListing) return false;
  mListing = true;
  for (auto it = mNextShots.begin(); it != mNextShots.end();) {
    BandCamShot* s = *it;
    if (!s) {
      ++it;
      continue;
    }
    out.push_back(s);
    if (!s->ListNextShots(out)) {
      // Erasing here is possible because a nested call that comes back to this shot returns before
      // touching its list; only this loop changes it.
      it = mNextShots.erase(it);
    } else {
      ++it;
    }
  }
  // Must be cleared on the way out, or the next walk would take this shot for part of a loop.
  mListing = false;
  return true;
}

// Called for the pruning alone; the collected list is thrown away.
void BandCamShot::CheckNextShots() {
  std::vector<BandCamShot*> scratch;
  ListNextShots(scratch);
}

namespace {
// The shot's own length and that of every shot of its chain, as length measures them.
template <class F>
float BandCamShotChainSum(BandCamShot* shot, F length) {
  // The list leaves out the starting shot but holds the nested chains already, so each entry adds
  // only its own length. A shot of 100 followed by shots of 40 and 60 gives 200.
  std::vector<BandCamShot*> chain;
  shot->ListNextShots(chain);
  float total = length(shot);
  for (BandCamShot* s : chain) total += length(s);
  return total;
}
}  // namespace

float BandCamShot::GetTotalDuration() {
  return BandCamShotChainSum(this, [](BandCamShot* s) { return s->Duration(); });
}

float BandCamShot::GetTotalDurationSeconds() {
  return BandCamShotChainSum(this, [](BandCamShot* s) { return s->GetDurationSeconds(); });
}

int BandCamShot::GetNumShots() {
  std::vector<BandCamShot*> chain;
  ListNextShots(chain);
  return 1 + int(chain.size());
}

// Climbs from shot to shot by looking at who refers to it. If several shots list it as a next
// shot, the first one found among the references is followed.
BandCamShot* BandCamShot::InitialShot() {
  // Chains that were never cleaned may point back at themselves: each shot is visited once.
  std::vector<BandCamShot*> seen{this};
  BandCamShot* s = this;
  for (;;) {
    BandCamShot* parent = nullptr;
    for (ObjRef* r : s->Refs()) {
      BandCamShot* p = dynamic_cast<BandCamShot*>(r->RefOwner());
      // A reference alone is not enough, since a shot also points at the one it is playing through
      // mCurShot. Only an owner that has s in its next shots counts as a parent.
      if (p && p != s && p->mNextShots.find(s) != p->mNextShots.end()) {
        parent = p;
        break;
      }
    }
    if (!parent || std::find(seen.begin(), seen.end(), parent) != seen.end()) return s;
    seen.push_back(parent);
    s = parent;
  }
}

// Makes this shot current again without ending the one that was playing; a caller that needs that
// one ended does so first.
void BandCamShot::ResetNextShot() {
  mNextCursor = -1;
  mCurShot = this;
  mCurShotStart = 0;
  mCurShotLength = 0;
}

// Moves only the cursor and starts nothing. It goes from -1 to 0 and then up by one; at the last
// entry it returns false and stays there.
bool BandCamShot::IterateNextShot() {
  if (mNextCursor < 0) {
    if (mNextShots.empty()) return false;
    mNextCursor = 0;
    return true;
  }
  if (mNextCursor + 1 < mNextShots.size()) {
    mNextCursor++;
    return true;
  }
  return false;
}

// With a duration of 100, frame 99 is this shot's and frame 100 belongs to the chain. Without next
// shots every frame stays here, so the shot plays on past its end.
bool BandCamShot::AnimateThisShot(float frame) const { return frame < Duration() || mNextShots.empty(); }

// ---- Starting and ending ---------------------------------------------------------------------

void BandCamShot::StartAnim() {
  if (sCrowdVolumeHook) sCrowdVolumeHook(mCrowdAudioVolume);
  // When the shot is started again while a later shot of its chain is playing, that one is ended
  // first, so its targets are put back before this shot places its own.
  BandCamShot* cur = CurrentShot();
  if (cur != this) {
    if (!cur->mInChain) {
      BandCamShotChainGuard guard(mInChain);
      cur->EndAnim();
    }
    ResetNextShot();
  }
  // LodPass does nothing while either of these is set, so they are cleared for a new choice on
  // every start.
  mLodHero = nullptr;
  mLodForced = false;
  for (Target& t : mTargets) {
    RndTransformable* object = t.mTarget;
    if (!object) continue;
    t.SetFlag(kTargetFrozenNow, false);
    // Has to be read before the teleport on the next line; afterwards it would be the shot's own
    // place, and EndAnim would have nothing to go back to.
    t.mReturn = object->LocalXfm();
    if (t.Has(kTargetTeleport)) TeleportTarget(object, t.mTo, false);
    if (t.mChar) BandCamShotPlayGroup(this, t);
    if (t.mEnvOverride) {
      // Saved before the override is applied, for EndAnim to restore.
      t.mSavedEnv = BandCamShotEnv(t);
      BandCamShotSetEnv(t, t.mEnvOverride);
    }
  }
  if (mEventAtStart) mEventAtStart->Trigger();
  mCurTrigger = 0;
  // A value below any real frame, so that the first frame is not taken for a jump back and the
  // cursor stays at 0.
  mLastTriggerFrame = -1e30f;
  // Kept for CheckShotOver. A change of the chain's length after this point counts only from the
  // next start.
  mTotalLength = GetTotalDuration();
  if (TheDOFProc) TheDOFProc->SetTint(mDofTint, mDofTintColor);
  CamShot::StartAnim();
}

void BandCamShot::EndAnim() {
  BandCamShot* cur = CurrentShot();
  if (cur != this) {
    // This shot's own targets were ended when the chain left it.
    if (!cur->mInChain) {
      BandCamShotChainGuard guard(mInChain);
      cur->EndAnim();
    }
    // After this the shot is current again and stands ready for a new start.
    ResetNextShot();
    return;
  }
  for (Target& t : mTargets) {
    RndTransformable* object = t.mTarget;
    // The way back needs both flags: a target that was never teleported has not been moved by
    // StartAnim.
    if (object && t.Has(kTargetTeleport) && t.Has(kTargetReturn)) TeleportTarget(object, t.mReturn, true);
    if (Character* c = t.mChar) {
      if (t.Has(kTargetFreeze)) {
        FreezeChar(c, false);
        t.SetFlag(kTargetFrozenNow, false);
      }
      // Gives up whatever level LodPass forced, so that the choice made for this camera does not
      // last beyond the shot.
      c->SetForcedLod(-1);
    }
    if (t.mEnvOverride) BandCamShotSetEnv(t, t.mSavedEnv);
    if (t.mFocusInterest) {
      if (Character* c = t.mChar) {
        // Members may still be looking at the point of interest if the shot ends within the focus
        // time, so both the interest and the head weight are undone here.
        c->SetFocusInterest(nullptr, 1);
        if (t.mFocusHeadWeight > 0) BandCamShotHeadWeight(c, 0);
      }
    }
  }
  if (mEventAtEnd) mEventAtEnd->Trigger();
  // The start event is reset only after the end event has fired, and only when the shot asks for
  // it.
  if (mResetEventAtStart && mEventAtStart) mEventAtStart->BasicReset();
  CamShot::EndAnim();
}

void BandCamShot::TeleportTarget(RndTransformable* object, const Transform& to, bool back) {
  if (!object) return;
  object->SetLocalXfm(to);
  if (Character* c = dynamic_cast<Character*>(object)) {
    // Characters need more than the new transform: they are marked as teleported and the type
    // handler is told. Any other object is simply placed.
    c->SetTeleported(true);
    BandCamShotTeleportChar(this, c, back);
  }
}

void BandCamShot::FreezeChar(Character* c, bool on) {
  // Accepts null, which lets View and Stop pass each target's character without a test.
  if (c) c->SetFrozen(on);
}

// ---- Frames ----------------------------------------------------------------------------------

void BandCamShot::SetPreFrame(float frame, float blend) {
  // Tells SetFrame that the first pass has been made, so that it does not move the chain a second
  // time.
  mPreFrame = true;
  float f = frame;
  if (AnimateThisShot(frame)) {
    if (CurrentShot() != this) ResetNextShot();
  } else {
    // From here f counts from the end of this shot. With a duration of 100 and next shots of 40
    // and 60, frame 150 gives 50. That passes the first, which leaves 10, and the second starts
    // with mCurShotStart at 40.
    f = frame - Duration();
    // Back: the earlier shots become current again without being started.
    while (f < mCurShotStart && mNextCursor > 0) {
      mNextCursor--;
      BandCamShot* s = NextAt(mNextCursor);
      // A next shot can have a chain of its own, which plays inside its slot, so the total length
      // is used. With the lengths above, frame 120 steps back from the second shot to the first
      // and the start returns to 0.
      mCurShotLength = s ? s->GetTotalDuration() : 0;
      mCurShotStart -= mCurShotLength;
      if (s) mCurShot = s;
    }
    f -= mCurShotStart;
    // Forward: each shot passed is ended and the next one started; the last one plays on.
    while (f >= mCurShotLength) {
      if (!IterateNextShot()) {
        // After the last entry the length is made endless, so the loop ends and later frames stay
        // with the last shot.
        mCurShotLength = FLT_MAX;
        break;
      }
      f -= mCurShotLength;
      mCurShotStart += mCurShotLength;
      BandCamShot* next = NextAt(mNextCursor);
      if (!next || next == this || next->mInChain) {
        // An empty entry, or one that leads back into a shot playing now, plays for no frames.
        mCurShotLength = 0;
        continue;
      }
      BandCamShot* cur = CurrentShot();
      if (cur == this) {
        // This is where the shot's own part ends and its targets are put back. It must run before
        // mCurShot changes, because EndAnim acts on the shot that is current.
        EndAnim();
      } else if (!cur->mInChain) {
        BandCamShotChainGuard guard(mInChain);
        cur->EndAnim();
      }
      mCurShot = next;
      {
        // While the next shot starts, this one is marked as busy, so data that leads back here is
        // passed over instead of recursing.
        BandCamShotChainGuard guard(mInChain);
        next->StartAnim();
      }
      mCurShotLength = next->GetTotalDuration();
    }
  }
  BandCamShot* cur = CurrentShot();
  if (cur != this && !cur->mInChain) {
    BandCamShotChainGuard guard(mInChain);
    // The current shot makes its own first pass with its local frame, which moves any chain nested
    // within it.
    cur->SetPreFrame(f, 1);
  }
}

void BandCamShot::SetFrame(float frame, float blend) {
  // A caller that sets frames without the first pass still gets the chain moved, once per frame.
  if (!mPreFrame) SetPreFrame(frame, blend);
  // The same local frame as in the first pass: with a duration of 100 and a current shot that
  // began at 40, frame 150 becomes 10.
  float local = AnimateThisShot(frame) ? frame : frame - (Duration() + mCurShotStart);
  if (CheckShotOver(frame)) SetShotOver();
  BandCamShot* cur = CurrentShot();
  if (cur == this) {
    AnimateShot(local, blend);
  } else {
    if (!cur->mInChain) {
      BandCamShotChainGuard guard(mInChain);
      cur->SetFrameEx(local, blend);
    }
    // Skips CamShot::SetFrame on purpose, as that belongs to the shot which is playing; only the
    // animation's own frame is recorded for this one.
    RndAnimatable::SetFrame(frame, blend);
  }
  mPreFrame = false;
}

void BandCamShot::SetFrameEx(float frame, float blend) {
  // While this is set, the checks for start and end answer false, so a chained shot does not
  // report itself over while its parent still has shots to play.
  mDriven = true;
  SetFrame(frame, blend);
  mDriven = false;
}

bool BandCamShot::CheckShotStarted() { return !mDriven && CamShot::CheckShotStarted(); }

bool BandCamShot::CheckShotOver(float frame) {
  // The length is that of the whole chain as measured at the start, so the shot is not over when
  // only its own part has ended.
  return !mDriven && frame >= mTotalLength && CamShot::CheckShotOver(frame);
}

void BandCamShot::AnimateShot(float frame, float blend) {
  // Where no frame is ever seen the members are neither posed nor frozen; the triggers still fire.
  const bool seen = !SystemHostUnseen();
  if (seen) {
    for (Target& t : mTargets) {
      Character* c = t.mChar;
      // Freezes once, when the delay has passed; the runtime flag stops it from being repeated
      // every frame.
      if (t.Has(kTargetFreeze) && !t.Has(kTargetFrozenNow) && frame >= t.mFreezeDelay && c) {
        FreezeChar(c, true);
        t.SetFlag(kTargetFrozenNow, true);
      }
      // Placed again on each frame, which undoes any movement the object's own animation gave it
      // since the last one.
      if (t.Has(kTargetTeleportHold)) {
        if (RndTransformable* object = t.mTarget) object->SetLocalXfm(t.mTo);
      }
      if (!t.mFocusInterest || !c) continue;
      // Both ends of the focus time are included. Outside it the interest is cleared on every
      // frame, which also covers jumps backward.
      if (frame >= t.mFocusStart && frame <= t.mFocusStart + t.mFocusDuration) {
        if (c->SetFocusInterest(t.mFocusInterest, 1) && t.mFocusHeadWeight > 0) {
          float x = 1;
          if (t.mFocusBlendIn > 0 && frame <= t.mFocusStart + t.mFocusBlendIn) {
            // x runs from 0 to 1 over the blend in, and from 1 to 0 over the blend out. With a
            // start of 100, a duration of 1000 and blends of 15, frame 107.5 gives 0.5, frame 1085
            // gives 1 and frame 1100 gives 0. If the two blends overlap, the blend in wins.
            x = (frame - t.mFocusStart) / t.mFocusBlendIn;
          } else if (t.mFocusBlendOut > 0 && frame >= t.mFocusStart + t.mFocusDuration - t.mFocusBlendOut) {
            x = 1 - (frame - t.mFocusStart - t.mFocusDuration + t.mFocusBlendOut) / t.mFocusBlendOut;
          }
          // The sine turns x into a smooth curve with flat ends: 0 gives 0, 0.5 gives 0.5 and 1
          // gives 1.
          BandCamShotHeadWeight(c, 0.5f - 0.5f * Sine(kPi * x + kHalfPi));
        }
      } else {
        c->SetFocusInterest(nullptr, 1);
        if (t.mFocusHeadWeight > 0) BandCamShotHeadWeight(c, 0);
      }
    }
  }
  // Time has gone back, so the cursor is set again and the triggers after the new frame can fire
  // once more.
  if (mLastTriggerFrame > frame) ResetCurTrigger(frame);
  // By index: a trigger's script may edit the list.
  while (mCurTrigger >= 0 && mCurTrigger < int(mTriggers.size()) && frame > mTriggers[size_t(mCurTrigger)].mFrame) {
    EventTrigger* trig = mTriggers[size_t(mCurTrigger)].mTrigger;
    // The trigger is fetched and the cursor advanced before firing, so that nothing read from the
    // list is needed once the script has run.
    mCurTrigger++;
    if (trig) trig->Trigger();
  }
  mLastTriggerFrame = frame;
  CamShot::SetFrame(frame, blend);
  // Runs after CamShot::SetFrame because it measures depth from the camera's world transform.
  if (seen) LodPass();
}

void BandCamShot::LodPass() {
  // The choice is made once per start and then kept, so members do not switch detail as the camera
  // moves. If no character was found, it is tried again on the next frame.
  if (mLodHero || mLodForced) return;
  RndCam* cam = GetCam();
  const bool crowds = !Crowds().empty();
  // With crowds the nearest member is sought, so best starts high; without them it is the
  // farthest, so best starts just above 0.
  float best = crowds ? FLT_MAX : FLT_MIN;
  int count = 0;
  bool exception = false;
  Character* hero = nullptr;
  std::vector<Character*> visible;
  Transform toCam;
  if (cam) FastInvert(cam->WorldXfm(), toCam);
  for (Target& t : mTargets) {
    Character* c = t.mChar;
    if (!cam || !c) continue;
    // The first character stands in as the choice, so there is one even when nobody is in front of
    // the camera.
    if (!hero) hero = c;
    if (t.mForceLod >= 0) {
      c->SetForcedLod(t.mForceLod);
      // One forced level switches off the automatic choice for the whole shot. The loop still goes
      // on, to give the other members their levels.
      mLodForced = true;
      continue;
    }
    if (exception) {
      c->SetForcedLod(crowds ? 2 : 0);
      continue;
    }
    // The stored sphere is in the character's frame.
    Vector3 world, inCam;
    Multiply(c->Bounding().center, c->WorldXfm(), world);
    // First from the character's frame to the world, then into the camera's, where y is the depth.
    // A value of 0 or less lies beside or behind the camera.
    Multiply(world, toCam, inCam);
    const float depth = inCam.y;
    const bool hidden = HideList().find(c) != HideList().end();
    if (!hidden && t.Has(kTargetLodException)) {
      hero = c;
      exception = true;
    } else if (hidden || depth <= 0) {
      c->SetForcedLod(2);
    } else if (crowds) {
      if (depth < best) {
        hero = c;
        best = depth;
      }
      c->SetForcedLod(2);
      count++;
    } else {
      if (depth > best) {
        hero = c;
        best = depth;
      }
      c->SetForcedLod(0);
      count++;
    }
    if (!hidden) visible.push_back(c);
  }
  if (!hero || mLodForced) return;
  if (!exception && !crowds) {
    // Everyone in front is at 0 here and hero is the farthest. Up to three members all stay at 0;
    // with four or more the farthest drops to 2.
    hero->SetForcedLod(count <= 3 ? 0 : 2);
  } else if (!exception) {
    // With crowds the members were all set to 2. If exactly two are not hidden, both are raised to
    // 0; otherwise only the nearest is.
    if (visible.size() == 2) {
      for (Character* c : visible) c->SetForcedLod(0);
    } else {
      hero->SetForcedLod(0);
    }
  } else if (!crowds) {
    hero->SetForcedLod(2);
  } else if (count != 1) {
    hero->SetForcedLod(0);
  }
  mLodHero = hero;
}

// ---- Timed triggers --------------------------------------------------------------------------

void BandCamShot::SortTriggers() {
  // Triggers on the same frame may change their order, since this sort does not keep it. The
  // cursor is an index, so it has to be found again afterwards.
  std::sort(mTriggers.begin(), mTriggers.end(), TriggerCompare());
  ResetCurTrigger(mLastTriggerFrame);
}

// Puts the cursor on the first trigger that is not before the frame, or past the end if there is
// none. With triggers at 10, 20 and 30, frame 20 gives 1 and frame 31 gives 3. The list must be
// sorted, as the search stops at the first match.
void BandCamShot::ResetCurTrigger(float frame) {
  int n = int(mTriggers.size());
  mCurTrigger = n;
  for (int k = 0; k < n; k++) {
    if (!(mTriggers[size_t(k)].mFrame < frame)) {
      mCurTrigger = k;
      break;
    }
  }
}

// ---- Editor helpers --------------------------------------------------------------------------

void BandCamShot::Store() {
  for (Target& t : mTargets) t.Store();
}

void BandCamShot::View() {
  for (Target& t : mTargets) {
    // Moved before StartAnim, which then records this place as the one to return to.
    if (RndTransformable* object = t.mTarget; object && t.Has(kTargetTeleport)) TeleportTarget(object, t.mTo, false);
    FreezeChar(t.mChar, false);
  }
  StartAnim();
}

void BandCamShot::ViewFreeze() {
  View();
  TheTaskMgr.SetSecondsAndBeat(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), TheTaskMgr.Beat(), false);
  for (Target& t : mTargets) {
    if (Character* c = t.mChar) {
      // Polled once before the freeze, so that the character can take up the animation that View
      // has just started.
      c->Poll();
      FreezeChar(c, true);
    }
  }
}

// Freezes the members where they are. The shot is not ended, so nothing is returned or restored.
void BandCamShot::Stop() {
  for (Target& t : mTargets) FreezeChar(t.mChar, true);
}

void BandCamShot::AdjustIK(RndTransformable* a, RndTransformable* b, RndTransformable* c) {
  if (!a || !b || !c) return;
  // With nothing to keep a distance from, a simply takes c's placement. Without a parent its local
  // and world transforms are the same, so the local one is set.
  if (b == a) {
    if (a->TransParent()) {
      a->SetWorldXfm(c->WorldXfm());
    } else {
      a->SetLocalXfm(c->WorldXfm());
    }
    return;
  }
  // a's placement relative to b, applied relative to c.
  Transform invB, rel, placed;
  Invert(b->WorldXfm(), invB);
  // In plain offsets: with a at 5, b at 3 and c at 10, a lies 2 from b and is placed at 12.
  Multiply(a->WorldXfm(), invB, rel);
  Multiply(rel, c->WorldXfm(), placed);
  if (RndTransformable* parent = a->TransParent()) {
    Transform invP, local;
    Invert(parent->WorldXfm(), invP);
    // The result is in world space but is set as a local transform, so the parent's is taken out
    // first: with the parent at 4, the 12 from above becomes 8.
    Multiply(placed, invP, local);
    placed = local;
  }
  a->SetLocalXfm(placed);
}
