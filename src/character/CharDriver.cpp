// CharDriver: the chain it plays and polls, how it writes into its buffer, its clip set and
// buffer, its stored form of every revision and its script interface.
#include "character/CharDriver.h"

#include <cmath>

#include "character/CharBones.h"
#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "util/String.h"

namespace {
const uint32_t kCharDriverRev = 7;
}  // namespace

// One path shared by all drivers. LoadClips, PreLoad and the set_clips_path message write it, and
// LoadClipsPath reads it, so it must be set right before a load.
FilePath CharDriver::sClipsPath;

CharDriver::CharDriver()
    : mBones(this),
      mClips(this),
      mFirst(nullptr),
      mTestClip(this),
      mLastNode(0),
      mLastBeat(kNoBeat),
      mRealign(false),
      mBeatScale(1),
      mApply(kApplyBlend),
      mInternalBones(nullptr),
      mLoadRev(0) {}

CharDriver::~CharDriver() {
  Clear();
  delete mInternalBones;
  mClipsFile.Settle();
}

void CharDriver::Clear() {
  CharClipDriver* first = mFirst;
  // The chain is detached before it is deleted, so code that reaches this driver during the
  // deletion finds it empty.
  mFirst = nullptr;
  if (first) first->DeleteStack();
}

void CharDriver::Enter() {
  // A clip set that was still loading when it was given (a proxy of the character's file) has
  // its clips by now: the bones take up their channels (those they hold already stay).
  if (mClips && mBones) mBones->StuffClipsBones(mClips);
  Clear();
  mLastNode = DataNode(0);
  mLastBeat = kNoBeat;
  // Set directly rather than through SetBeatScale, as the chain is empty and has no time scales to
  // adjust.
  mBeatScale = 1;
  RndPollable::Enter();
}

void CharDriver::Exit() {
  Clear();
  // The beat scale and last beat are left as they are; Enter resets them.
  mLastNode = DataNode(0);
  RndPollable::Exit();
}

void CharDriver::Replace(Cvn::Object* from, Cvn::Object* to) {
  CharWeightable::Replace(from, to);
  // A clip being deleted fires no "exit": its scripts cannot run on what is left of it.
  if (mFirst) mFirst = mFirst->DeleteClip(from, to != nullptr);
  // The last clip asked for is replayed when a looping chain runs dry: it must not outlive it.
  if (from && mLastNode.Type() == kDataObject && mLastNode.GetObj() == from) {
    mLastNode = to ? DataNode(to) : DataNode(0);
  }
}

void CharDriver::PollDeps(std::list<Cvn::Object*>&, std::list<Cvn::Object*>& change) {
  // The bone buffer is what Poll writes, so it is reported as changed and nothing as read. Without
  // a buffer the entry is null.
  change.push_back(static_cast<CharBones*>(mBones.Ptr()) ? static_cast<Cvn::Object*>(mBones.Ptr()) : nullptr);
}

// ---- The chain ---------------------------------------------------------------------------------

CharClipDriver* CharDriver::Play(CharClip* clip, int flags, float beat, float delay) {
  if (!clip) {
    TheDebug.Notify(kNoticeChar, "%s: no clip to play", Cvn::PathName(this));
    return nullptr;
  }
  mLastNode = DataNode(static_cast<Cvn::Object*>(clip));
  CharClipDriver::DeferScope scope;
  // The old head becomes the new entry's next, so the chain runs from the newest clip to the
  // oldest. The weight walks below depend on that order.
  mFirst = new CharClipDriver(this, clip, flags, mFirst, beat, delay);
  return mFirst;
}

CharClipDriver* CharDriver::Play(const DataNode& node, int flags, float beat, float delay) {
  mLastNode = node;
  CharClip* clip = FindClip(node, true);
  return clip ? Play(clip, flags, beat, delay) : nullptr;
}

CharClipDriver* CharDriver::PlayGroup(const char* group, int flags, float beat, float delay) {
  // A missing clip set is reported like a missing group. A group that yields no clip plays
  // nothing, without a notice.
  CharClipGroup* g = mClips ? mClips->Find<CharClipGroup>(group, false) : nullptr;
  if (!g) {
    TheDebug.Notify(kNoticeChar, "%s: no clip group %s in %s", Cvn::PathName(this), group ? group : "",
                    Cvn::PathName(mClips.Ptr()));
    return nullptr;
  }
  CharClip* clip = g->GetClip();
  return clip ? Play(clip, flags, beat, delay) : nullptr;
}

