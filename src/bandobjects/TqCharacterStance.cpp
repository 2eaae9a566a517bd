// TqCharacter: stances and their clips, stepping, teleports, the per-frame poll, the status line
// and the script messages.
#include <cstring>

#include "bandobjects/TqCharacter.h"
#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharEyes.h"
#include "character/CharInterest.h"
#include "character/CharLookAt.h"
#include "character/CharServoBone.h"
#include "character/Waypoint.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/RndOverlay.h"
#include "script/Task.h"
#include "util/MakeString.h"

namespace {
constexpr float kStanceEnterByGraph = 1e30f;
// The low four bits of a play mode say how a clip enters and the next four how it loops, so one
// part can be tested or replaced alone: 0x12 with its low part set to 4 becomes 0x14.
constexpr int kStanceModeMask = 0xF;
constexpr int kStanceLoopMask = 0xF0;
constexpr int kStanceLoopOnce = 0x10;

struct StanceFlagText {
  int bit;
  const char* text;
};
// FlagString walks this table in order, so the order here is the order of the printed text. Each
// text must end in "|", because FlagString cuts one character from the end when no hex remainder
// follows.
const StanceFlagText kStanceFlagTexts[] = {
    {0x1000, "IR|"}, {0x2000, "I|"},  {0x4000, "IM|"}, {0x8000, "PM|"}, {0x10000, "P|"},
    {0x20000, "PE|"}, {0x100, "S|"},  {0x200, "NS|"},  {0x40000, "PH|"},
};

// Truncation is towards zero, so a negative beat keeps its sign: 12.75 gives 0.75 and -1.25 gives
// -0.25.
float StanceFrac(float f) { return f - float(int(f)); }
}  // namespace

// ---- Stance --------------------------------------------------------------------------------------

bool TqCharacter::HasAddDriver() const { return mAddDriver && mAddDriver->GetClips(); }

// The instrument is recognised by the first five letters of its file's base name, so a base of
// "piano_old" counts as a piano. A null path becomes an empty base and falls through to the plain
// stand or sit group.
const char* TqCharacter::GetDefaultGroup() const {
  if (!mCurInstrument) return mStand ? "mic_stand" : "mic_sit";
  const char* path = mCurInstrument->GetPathName();
  const char* base = path ? FileGetBase(path) : "";
  if (std::strncmp(base, "piano", 5) == 0) return mStand ? "keys_stand" : "keys_sit";
  if (std::strncmp(base, "sitar", 5) == 0) return mStand ? "sitar_stand" : "sitar_sit";
  return mStand ? "stand" : "sit";
}

// Records the wanted group and flags, picks the driver, and starts a clip through PlayMainClip
// only if something requires it. A null result therefore often means that the playing clip already
// fits, not that something failed.
CharClipDriver* TqCharacter::SetState(const char* group, int flags, int mode, bool force, bool fresh) {
  if (!group) group = "";
  bool changed = false;
  // A new group name forces a replay, since the flag test further down knows nothing of groups.
  if (std::strcmp(group, mGroupName) != 0) {
    SetGroupName(group);
    changed = true;
    force = true;
  }
  mPlayFlags = flags;
  // The bench needs both parts in the group name: "keys_sit" shows it, while "keys_stand" and
  // "sitar_sit" hide it.
  if (mBench) mBench->SetShowing(std::strstr(mGroupName, "_sit") && std::strstr(mGroupName, "keys_"));

  CharDriver* old = mCurDriver;
  // The additive driver is chosen for the group named exactly "sit" and only with one of its mask
  // bits in the flags. Everything else plays on the main driver.
  if (HasAddDriver() && std::strcmp(mGroupName, "sit") == 0 && (mPlayFlags & kPlayAddDriverMask)) {
    mCurDriver = mAddDriver.Ptr();
  } else {
    mCurDriver = Driver();
  }
  // An unforced call leaves the clip alone if the driver is unchanged and the clip has all the
  // wanted flags. With 0x1100 wanted, a clip with 0x1300 stays, but one with 0x1000 is replaced.
  // Having no playing clip also forces a start.
  if (!force && mCurDriver) {
    CharClip* playing = mCurDriver->FirstPlayingClip();
    force = !(mCurDriver.Ptr() == old && playing && (playing->Flags() & mPlayFlags) == mPlayFlags);
  }

  // A step clip still on the main driver takes precedence. A new group cancels it; with the same
  // group, the stance is played in mode 4 while the step is the first playing clip, and otherwise
  // the call does nothing.
  if (mStepClip) {
    CharClipDriver* step = Driver() ? Driver()->FindClip(mStepClip.Ptr()) : nullptr;
    if (!step) {
      mStepClip = nullptr;
    } else if (changed) {
      CancelStep();
      // CancelStep replays the new group itself.
      return Driver() ? Driver()->FirstPlaying() : nullptr;
    } else if (step == Driver()->FirstPlaying()) {
      force = true;
      mode = 4;
    } else {
      return nullptr;
    }
  }
  return force ? PlayMainClip(mode, fresh) : nullptr;
}

