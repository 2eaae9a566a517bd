// CharLipSyncDriver: moves a singer's mouth. It plays a lip sync against a clip set holding one
// face clip per viseme and adds each viseme clip, at its weight of the moment, into the face's
// bone buffer every frame; with a blink clip, an expression that can take over from the lip sync,
// and optionally the lip sync of another driver (the song owner) in place of its own.
#pragma once

#include <memory>

#include "character/CharBones.h"
#include "character/CharClip.h"
#include "character/CharLipSync.h"
#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class CharClipSet;

class CharLipSyncDriver : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharLipSyncDriver)

  CharLipSyncDriver();
  ~CharLipSyncDriver() override;

  // Revision 6: the object and weightable parts, the bones, clips, lip sync, test clip and
  // weight, override clip and options, the additive flag and the override weight. Older
  // revisions load; the song owner, offset and loop are not stored.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override {}
  // Clears the override weight and rewinds the lip sync.
  void Enter() override;
  void Poll() override;
  // Writes the bones.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }

  void SetClips(CharClipSet* clips);
  // A new lip sync plays from its start, unlooped and without offset.
  void SetLipSync(CharLipSync* lipsync);
  // The blink clip found again; a new playback when there are both a lip sync and clips.
  void Sync();

  CharLipSync* LipSync() const { return mLipSync; }
  CharClipSet* Clips() const { return mClips; }
  CharClip* BlinkClip() const { return mBlinkClip; }
  CharLipSync::PlayBack* Playback() const { return mPlayback.get(); }
  CharBonesObject* Bones() const { return mBones; }
  void SetBones(CharBonesObject* b) { mBones = b; }
  void SetSongOwner(CharLipSyncDriver* d) { mSongOwner = d; }
  float SongOffset() const { return mSongOffset; }
  void SetSongOffset(float s) { mSongOffset = s; }
  bool Loop() const { return mLoop; }
  void SetLoop(bool on) { mLoop = on; }
  void SetOverride(CharClip* clip, float weight) { mOverrideClip = clip, mOverrideWeight = weight; }
  float OverrideWeight() const { return mOverrideWeight; }
  void SetApplyOverrideAdditively(bool on) { mApplyOverrideAdditively = on; }

 private:
  // The clip added at the song time's frame of it.
  void AddClip(CharClip* clip, float weight);
  // The time wrapped around the lip sync's length.
  static float LoopTime(float time, int frames);

  ObjPtr<CharLipSync> mLipSync;
  ObjPtr<CharClipSet> mClips;
  ObjPtr<CharClip> mBlinkClip;
  ObjPtr<CharLipSyncDriver> mSongOwner;
  float mSongOffset;
  bool mLoop;
  std::unique_ptr<CharLipSync::PlayBack> mPlayback;
  ObjPtr<CharBonesObject> mBones;
  ObjPtr<CharClip> mTestClip;
  float mTestWeight;
  ObjPtr<CharClip> mOverrideClip;
  float mOverrideWeight;
  ObjPtr<CharClipSet> mOverrideOptions;
  bool mApplyOverrideAdditively;
};