CharClip* CharDriver::FindClip(const DataNode& node, bool warn) {
  CharClip* clip = nullptr;
  // The set resolves names, groups and objects. Without a set there is nowhere to look up a name,
  // so an object node that is a clip is the one thing accepted.
  if (mClips) {
    clip = mClips->FindClip(node);
  } else if (node.Evaluate().Type() == kDataObject) {
    clip = dynamic_cast<CharClip*>(node.Evaluate().GetObj());
  }
  if (!clip && warn) {
    String text;
    node.Evaluate().Print(text, true);
    TheDebug.Notify(kNoticeChar, "%s: missing \"%s\" in %s", Cvn::PathName(this), text.c_str(),
                    Cvn::PathName(mClips.Ptr()));
  }
  return clip;
}

CharClipDriver* CharDriver::FindClip(CharClip* clip) const {
  // Searches from the head, so a clip that is in the chain twice gives its newest entry. A null
  // clip gives null.
  for (CharClipDriver* d = mFirst; d && clip; d = d->Next()) {
    if (d->GetClip() == clip) return d;
  }
  return nullptr;
}

CharClip* CharDriver::FirstClip() const { return ClipOf(mFirst); }

CharClipDriver* CharDriver::FirstPlaying() const {
  // Entries at the front with a blend fraction of 0 contribute nothing yet and are passed over.
  for (CharClipDriver* d = mFirst; d; d = d->Next()) {
    if (d->BlendFrac() != 0) return d;
  }
  return nullptr;
}

CharClip* CharDriver::FirstPlayingClip() const { return ClipOf(FirstPlaying()); }

// The last entry is the one whose next is null; an empty chain gives null.
CharClipDriver* CharDriver::Last() const { return Before(nullptr); }

CharClipDriver* CharDriver::Before(CharClipDriver* d) const {
  // The head has no predecessor, so asking for it gives null, the same as for an entry that is not
  // in the chain.
  for (CharClipDriver* p = mFirst; p; p = p->Next()) {
    if (p->Next() == d) return p;
  }
  return nullptr;
}

CharClipDriver* CharDriver::MostPlaying() const {
  CharClipDriver* best = mFirst;
  // Each entry takes its weight's share of what the newer ones leave in rest. Weights 0.25, 0.5
  // and 1 give shares 0.25, 0.375 and 0.375; the strict comparison lets the second, newer one win
  // the tie. When no share is above 0 the head is returned.
  float bestWeight = 0, rest = 1;
  for (CharClipDriver* d = mFirst; d; d = d->Next()) {
    const float w = d->Weight();
    if (w * rest > bestWeight) {
      bestWeight = w * rest;
      best = d;
    }
    rest *= 1 - w;
  }
  return best;
}

float CharDriver::EvaluateFlags(int mask) const {
  // Sums the shares, reckoned as in MostPlaying, of clips that have at least one bit of the mask.
  // A matching clip of weight 0.25 over a non-matching one of weight 1 gives 0.25.
  float sum = 0, rest = 1;
  for (CharClipDriver* d = mFirst; d; d = d->Next()) {
    const float w = d->Weight();
    if (d->GetClip() && (d->GetClip()->Flags() & mask)) sum += w * rest;
    rest *= 1 - w;
  }
  return sum;
}

bool CharDriver::Starved() const {
  // A lone entry counts as starved even while it still plays, because nothing is queued with it.
  // Loop mode 0x10 is the exception.
  return !mFirst || (!mFirst->Next() && mFirst->LoopMode() != 0x10);
}

void CharDriver::ExitUnplaying() {
  // The loop that follows stops at the first entry with a nonzero blend fraction, so idle entries
  // behind it remain.
  CharClipDriver::DeferScope scope;
  while (mFirst && mFirst->BlendFrac() == 0) mFirst = mFirst->Exit(false);
}

void CharDriver::Offset(float low, float high) {
  if (mFirst) mFirst->SetBeat(mFirst->Beat() + LookRand().Float(low, high));
}

