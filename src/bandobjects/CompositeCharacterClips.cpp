// CompositeCharacter: states and group changes, the main, still and face clips, keeping a
// matching character off this one's choice, the play-flag setters, clip loading and dircuts.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bandobjects/CompositeCharacter.h"
#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/OutfitLoader.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "util/MakeString.h"

namespace {
// A null name becomes empty text and a long one is cut to its first 63 characters, so a stored
// name may be shorter than the one passed in.
String CompositeGroupText(const char* text) {
  std::string s(text ? text : "");
  if (s.size() > CompositeCharacter::kMaxGroupName) s.resize(CompositeCharacter::kMaxGroupName);
  return String(s.c_str());
}

// Cuts the incoming name the way stored ones are cut. Without that, a 70-character name would
// never match its own 63-character copy, and each call would look like a change of group.
bool CompositeGroupEqual(const String& a, const char* b) { return a == CompositeGroupText(b).c_str(); }
}  // namespace

bool CompositeCharacter::HasAddDriver() const { return mAddDriver && mAddDriver->GetClips(); }

// Answers the new clip driver only when a clip starts here. Null means either that the playing
// clip still fits or that nothing could be played, so callers can't tell the two apart.
CharClipDriver* CompositeCharacter::SetState(const char* group, int flags, int mode, bool force) {
  if (!CompositeGroupEqual(mGroupName, group)) {
    mGroupName = CompositeGroupText(group);
    force = true;
  }
  // Stored before the driver is chosen, because both that choice and the fit test below read
  // mPlayFlags.
  mPlayFlags = flags;
  CharDriver* old = mCurDriver;
  static const char* const kSit = "sit";
  // 0x78000 covers the upper four of the seven state bits. While the group is "sit", state 0x8000
  // moves to the add driver, but state 0x1000 stays on the main one.
  if (HasAddDriver() && mGroupName == kSit && (mPlayFlags & 0x78000)) mCurDriver = mAddDriver;
  else mCurDriver = Driver();
  if (!force && mCurDriver) {
    CharClip* playing = mCurDriver->FirstPlayingClip();
    // The playing clip is kept only if the driver is unchanged and the clip carries every play
    // flag. With flags 0x1420, a clip flagged 0x1520 fits, while one flagged 0x1120 lacks 0x400
    // and is replaced.
    const bool same = mCurDriver == old && playing && (playing->Flags() & mPlayFlags) == mPlayFlags;
    force = !same;
  }
  return force ? PlayMainClip(mode) : nullptr;
}

CharClipDriver* CompositeCharacter::PlayMainClip(int mode) {
  if (mGroupName.empty() || !mCurDriver || !mCurDriver->GetClips()) return nullptr;
  CharClipGroup* group = dynamic_cast<CharClipGroup*>(mCurDriver->GetClips()->FindObject(mGroupName.c_str(), false));
  if (!group) {
    TheDebug.Notify(kNoticeChar, "%s: no clip group %s", Cvn::PathName(this), mGroupName.c_str());
    return nullptr;
  }
  // Tempo takes no part in picking the clip: 0x1420 asks the group for 0x1400.
  int choice = mPlayFlags & ~kTempoMask;
  // This group is always asked for state 0x1000, whatever the current state: 0x8400 becomes
  // 0x1400. Only the local choice changes; mPlayFlags keeps the real state.
  if (mGroupName == "realtime_idle") choice = (choice & ~kStateMask) | 0x1000;
  CharClip* clip = group->GetClip(choice);
  if (!clip) {
    TheDebug.Notify(kNoticeChar, "%s: no clip of %s with %s", Cvn::PathName(this), mGroupName.c_str(),
                    FlagString(choice));
    return nullptr;
  }
  if (HasAddDriver()) {
    // The driver that was not chosen gets the "still" clip, so that it doesn't go on with its
    // previous one beside the new main clip. Its play mode follows the low four bits of the
    // caller's: 2 stays 2, anything else becomes 1.
    CharDriver* other = mCurDriver == Driver() ? mAddDriver : Driver();
    if (other) other->Play(DataNode(Symbol("still")), (mode & 0xF) == 2 ? 2 : 1, CharClipDriver::kNoBeat, 0);
  }
  CharClipDriver* d = mCurDriver->Play(clip, mode, CharClipDriver::kNoBeat, 0);
  // Passed on only once the clip has really started, so a failed play leaves the matching
  // character's order alone.
  if (d) MakeMRU(mMatching, clip);
  return d;
}