// Chooses a clip of the current group by flags and plays it on the current driver. Returns null
// without playing if the group name is empty, the clips are absent, the character is loading or
// the group has no clip to give.
CharClipDriver* TqCharacter::PlayMainClip(int mode, bool fresh) {
  if (!mGroupName[0] || !mCurDriver || !mCurDriver->GetClips() || mLoading) return nullptr;
  CharClipGroup* group = dynamic_cast<CharClipGroup*>(mCurDriver->GetClips()->FindObject(mGroupName, false));
  if (!group) return nullptr;

  // The flags are adjusted in a copy, so mPlayFlags still holds what was asked for when a later
  // group needs the level or lean bits again.
  int choice = mPlayFlags;
  if (std::strcmp(mGroupName, "realtime_idle") == 0) {
    choice = (choice & ~kPlayLevelMask) | kPlayRealtimeIdle;
  } else if (std::strncmp(mGroupName, "song_dlc", 8) == 0) {
    choice &= ~(kPlayLevelMask | kPlayLeanMask);
  }

  CharClip* clip = nullptr;
  // A group with flag bit 1 carries on with the driver's newest clip if that belongs to the group,
  // instead of choosing another. Only the low part of the mode becomes 4; the loop bits stay as
  // passed. Mode 2 and a fresh request skip this.
  if (!HasAddDriver() && (mode & kStanceModeMask) != 2 && !fresh && (group->GroupFlags() & 1)) {
    CharClip* newest = mCurDriver->FirstClip();
    if (newest && newest->InGroup(group)) {
      clip = newest;
      mode = (mode & ~kStanceModeMask) | 4;
    }
  }
  if (!clip) clip = group->GetClip(choice);
  if (!clip) return nullptr;

  const bool snap = (mode & kStanceModeMask) == 2;
  // With two drivers, the one not playing the stance is sent to "still", so an earlier stance does
  // not go on playing there. It enters with mode 2 when the main clip does, and with mode 1
  // otherwise.
  if (HasAddDriver()) {
    CharDriver* other = mCurDriver.Ptr() == Driver() ? mAddDriver.Ptr() : Driver();
    if (other) other->Play(DataNode("still"), snap ? 2 : 1, kStanceEnterByGraph, 0);
  }
  CharClipDriver* d = mCurDriver->Play(clip, mode, kStanceEnterByGraph, 0);
  if (snap) SetTeleported(true);
  return d;
}

// Switches to a named group, or back to the song's group or the default one when the name is
// empty, and can start the clip at an offset from its start or from a named event.
void TqCharacter::OverrideGroup(const char* group, bool force, int mode, float offset, TaskUnits units,
                                Symbol event) {
  if (!group || !group[0]) {
    force = false;
    group = mSongGroup[0] ? mSongGroup : GetDefaultGroup();
  }
  // Poll sets mReplayPending once it has seen a clip that loops once. Asking for the same group
  // would then leave SetState satisfied with the old clip, so the pending flag forces one replay
  // and is used up here.
  force = force || mReplayPending;
  mReplayPending = false;
  // A nonzero offset forces the play, because the offset needs the clip driver that SetState
  // returns only when it starts something.
  CharClipDriver* d = SetState(group, mPlayFlags, mode, force || offset != 0, true);
  if (d) {
    SetFrozen(false);
    if (offset != 0 && d->GetClip()) {
      CharClip* clip = d->GetClip();
      float beat = clip->StartBeat();
      if (!event.Null()) {
        // The first event with a matching name sets the base beat. Without a match, the clip's
        // start beat remains the base.
        for (const CharClip::FrameEvent& e : clip->FrameEvents()) {
          if (e.event == event) {
            beat = e.frame;
            break;
          }
        }
      }
      // Units other than beats are taken as seconds: an offset of 1.5 at 2 beats per second is 3
      // beats, so with an event at beat 8 the clip starts at beat 11.
      if (units != kTaskBeats) offset *= clip->BeatsPerSec();
      d->SetBeat(beat + offset);
    }
  }
  // The character is put back on its waypoint unless a step is running, as the step clip is moving
  // it there itself.
  CharServoBone* servo = BoneServo();
  if (servo && servo->RegulateWaypoint() && !mStepClip) Teleport(mWaypoint);
}