void CharDriver::SetBeatScale(float scale, bool) {
  CharClipDriver* f = FirstPlaying();
  // Keeps the playing speed across the change, unless the first playing clip runs in real time.
  // Going from scale 1 to 2, a time scale of 1 becomes 0.5, and the product stays 1. The beat
  // alignment is dropped from these entries. A scale of 0 skips this, as it would divide by zero.
  if (f && (f->PlayFlags() & kPlayBeatAlignMask) != kPlayRealTime && scale != 0) {
    for (CharClipDriver* d = f; d; d = d->Next()) {
      d->SetPlayFlags(d->PlayFlags() & ~kPlayBeatAlignMask);
      d->SetTimeScale(d->TimeScale() * mBeatScale / scale);
    }
  }
  mBeatScale = scale;
}

void CharDriver::Transfer(const CharDriver& src) {
  // src must be another driver, since the own chain is cleared before src's is read. The clip set,
  // bone buffer and apply mode stay this driver's own.
  Clear();
  mLastNode = src.mLastNode;
  mRealign = src.mRealign;
  mBeatScale = src.mBeatScale;
  if (src.mFirst) mFirst = new CharClipDriver(this, *src.mFirst);
}

// ---- Polling -----------------------------------------------------------------------------------

void CharDriver::DoRealign(float beat) {
  // The first poll after Enter has no earlier beat, so it compares the beat with itself and
  // changes nothing.
  if (mLastBeat == kNoBeat) mLastBeat = beat;
  // Work is needed only when a new whole beat has been reached.
  if (std::floor(mLastBeat) == std::floor(beat)) return;
  CharClipDriver* f = FirstPlaying();
  if (!f) return;
  int period = 0;
  for (CharClipDriver* d = f; d; d = d->Next()) period = std::max(period, d->AlignPeriod());
  if (period <= 1) return;
  // Compares the beat reached with the one expected after the last. For powers of two, the bits
  // below the period are 0 when both have the same place in it. From beat 7, 8 is expected: 9
  // gives 9 ^ 8 = 1, out of step for period 4, while 12 gives 4, whose low two bits are 0, so a
  // jump of whole periods passes.
  const int x = int(std::floor(beat)) ^ (int(std::floor(mLastBeat)) + 1);
  if ((x & (period - 1)) == 0) return;
  // Taken before the flags are cleared below, so it is the period the clip was playing with.
  const int own = f->AlignPeriod();
  for (CharClipDriver* d = f; d; d = d->Next()) d->SetPlayFlags(d->PlayFlags() & ~0xF000);
  // The front clip is started again only if its own period is out of step, not merely that of an
  // older entry.
  if (own > 1 && (x & (own - 1)) != 0) Play(f->GetClip(), 0x38, kNoBeat, 0);
}

void CharDriver::Poll() {
  // Comes first so that a set that has finished loading is in place before a script or a replay
  // looks up a clip.
  TakeLoadedClips();
  if (!mFirst) return;
  float beat = TheTaskMgr.Beat() * mBeatScale;
  const float dbeat = TheTaskMgr.DeltaBeat() * mBeatScale;
  if (mRealign && beat > 0) {
    const SongPos& pos = TheTaskMgr.GetSongPos();
    // With realign on, the beat comes from the song position, at 480 ticks a beat: beat 12, tick
    // 240 and scale 1 give 12.5.
    beat = mBeatScale * (float(pos.GetBeat()) + float(pos.GetTick()) / 480.0f);
    DoRealign(beat);
  }
  // Must follow DoRealign, which compares the new beat with the previous one.
  mLastBeat = beat;
  // Read before the starved message, whose script may replace the head or empty the chain. For the
  // same reason mFirst and Starved are tested again after it.
  const int loop = mFirst->LoopMode();
  if (Starved() && !mStarved.Null() && Dir()) {
    Message msg(mStarved);
    Dir()->Handle(msg, true);
  }
  if (mFirst && Starved() && loop == 0x30) {
    // Loop mode 0x30 replays the head's clip with its own play flags, except that the blend bits
    // are replaced by 4.
    Play(mFirst->GetClip(), (mFirst->PlayFlags() & ~kPlayBlendMask) | 4, kNoBeat, 0);
  }
  if (mFirst && Starved() && loop == 0x40) {
    // A copy, because Play takes the node by reference and assigns mLastNode while using it.
    const DataNode last = mLastNode;
    Play(last, 0x44, kNoBeat, 0);
  }
  if (!mFirst) return;
  const float w = EffectiveWeight();
  float total = 0;
  {
    CharClipDriver::DeferScope scope;
    total = mFirst->Evaluate(beat, dbeat, TheTaskMgr.DeltaSeconds());
  }
  CharBones* bones = mBones.Ptr();
  if (!bones || !mFirst) return;
  if (mApply == kApplyBlend || mApply == kApplyBlendWeights) {
    if (mInternalBones) {
      // The chain is gathered in the internal buffer first, starting from zero pose and zero
      // weights, and then blended into the shared buffer in one step.
      mInternalBones->Zero();
      mInternalBones->SetWeights(0);
      mFirst->ScaleAdd(*mInternalBones, w);
      mInternalBones->Blend(*bones);
    } else {
      // Makes room for the chain in what the buffer already holds. With weight 0.5 and a total of
      // 0.8, the old pose is kept at 0.6 and the chain adds the other 0.4. This must come before
      // ScaleAdd, or the new pose would be scaled down too.
      if (CharClip* clip = mFirst->GetClip()) clip->ScaleDown(*bones, 1 - w * total);
      mFirst->ScaleAdd(*bones, w);
    }
  } else if (mApply == kApplyAdd) {
    // Additive mode leaves the buffer's contents at full strength.
    mFirst->ScaleAdd(*bones, w);
  } else {
    mFirst->RotateTo(*bones, w);
  }
}

