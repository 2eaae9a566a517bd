// CharLipSyncDriver: the frame of the mouth, the playback's life and the stored form.
#include "character/CharLipSyncDriver.h"

#include <cmath>

#include "character/CharBones.h"
#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "character/CharFaceServo.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Each poll turns a time into viseme weights through a PlayBack cursor and adds the matching clips
// to the bone buffer. Sync builds that cursor from the current lip sync and clip set; the setters,
// Enter and PostLoad call it, and Poll does so when a copy has left the cursor stale. A driver
// with a song owner takes its mouth shapes from the owner's cursor and only the blink from its
// own.
const uint32_t kCharLipSyncDriverRev = 6;

// A clip name read from the stream, found in the clip set when there is one, else beside the
// driver; a name that finds no clip gives none.
CharClip* LipDriverReadClip(BinStream& s, Cvn::Object* owner, CharClipSet* clips) {
  char name[128];
  s.ReadString(name, sizeof(name));
  // An empty name means no clip and is not reported.
  if (!name[0]) return nullptr;
  ObjectDir* dir = clips ? static_cast<ObjectDir*>(clips) : owner->Dir();
  CharClip* c = dir ? dir->Find<CharClip>(name, false) : nullptr;
  if (!c) ReportObjRefMiss(owner, name);
  return c;
}
}  // namespace

CharLipSyncDriver::CharLipSyncDriver()
    : mLipSync(this),
      mClips(this),
      mBlinkClip(this),
      mSongOwner(this),
      mSongOffset(0),
      mLoop(false),
      mBones(this),
      mTestClip(this),
      mTestWeight(1),
      mOverrideClip(this),
      mOverrideWeight(0),
      mOverrideOptions(this),
      mApplyOverrideAdditively(false) {}

CharLipSyncDriver::~CharLipSyncDriver() {}

void CharLipSyncDriver::SetClips(CharClipSet* clips) {
  if (clips == mClips.Ptr()) return;
  mClips = clips;
  Sync();
}

void CharLipSyncDriver::SetLipSync(CharLipSync* lipsync) {
  if (lipsync == mLipSync.Ptr()) return;
  mLipSync = lipsync;
  // A caller sets the loop flag and offset after this call, since a new lip sync clears both.
  mLoop = false;
  mSongOffset = 0;
  Sync();
}

void CharLipSyncDriver::Sync() {
  mBlinkClip = mClips ? mClips->Find<CharClip>("Blink", false) : nullptr;
  // Destroys the old cursor, so a pointer taken from Playback() does not outlive a Sync.
  mPlayback.reset();
  if (mLipSync && mClips) {
    mPlayback = std::make_unique<CharLipSync::PlayBack>();
    mPlayback->Set(mLipSync, mClips);
    mPlayback->Reset();
  }
}

void CharLipSyncDriver::Enter() {
  RndPollable::Enter();
  mOverrideWeight = 0;
  if (mLipSync) Sync();
}

void CharLipSyncDriver::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  change.push_back(mBones.Ptr());
}

float CharLipSyncDriver::LoopTime(float time, int frames) {
  // Ending a millisecond short of the last frame keeps a wrapped time from PlayBack's past-the-end
  // case. With 31 frames the period is 0.999 s: 2.5 s wraps to 0.502, and −0.25 s, which fmod
  // leaves negative, is lifted to 0.749.
  const float p = float(frames - 1) / CharLipSync::kFramesPerSec - 0.001f;
  if (p == 0) return 0;
  float t = std::fmod(time, p);
  if (t < 0) t += p;
  return t;
}

void CharLipSyncDriver::AddClip(CharClip* clip, float weight) {
  const float s = clip->StartBeat(), e = clip->EndBeat();
  float frame = s;
  // The clip cycles over its own beats by the task clock, without the song offset: from beat 2 to
  // 6 at 2 beats a second, 3 s gives 2 + fmod(6, 4) = beat 4. An empty range stays at its start.
  if (e > s) frame = s + std::fmod(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * clip->BeatsPerSec(), e - s);
  mBones->ScaleAdd(clip, weight, frame, 0);
}