// ---- Stepping and teleports ----------------------------------------------------------------------

void TqCharacter::SetStep(bool in) {
  mSteppedIn = in;
  if (!mWaypoint) return;
  if (in) {
    mWaypoint->SetLocalXfm(mHomeXfm);
  } else {
    Transform t = mHomeXfm;
    t.v = mHomeXfm.v - mHomeXfm.m.y * kStepBackDistance;
    mWaypoint->SetLocalXfm(t);
  }
  mWaypoint->SetDirty();
}

// Carries out the wish set by step_in or step_out when Poll finds it differs from mSteppedIn.
// SetStep comes first, so the clip is regulated towards the new place, and so an early return
// leaves the two flags equal and Poll does not retry each frame.
void TqCharacter::TakeStep() {
  SetStep(mStepInWanted);
  if (mCamTeleported) return;
  CharDriver* main = Driver();
  if (!main || !main->GetClips()) return;
  CharClipGroup* group =
      dynamic_cast<CharClipGroup*>(main->GetClips()->FindObject(mSteppedIn ? "step_in2" : "step_out2", false));
  if (!group) return;
  CharClip* clip = group->GetClip();
  if (!clip) return;
  mStepClip = clip;
  main->Play(clip, 1, kStanceEnterByGraph, 0);
  if (CharServoBone* servo = BoneServo()) servo->RegulateOverride(clip, clip->EndBeat(), mWaypoint, nullptr);
}

// mStepClip must be cleared before SetState, which would otherwise take its step branch and not
// replay the group in mode 2.
void TqCharacter::CancelStep() {
  mStepClip = nullptr;
  if (CharServoBone* servo = BoneServo()) servo->RegulateOverride(nullptr, 0, nullptr, nullptr);
  SetState(mGroupName, mPlayFlags, 2, true, false);
}

// Another waypoint is adopted as the new home and copied into the character's own, so later steps
// work from there. The character's own waypoint, or null, is passed on and leaves the home
// unchanged.
void TqCharacter::Teleport(Waypoint* w) {
  if (w && w != mWaypoint.Ptr()) {
    mHomeXfm = w->WorldXfm();
    if (mWaypoint) mWaypoint->Copy(w, kCopyFull);
    Character::Teleport(mWaypoint);
  } else {
    Character::Teleport(w);
  }
  if (mHistOutfit) mHistOutfit->SetTeleported(true);
  if (mDreamOutfit) mDreamOutfit->SetTeleported(true);
}

// ---- Frames --------------------------------------------------------------------------------------

void TqCharacter::Poll() {
  if (mLoading) return;
  if (mEyes) {
    if (CharInterest* interest = mEyes->GetCurrentInterest()) {
      const Transform& xfm = interest->WorldXfm();
      for (CharLookAt* l : {mHeadLookAt.Ptr(), mNeckLookAt.Ptr()}) {
        if (l && l->Target()) l->Target()->SetWorldXfm(xfm);
      }
    }
  }
  if (!Frozen()) {
    CharDriver* main = Driver();
    // A finished step is forgotten before the wish is compared, so a step asked for while the last
    // one ran can begin in this same frame.
    if (mStepClip && !(main && main->FindClip(mStepClip.Ptr()))) mStepClip = nullptr;
    if (!mStepClip && mStepInWanted != mSteppedIn) TakeStep();
    if (mForceVertical) {
      Transform& local = DirtyLocalXfm();
      MakeVertical(local.m);
    }
    if (mCurDriver) {
      CharClip* first = mCurDriver->FirstPlayingClip();
      // The flag stays set after the clip has gone, until OverrideGroup uses it.
      if (first && (first->PlayFlags() & kStanceLoopMask) == kStanceLoopOnce) mReplayPending = true;
      if (mCurDriver->Starved()) PlayMainClip(4, false);
    }
    // Showing is switched on for the polls and restored afterwards, so a hidden character is
    // polled in the same state as a visible one.
    const bool showing = Showing();
    SetShowing(true);
    if (mCurOutfit) mCurOutfit->SetTeleported(Teleported());
    Character::Poll();
    if (mCurOutfit) mCurOutfit->Poll();
    if (mCurInstrument) mCurInstrument->Poll();
    SetShowing(showing);
  }
  UpdateOverlay();
  CalcBoundingSphere();
}