// ---- Clip set and buffer -----------------------------------------------------------------------

void CharDriver::SyncBones() {
  // A new set, buffer or apply mode ends whatever was playing.
  Clear();
  mLastNode = DataNode(0);
  if (mClips && mBones) mBones->StuffClipsBones(mClips);
  // The internal buffer is created for kApplyBlendWeights once there is a clip set, and deleted
  // when the set is gone.
  if (mInternalBones && !mClips) {
    delete mInternalBones;
    mInternalBones = nullptr;
  } else if (!mInternalBones && mClips && mApply == kApplyBlendWeights) {
    mInternalBones = new CharBonesAlloc;
  }
  if (mInternalBones) {
    // Past the branches above, an internal buffer implies a clip set. Old channels are cleared so
    // that those of a previous set do not linger.
    mInternalBones->ClearBones();
    mInternalBones->StuffClipsBones(mClips);
  }
}

void CharDriver::SetClips(CharClipSet* clips) {
  // Giving the same set again keeps the chain playing; SetBones and SetApply do likewise.
  if (clips == mClips) return;
  mLastNode = DataNode(static_cast<Cvn::Object*>(nullptr));
  mClips = clips;
  // A set that did not come from the file drops the file, so Save writes a reference instead of
  // the old path.
  if (mClipsFile.Ptr() != clips) {
    mClipsFile.Settle();
    mClipsFile = nullptr;
  }
  SyncBones();
}

void CharDriver::SetBones(CharBonesObject* bones) {
  if (bones == mBones) return;
  mBones = bones;
  SyncBones();
}

void CharDriver::SetApply(ApplyMode mode) {
  if (mode == mApply) return;
  mApply = mode;
  SyncBones();
}

void CharDriver::LoadClipsPath(bool async) {
  // Both are dropped before the path is tested, so an empty path leaves the driver without a set.
  // mClips is left for the caller to fill, since an asynchronous load may not have finished.
  mClips = nullptr;
  mClipsFile = nullptr;
  if (sClipsPath.empty()) return;
  mClipsFile.LoadFile(sClipsPath, async, true, kLoadFront);
  if (!mClipsFile && !mClipsFile.GetLoader()) {
    TheDebug.Notify(kNoticeChar, "Couldn't load %s", sClipsPath.c_str());
  }
}

void CharDriver::TakeLoadedClips() {
  // Poll calls this each time; it does nothing until a pending load has completed.
  if (!mClipsFile.GetLoader() || !mClipsFile.IsLoaded()) return;
  mClipsFile.Settle();
  mClips = mClipsFile.Ptr();
}