void CompositeCharacter::PlayFaceClip(bool changed) {
  CharClipGroup* group = mFaceDriver && mFaceDriver->GetClips()
                             ? dynamic_cast<CharClipGroup*>(mFaceDriver->GetClips()->FindObject(mFaceGroup.c_str(), false))
                             : nullptr;
  if (!group) {
    TheDebug.Notify(kNoticeChar, "%s: no face group %s in %s", Cvn::PathName(this), mFaceGroup.c_str(),
                    Cvn::PathName(Driver() ? static_cast<Cvn::Object*>(Driver()->GetClips()) : nullptr));
    return;
  }
  // Only the face bit counts here; state, attitude and tempo are left out of the request.
  const int base = mPlayFlags & kFaceBit;
  CharClip* clip = nullptr;
  if (changed) {
    // A new face group is first asked for a clip with the face bit set, even if the play flags
    // lack it. With flags 0x420 the requests are 0x80000, then 0.
    clip = group->GetClip(base | kFaceBit);
    if (!clip) clip = group->GetClip(base);
  } else {
    clip = group->GetClip(base);
  }
  if (clip) mFaceDriver->Play(clip, changed ? 1 : 4, CharClipDriver::kNoBeat, 0);
}

void CompositeCharacter::MakeMRU(CompositeCharacter* c, CharClip* clip) {
  if (!c || !clip || !c->Driver() || !c->Driver()->GetClips()) return;
  // The clip belongs to another character's set, so its counterpart is looked up by name in c's
  // own. A set without a clip of that name is passed over silently.
  CharClip* own = dynamic_cast<CharClip*>(c->Driver()->GetClips()->FindObject(clip->Name(), false));
  if (own) own->MakeMRU();
}

void CompositeCharacter::ChangeGroup(const char* group, bool force, int mode, float offset, int units, Symbol event) {
  // A pending replay is used up here: it forces this one change and is then cleared, even if no
  // clip starts.
  force = force || mReplayPending;
  mReplayPending = false;
  // The override may be this character's own field: copy it before the state changes it.
  const String name(mGroupOverride.empty() ? CompositeGroupText(group) : mGroupOverride);
  // A nonzero offset also forces a restart, since moving the beat needs the clip driver that
  // SetState answers only when it starts a clip.
  CharClipDriver* d = SetState(name.c_str(), mPlayFlags, mode, force || offset != 0);
  if (!d) return;
  SetFrozen(false);
  if (offset == 0) return;
  CharClip* clip = d->GetClip();
  if (!clip) return;
  // The offset counts from the clip's start beat, or from the first matching event if one is
  // named. When that event is missing, the start beat remains the base.
  d->SetBeat(clip->StartBeat());
  if (!event.Null()) {
    bool found = false;
    for (const CharClip::FrameEvent& e : clip->FrameEvents()) {
      if (e.event == event) {
        d->SetBeat(e.frame);
        found = true;
        break;
      }
    }
    if (!found) TheDebug.Notify(kNoticeChar, "%s: no event %s", Cvn::PathName(clip), event.Str());
  }
  // Seconds are turned into beats at the clip's own rate: 2 seconds at 1.5 beats per second move
  // the clip 3 beats.
  if (units != 1) offset *= clip->BeatsPerSec();
  d->SetBeat(d->Beat() + offset);
}

DataNode CompositeCharacter::OnChangeGroup(DataArray* msg) {
  const bool force = msg->Size() > 3 && msg->Int(3) != 0;
  const bool immediate = msg->Size() > 4 && msg->Int(4) != 0;
  float offset = 0;
  int units = 0;
  Symbol event;
  if (msg->Size() > 5) {
    // An offset must come with units and an event. A message of size 6 or 7 is refused before
    // anything has changed.
    if (msg->Size() < 8) {
      TheDebug.Notify(kNoticeChar, "%s: change_group with an offset needs its units and event", Cvn::PathName(this));
      return DataNode(0);
    }
    offset = msg->Float(5);
    units = msg->Int(6);
    event = msg->ForceSym(7);
  }
  ChangeGroup(msg->Str(2), force, immediate ? 1 : 2, offset, units, event);
  return DataNode(0);
}