// Named bits are removed as they are printed and the rest follows in hex: 0x1100 gives "IR|S",
// 0x1001 gives "IR|0x1" and 0 gives "0x0".
String TqCharacter::FlagString(int flags) {
  String s;
  bool any = false;
  for (const StanceFlagText& f : kStanceFlagTexts) {
    if (flags & f.bit) {
      s += f.text;
      flags &= ~f.bit;
      any = true;
    }
  }
  if (flags || !any) {
    s += MakeString("0x%x", flags);
  } else {
    s.resize(unsigned(s.length() - 1));
  }
  return s;
}

void TqCharacter::UpdateOverlay() {
  if (!mOverlay || !mOverlay->Showing()) return;
  String line;
  line += Name() ? Name() : "";
  line += ": ";
  line += mGroupName;
  line += " ";
  line += FlagString(mPlayFlags & 0x7F100);
  CharDriver* main = Driver();
  CharClipDriver* d = main ? main->FirstPlaying() : nullptr;
  if (d && d->GetClip()) {
    const float taskBeat = StanceFrac(TheTaskMgr.Beat());
    CharClipDriver* shown = d;
    line += " ";
    line += Cvn::SafeName(d->GetClip());
    // If the additive driver has a clip, its name follows a slash, and the flags, alignment and
    // beat printed after it are that clip's.
    if (mAddDriver) {
      CharClipDriver* a = mAddDriver->FirstPlaying();
      if (a && a->GetClip()) {
        line += "/";
        line += Cvn::SafeName(a->GetClip());
        shown = a;
      }
    }
    line += " ";
    line += FlagString(shown->GetClip()->Flags() & 0x7F100);
    line += " ";
    line += BeatAlignString(shown->PlayFlags());
    // Printing both fractions side by side shows how far the clip is out of phase with the task
    // beat.
    line += MakeString(" %.2f %.2f", taskBeat, StanceFrac(shown->Beat()));
  }
  line += "\n";
  mOverlay->Print(line.c_str());
}

// ---- Messages ------------------------------------------------------------------------------------

DataNode TqCharacter::OnOverrideGroup(DataArray* msg) {
  const int n = msg->Size();
  const char* group = n > 2 ? msg->Str(2) : "";
  const bool force = n > 3 && msg->Int(3) != 0;
  const int mode = n > 4 && msg->Int(4) != 0 ? 1 : 2;
  float offset = 0;
  TaskUnits units = kTaskSeconds;
  Symbol event;
  if (n >= 8) {
    offset = msg->Float(5);
    const int u = msg->Int(6);
    units = u >= 0 && u < kNumTaskUnits ? TaskUnits(u) : kTaskSeconds;
    event = msg->ForceSym(7);
  } else if (n > 5) {
    TheDebug.Notify(kNoticeChar, "%s: override_group with an offset needs its units and event too; offset ignored",
                    Cvn::PathName(this));
  }
  OverrideGroup(group, force, mode, offset, units, event);
  return DataNode(0);
}

// With an empty name PlayMainClip starts nothing, so SetState here just hides the bench, picks the
// driver and ends a running step. The drivers are then emptied.
DataNode TqCharacter::OnClearGroup(DataArray*) {
  SetState("", mPlayFlags, 1, false, false);
  mGroupName[0] = '\0';
  if (Driver()) Driver()->Clear();
  if (mAddDriver) mAddDriver->Clear();
  return DataNode(0);
}