void CharDriver::LoadClips(const char* path, bool async) {
  sClipsPath.Set(FilePath::sRoot.c_str(), path);
  if (async) {
    LoadClipsPath(true);
    // Without a pending loader the set is already there and is taken at once; otherwise
    // TakeLoadedClips picks it up in a later Poll.
    if (mClipsFile && !mClipsFile.GetLoader()) mClips = mClipsFile.Ptr();
    return;
  }
  LoadClipsPath(false);
  mLastNode = DataNode(static_cast<Cvn::Object*>(nullptr));
  mClips = mClipsFile.Ptr();
  SyncBones();
}

// ---- Copy and stored form ----------------------------------------------------------------------

void CharDriver::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharDriver* d = dynamic_cast<const CharDriver*>(from);
  if (!d) return;
  Clear();
  // Both drivers then point to the same buffer and clip set. The chain is not copied.
  mBones = d->mBones.Ptr();
  mClips = d->mClips.Ptr();
  mRealign = d->mRealign;
  mBeatScale = d->mBeatScale;
  mTestClip = d->mTestClip.Ptr();
  mApply = d->mApply;
  if (mBones && mClips) SyncBones();
}

void CharDriver::Save(BinStream& s) {
  s << kCharDriverRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mBones;
  // The path is stored only if the set in use is the one the file gave. An empty path tells
  // PreLoad that a reference to the set follows.
  const FilePath& file = mClipsFile.Ptr() == mClips.Ptr() ? mClipsFile.GetFile() : FilePath::sNull;
  const char* path = file.empty() ? "" : FileRelativePath(FilePath::sRoot.c_str(), file.c_str());
  s << path;
  if (!path[0]) s << mClips;
  s << mRealign << int32_t(mApply) << mTestClip;
}

void CharDriver::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void CharDriver::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  // Kept for PostLoad, which reads the rest of the same record.
  mLoadRev = rev;
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  if (rev < 3) {
    int32_t unused = 0;
    // The value is discarded but must be read to keep the stream in step.
    s >> unused;
  }
  Clear();
  mBones = ReadObjRef<CharBonesObject>(s, this);
  char path[256] = "";
  s.ReadString(path, sizeof(path));
  sClipsPath.Set(FilePath::sRoot.c_str(), path);
  mClips = nullptr;
  mClipsFile = nullptr;
  if (rev >= 7 && !path[0]) mClips = ReadObjRef<CharClipSet>(s, this);
  static Message sChangeClips(Symbol("change_clips"));
  // Runs between setting the shared path and loading from it, so the type's script can redirect
  // the path with set_clips_path or supply a set itself. If a set is in place afterwards, no file
  // is loaded.
  if (TypeDef()) HandleType(sChangeClips);
  if (!mClips) {
    LoadClipsPath(true);
    if (mClipsFile && !mClipsFile.GetLoader()) mClips = mClipsFile.Ptr();
  }
  mRealign = false;
  if (rev >= 2) s >> mRealign;
  if (rev >= 6) {
    int32_t apply = 0;
    s >> apply;
    // Assigned without SetApply, as PostLoad calls SyncBones once the clips are there. Revision 5
    // stored a flag for additive instead of a mode.
    mApply = apply;
  } else if (rev == 5) {
    bool add = false;
    s >> add;
    mApply = add ? kApplyAdd : kApplyBlend;
  } else {
    mApply = kApplyBlend;
  }
}

void CharDriver::PostLoad(BinStream& s) {
  // A load still pending is settled here, because both SyncBones and the test clip's lookup need
  // the set.
  if (mClipsFile.GetLoader()) {
    mClipsFile.Settle();
    mClips = mClipsFile.Ptr();
  }
  SyncBones();
  mTestClip = nullptr;
  if (mLoadRev >= 4) {
    char name[128] = "";
    s.ReadString(name, sizeof(name));
    // Without a set the name is sought in the driver's own directory. A name that is not found
    // leaves the test clip null, without a notice.
    ObjectDir* in = mClips ? static_cast<ObjectDir*>(mClips.Ptr()) : Dir();
    mTestClip = in ? in->Find<CharClip>(name, false) : nullptr;
  }
}

// ---- Script ------------------------------------------------------------------------------------

DataNode CharDriver::OnPlay(DataArray* msg) {
  // Play flags default to 4 when the script gives none; the result is 1 if a clip was started,
  // else 0.
  const int flags = msg->Size() > 3 ? msg->Int(3) : 4;
  return DataNode(Play(msg->Node(2), flags, kNoBeat, 0) ? 1 : 0);
}