void CharLipSyncDriver::Poll() {
  // A lip sync of its own is needed even when a song owner supplies the mouth.
  if (!mClips || !mBones || !mLipSync) return;
  // A playback left from before a copy plays what it was made for: make it again.
  if (mPlayback && (mPlayback->LipSync() != mLipSync.Ptr() || mPlayback->ClipDir() != mClips.Ptr())) Sync();
  float w = EffectiveWeight();
  // Unless additive, the override takes its share from the visemes: a weight of 0.8 with an
  // override of 0.25 leaves them 0.6.
  if (mOverrideClip && !mApplyOverrideAdditively && mOverrideWeight > 0) w *= 1 - mOverrideWeight;
  const float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);

  if (mPlayback) {
    float time = now + mSongOffset;
    if (mLoop) time = LoopTime(time, mLipSync->Frames());
    mPlayback->Poll(time);
    for (const CharLipSync::PlayBack::Weight& slot : mPlayback->Weights()) {
      float v = slot.weight;
      if (v == 0) continue;
      // The blink keeps its stored weight, free of w. The null test stops a slot without a clip
      // from passing as the blink when there is no blink clip either.
      if (slot.clip != mBlinkClip.Ptr() || !slot.clip) v = mSongOwner ? 0 : v * w;
      if (!slot.clip || v == 0) continue;
      AddClip(slot.clip, v);
    }
    // Added at its plain weight, not scaled by w.
    if (mOverrideClip && mOverrideWeight > 0) AddClip(mOverrideClip, mOverrideWeight);
  }

  CharLipSyncDriver* owner = mSongOwner;
  if (owner && owner != this && owner->mPlayback && owner->mLipSync) {
    float time = now + owner->mSongOffset;
    // The owner's offset and length apply, but this driver's loop flag.
    if (mLoop) time = LoopTime(time, owner->mLipSync->Frames());
    owner->mPlayback->Poll(time);
    for (const CharLipSync::PlayBack::Weight& slot : owner->mPlayback->Weights()) {
      const float v = w * slot.weight;
      if (v == 0 || !slot.clip || slot.clip == owner->mBlinkClip.Ptr()) continue;
      // The owner's clips may belong to another set, so each is looked up by name in this
      // driver's; one it lacks adds nothing.
      if (CharClip* mine = mClips->Find<CharClip>(static_cast<Cvn::Object*>(slot.clip)->Name(), false)) AddClip(mine, v);
    }
  }

  if (CharFaceServo* servo = dynamic_cast<CharFaceServo*>(mBones.Ptr())) servo->ApplyProceduralWeights();
}

void CharLipSyncDriver::Save(BinStream& s) {
  s << kCharLipSyncDriverRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mBones << mClips << mLipSync << mTestClip << mTestWeight << mOverrideClip << mOverrideOptions
    << mApplyOverrideAdditively << mOverrideWeight;
}

void CharLipSyncDriver::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void CharLipSyncDriver::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  // The clip set comes before the clip names, which are looked up in it.
  s >> mBones >> mClips;
  if (rev == 0) {
    // Read only to keep the stream in step; mLipSync stays as it was.
    char path[256], other[256];
    s.ReadString(path, sizeof(path));
    s.ReadString(other, sizeof(other));
  } else {
    s >> mLipSync;
  }
  if (rev >= 2) {
    mTestClip = LipDriverReadClip(s, this, mClips);
    s >> mTestWeight;
  }
  if (rev >= 3) {
    mOverrideClip = LipDriverReadClip(s, this, mClips);
    if (rev == 3 || rev == 4) {
      int32_t dropped = 0;
      s >> dropped;
    }
    s >> mOverrideOptions;
  }
  if (rev >= 4) s >> mApplyOverrideAdditively;
  if (rev >= 6) s >> mOverrideWeight;
  // PostLoad pops this, so each PreLoad needs its PostLoad.
  PushRev(rev);
}

void CharLipSyncDriver::PostLoad(BinStream& s) {
  PopRev();
  Sync();
}

void CharLipSyncDriver::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharLipSyncDriver* d = dynamic_cast<const CharLipSyncDriver*>(from);
  if (!d) return;
  mBones = d->mBones.Ptr();
  mClips = d->mClips.Ptr();
  mLipSync = d->mLipSync.Ptr();
  mBlinkClip = d->mBlinkClip.Ptr();
  mSongOffset = d->mSongOffset;
  mLoop = d->mLoop;
  mSongOwner = d->mSongOwner.Ptr();
  mTestClip = d->mTestClip.Ptr();
  mTestWeight = d->mTestWeight;
  mOverrideWeight = d->mOverrideWeight;
  mOverrideClip = d->mOverrideClip.Ptr();
  mOverrideOptions = d->mOverrideOptions.Ptr();
  mApplyOverrideAdditively = d->mApplyOverrideAdditively;
}

// In the properties below, lipsync and clips go through their setters so that the playback is
// rebuilt; the others are plain writes that Poll picks up.
BEGIN_HANDLERS(CharLipSyncDriver)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLipSyncDriver)
  SYNC_PROP_SET(lipsync, static_cast<Cvn::Object*>(mLipSync.Ptr()), SetLipSync(PropSyncObj<CharLipSync>(_val)))
  SYNC_PROP_SET(clips, static_cast<Cvn::Object*>(mClips.Ptr()), SetClips(PropSyncObj<CharClipSet>(_val)))
  SYNC_PROP(song_owner, mSongOwner)
  SYNC_PROP(song_offset, mSongOffset)
  SYNC_PROP(loop, mLoop)
  SYNC_PROP(bones, mBones)
  SYNC_PROP(test_clip, mTestClip)
  SYNC_PROP(test_weight, mTestWeight)
  SYNC_PROP(override_clip, mOverrideClip)
  SYNC_PROP(override_weight, mOverrideWeight)
  SYNC_PROP(override_options, mOverrideOptions)
  SYNC_PROP(apply_override_additively, mApplyOverrideAdditively)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