DataNode CompositeCharacter::OnChangeFaceGroup(DataArray* msg) {
  // Without a face clip set the name is not stored either, so the same request still counts as a
  // change once a set is there.
  if (mFaceDriver && mFaceDriver->GetClips() && !CompositeGroupEqual(mFaceGroup, msg->Str(2))) {
    mFaceGroup = CompositeGroupText(msg->Str(2));
    PlayFaceClip(true);
  }
  return DataNode(0);
}

DataNode CompositeCharacter::OnClearGroup(DataArray*) {
  // An empty name makes PlayMainClip return at once, so this call plays nothing. It does put
  // mCurDriver back on the main driver, as the group is no longer "sit".
  SetState("", mPlayFlags, 1, false);
  mGroupName = "";
  mGroupOverride = "";
  mFaceGroup = "";
  if (Driver()) Driver()->Clear();
  if (mAddDriver) mAddDriver->Clear();
  return DataNode(0);
}

DataNode CompositeCharacter::OnSetPlay(DataArray* msg) {
  const String group(mGroupName);
  // Only the old state bits are removed, and the message's value is added unmasked. The clip
  // restarts only if it doesn't fit the new flags.
  SetState(group.c_str(), (mPlayFlags & ~kStateMask) | msg->Int(2), 1, false);
  return DataNode(0);
}

DataNode CompositeCharacter::OnGroupOverride(DataArray* msg) {
  // Nothing plays yet. ChangeGroup uses this name instead of the one it is given for as long as
  // the override is not empty.
  mGroupOverride = CompositeGroupText(msg->Str(2));
  return DataNode(0);
}

void CompositeCharacter::SetAttitude(int attitude) {
  if ((attitude & kAttitudeMask) == (mPlayFlags & kAttitudeMask)) return;
  const String group(mGroupName);
  // The value is not masked, so it must hold attitude bits only. A playing clip that already
  // carries the new attitude runs on.
  SetState(group.c_str(), (mPlayFlags & ~kAttitudeMask) | attitude, 1, false);
}

// Stores the bits without touching the playing clip; the value must lie within the tempo mask.
// SyncClipLoader reads it in clip mode 4.
void CompositeCharacter::SetTempo(int tempo) { mPlayFlags = (mPlayFlags & ~kTempoMask) | tempo; }

void CompositeCharacter::SetGuitarFlags(int bits) { mPlayFlags = (mPlayFlags & ~kInstrumentMask) | bits; }

void CompositeCharacter::SetH2hLocation(int location) {
  if (location == 0) mPlayFlags |= kH2hLeft;
  else if (location == 1) mPlayFlags |= kH2hRight;
}

void CompositeCharacter::SetH2h(bool on) {
  if (on) mPlayFlags |= int(kUseInCoop);
}

// ---- Clip loading ----------------------------------------------------------------------------------

OutfitLoader* CompositeCharacter::ClipLoader(CharDriver* d) {
  CharClipSet* clips = d ? d->GetClips() : nullptr;
  return clips ? dynamic_cast<OutfitLoader*>(clips->FindObject("clips.outfit", false)) : nullptr;
}

void CompositeCharacter::LoadClips(bool async) {
  for (CharDriver* d : {Driver(), HasAddDriver() ? mAddDriver : nullptr}) {
    OutfitLoader* loader = ClipLoader(d);
    if (!loader) continue;
    if (!async) d->Enter();
    // The selections must be made before StartLoad, because they decide what it loads.
    SyncClipLoader(loader);
    loader->StartLoad(async);
  }
}