// Replaces the level bits and keeps the others. As the call is not forced, a clip that already has
// all the resulting flags plays on.
DataNode TqCharacter::OnSetPlay(DataArray* msg) {
  SetState(mGroupName, (mPlayFlags & ~kPlayLevelMask) | msg->Int(2), 3, false, false);
  return DataNode(0);
}

DataNode TqCharacter::OnSetLeanIn(DataArray* msg) {
  // The two lean bits exclude each other, so setting one clears the other.
  const int flags = msg->Int(2) ? (mPlayFlags | kPlayLean) & ~kPlayNoLean : (mPlayFlags | kPlayNoLean) & ~kPlayLean;
  SetState(mGroupName, flags, 3, false, false);
  return DataNode(0);
}

// Zero takes the character off its waypoint, and while that lasts TakeStep moves the waypoint
// without playing a clip. Any other value puts it back. A running step is cancelled in both cases.
DataNode TqCharacter::OnCamTeleport(DataArray* msg) {
  if (msg->Int(2) == 0) {
    mCamTeleported = true;
    Teleport(nullptr);
  } else {
    mCamTeleported = false;
    Teleport(mWaypoint);
  }
  if (mStepClip) CancelStep();
  return DataNode(0);
}

DataNode TqCharacter::OnLoadedInstrument(DataArray* msg) {
  LoadedInstrument(msg->GetObj(2));
  return DataNode(0);
}

void TqCharacter::LoadedInstrument(Cvn::Object* o) {
  Character* c = dynamic_cast<Character*>(o);
  if (!c) return;
  const char* name = c->Name() ? c->Name() : "";
  const size_t n = std::strlen(name);
  // The last character picks the slot: "guitar2" loads into slot 2. A letter gives a number past
  // the slots and an empty name gives -1, so both end in the notice.
  const int slot = n ? name[n - 1] - '0' : -1;
  if (slot < 0 || slot >= kNumInstruments) {
    TheDebug.Notify(kNoticeChar, "%s: instrument \"%s\" names no slot (its name must end in 0 to 3)",
                    Cvn::PathName(this), name);
    return;
  }
  mInstruments[size_t(slot)].Load(c, this);
}

DataNode TqCharacter::OnFindInterestObjects(DataArray* msg) {
  FindInterestObjects(dynamic_cast<ObjectDir*>(msg->GetObj(2)));
  return DataNode(0);
}

DataNode TqCharacter::OnFlagString(DataArray* msg) { return DataNode(FlagString(msg->Int(2))); }

// step_in and step_out only record a wish; the step itself starts in Poll, once any running step
// is over.
BEGIN_HANDLERS(TqCharacter)
  HANDLE_EXPR(get_play_flags, mPlayFlags)
  HANDLE(override_group, OnOverrideGroup)
  HANDLE(clear_group, OnClearGroup)
  HANDLE(set_play, OnSetPlay)
  HANDLE(set_leanin, OnSetLeanIn)
  HANDLE_ACTION(set_singing, SetSinging(_msg->Float(2)))
  HANDLE_ACTION(start_load, StartLoad(_msg->Int(2) != 0))
  HANDLE_EXPR(is_loading, IsLoading() ? 1 : 0)
  HANDLE(flag_string, OnFlagString)
  HANDLE_ACTION(set_dreamscape_outfit, SetDreamscapeOutfit(_msg->Int(2) != 0))
  HANDLE_EXPR(get_outfitloader, static_cast<Cvn::Object*>(mOutfitLoader.TargetObj()))
  HANDLE_ACTION(step_in, mStepInWanted = true)
  HANDLE_ACTION(step_out, mStepInWanted = false)
  HANDLE_ACTION(inst0, SelectInstrument(0))
  HANDLE_ACTION(inst1, SelectInstrument(1))
  HANDLE_ACTION(inst2, SelectInstrument(2))
  HANDLE_ACTION(inst3, SelectInstrument(3))
  HANDLE_ACTION(inst_mic, SelectInstrument(-1))
  HANDLE_ACTION(hide_on, mHidden = true)
  HANDLE_ACTION(hide_off, mHidden = false)
  HANDLE(cam_teleport, OnCamTeleport)
  HANDLE(loaded_instrument, OnLoadedInstrument)
  HANDLE(find_interest_objects, OnFindInterestObjects)
  HANDLE_SUPERCLASS(Character)
END_HANDLERS