DataNode CharDriver::OnPlayGroup(DataArray* msg) {
  const int flags = msg->Size() > 3 ? msg->Int(3) : 4;
  return DataNode(PlayGroup(msg->Str(2), flags, kNoBeat, 0) ? 1 : 0);
}

DataNode CharDriver::OnPlayGroupFlags(DataArray* msg) {
  // The message's fourth node holds the flags for choosing the clip in the group, the fifth the
  // optional play flags.
  const int flags = msg->Size() > 4 ? msg->Int(4) : 4;
  CharClipGroup* g = mClips ? mClips->Find<CharClipGroup>(msg->Str(2), false) : nullptr;
  if (!g) {
    TheDebug.Notify(kNoticeChar, "%s: no clip group %s in %s", Cvn::PathName(this), msg->Str(2),
                    Cvn::PathName(mClips.Ptr()));
    return DataNode(0);
  }
  CharClip* clip = g->GetClip(msg->Int(3));
  return DataNode(clip && Play(clip, flags, kNoBeat, 0) ? 1 : 0);
}

DataNode CharDriver::OnOffset(DataArray* msg) {
  // The last argument is the upper bound, so a message with one value uses it as both bounds and
  // gives a fixed offset.
  Offset(msg->Float(2), msg->Float(msg->Size() - 1));
  return DataNode(0);
}

DataNode CharDriver::OnTransfer(DataArray* msg) {
  // An object that is not a CharDriver is ignored.
  if (CharDriver* d = dynamic_cast<CharDriver*>(msg->GetObj(2))) Transfer(*d);
  return DataNode(0);
}

DataNode CharDriver::OnLoadClips(DataArray* msg) {
  // Loading is synchronous unless a nonzero third argument follows the path.
  LoadClips(msg->Str(2), msg->Size() > 3 && msg->Int(3) != 0);
  return DataNode(0);
}

// set_clips with an object that is not a clip set passes null and so removes the set.
// set_clips_path changes just the shared path and starts no load.
BEGIN_HANDLERS(CharDriver)
  HANDLE(play, OnPlay)
  HANDLE(play_group, OnPlayGroup)
  HANDLE(play_group_flags, OnPlayGroupFlags)
  HANDLE(offset, OnOffset)
  HANDLE_EXPR(get_first_playing_flags, FirstPlayingClip() ? FirstPlayingClip()->Flags() : 0)
  HANDLE_EXPR(get_first_flags, FirstPlayingClip() ? FirstPlayingClip()->Flags() : 0)
  HANDLE_EXPR(first_clip, static_cast<Cvn::Object*>(FirstClip()))
  HANDLE_EXPR(get_clips, static_cast<Cvn::Object*>(mClips.Ptr()))
  HANDLE_ACTION(set_clips, SetClips(dynamic_cast<CharClipSet*>(_msg->GetObj(2))))
  HANDLE_ACTION(set_starved, SetStarved(_msg->Sym(2)))
  HANDLE_ACTION(set_beat_scale, SetBeatScale(_msg->Float(2), true))
  HANDLE(transfer, OnTransfer)
  HANDLE(load_clips, OnLoadClips)
  HANDLE_ACTION(set_clips_path, sClipsPath.Set(FilePath::sRoot.c_str(), _msg->Str(2)))
  HANDLE_ACTION(print, (void)0)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharDriver)
  SYNC_PROP_SET(bones, static_cast<Cvn::Object*>(mBones.Ptr()), SetBones(PropSyncObj<CharBonesObject>(_val)))
  SYNC_PROP_SET(clips,
                mClipsFile.GetFile().empty() ? ""
                                             : FileRelativePath(FilePath::sRoot.c_str(), mClipsFile.GetFile().c_str()),
                LoadClips(_val.Str(), false))
  SYNC_PROP_SET(clips_ptr, static_cast<Cvn::Object*>(mClips.Ptr()), SetClips(PropSyncObj<CharClipSet>(_val)))
  SYNC_PROP(realign, mRealign)
  SYNC_PROP_SET(apply, mApply, SetApply(ApplyMode(_val.Int())))
  SYNC_PROP(beat_scale, mBeatScale)
  SYNC_PROP_SET(test_clip, static_cast<Cvn::Object*>(mTestClip.Ptr()), mTestClip = PropSyncObj<CharClip>(_val))
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