void CompositeCharacter::SyncClipLoader(OutfitLoader* loader) {
  if (!loader) return;
  const ObjectDir* holder = loader->Dir();
  // A set held by a directory with "_play" in its name gets only the realtime and tempo
  // selections. Shell and finale are switched off, and its dircuts are left alone.
  const bool playSet = holder && holder->Name() && strstr(holder->Name(), "_play");
  const Symbol attitude(AttitudeString(GetAttitude()));
  static const Symbol kNone("none"), kRealtime("realtime"), kTempo("tempo"), kShell("shell"), kFinale("finale"),
      kDircut("dircut");
  loader->Select(kRealtime, mClipMode >= 3 ? attitude : kNone, 1);
  // Mode 4 selects a name joined from tempo and attitude. Mode 3 and above also select the plain
  // attitude under realtime, so mode 4 uses both.
  loader->Select(kTempo, mClipMode == 4 ? Symbol(MakeString("%s_%s", TempoString(GetTempo()), attitude.Str())) : kNone, 1);
  if (playSet) {
    loader->Select(kShell, kNone, 1);
    loader->Select(kFinale, kNone, 1);
    return;
  }
  loader->Select(kShell, mClipMode == 1 ? kShell : kNone, 1);
  loader->Select(kFinale, mClipMode == 5 ? attitude : kNone, 1);
  const int first = loader->FindCategoryIndex(kDircut, false);
  if (first < 0) return;
  // Everything from the first dircut category to the end is marked, so no other kind may follow
  // the dircuts. Marking is needed because the name from DircutFile can change with the attitude
  // while the selection stays the same.
  for (size_t i = size_t(first); i < loader->Categories().size(); i++) loader->Categories()[i].mChanged = true;
}

bool CompositeCharacter::ClipsLoading() {
  // Asks the main driver's loader only; a load still running for the add driver doesn't show here.
  OutfitLoader* loader = ClipLoader(Driver());
  return loader && loader->IsLoading();
}

// True means the group is required anyway, already listed or now added. False means only that the
// list is full at 22.
bool CompositeCharacter::AddDircut(const char* group) {
  static DataArray* sRequired = DataGetMacro(Symbol("REQUIRED_CLIP_GROUPS"));
  // Looks again on later calls as long as the macro was not found, so a definition loaded late
  // still counts.
  if (!sRequired) sRequired = DataGetMacro(Symbol("REQUIRED_CLIP_GROUPS"));
  const String name(group ? group : "");
  if (!sRequired) {
    TheDebug.Notify(kNoticeChar, "%s: the macro REQUIRED_CLIP_GROUPS is not defined", Cvn::PathName(this));
  } else {
    for (int i = 0; i < sRequired->Size(); i++) {
      const DataNode& n = sRequired->Evaluate(i);
      if ((n.Type() == kDataString || n.Type() == kDataSymbol) && name == n.LiteralStr(sRequired)) return true;
    }
  }
  for (const String& d : mDircuts) {
    if (d == name) return true;
  }
  if (int(mDircuts.size()) >= kMaxDircuts) return false;
  mDircuts.push_back(name);
  // Sorting makes the order independent of the order of the calls. An insertion can shift later
  // entries, so an index into the list holds only until the next addition.
  std::sort(mDircuts.begin(), mDircuts.end(),
            [](const String& a, const String& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
  return true;
}

void CompositeCharacter::ClearDircuts() {
  mDircuts.clear();
  OutfitLoader* loader = ClipLoader(Driver());
  if (!loader) return;
  const int first = loader->FindCategoryIndex(Symbol("dircut"), false);
  if (first < 0) return;
  for (size_t i = size_t(first); i < loader->Categories().size(); i++) loader->Categories()[i].Clear(true);
}

String CompositeCharacter::DircutFile(const char* name) {
  const char* text = name ? name : "";
  int n = 0;
  // The number starts at the seventh character: "dircut3" gives 3, and plain "dircut" gives 0.
  // Values above 1000 are capped before narrowing to int; they are still past the end of the list
  // and answer "none".
  if (strlen(text) > 6 && text[6] >= '0' && text[6] <= '9') {
    const long v = strtol(text + 6, nullptr, 10);
    n = v > 1000 ? 1000 : int(v);
  }
  if (n < 0 || n >= int(mDircuts.size())) return String("none");
  const String& g = mDircuts[size_t(n)];
  CharClipSet* clips = Driver() ? Driver()->GetClips() : nullptr;
  CharClipGroup* group = clips ? dynamic_cast<CharClipGroup*>(clips->FindObject(g.c_str(), false)) : nullptr;
  if (!group) {
    TheDebug.Notify(kNoticeChar, "%s: no clip group %s for a dircut", Cvn::PathName(clips), g.c_str());
    return String("none");
  }
  // Groups with this flag have one file per attitude, so the attitude is appended to the name.
  if (group->GroupFlags() & 1) return String(MakeString("%s_%s", g.c_str(), AttitudeString(GetAttitude())));
  return g;
}
