// CharDriver: plays a character's clips from its clip set onto a bone buffer: a chain of clip
// drivers, newest first, polled once a frame and written into the buffer by its apply mode. A
// character finds its main one by the name "main.drv".
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "script/DataArray.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class CharBonesAlloc;
class CharBonesObject;
class CharClip;
class CharClipDriver;
class CharClipSet;
class ObjectDir;

class CharDriver : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharDriver)

  enum ApplyMode { kApplyBlend = 0, kApplyAdd = 1, kApplyRotateTo = 2, kApplyBlendWeights = 3 };

  // A beat that asks for none: the clip starts at its hand-over.
  static constexpr float kNoBeat = 1e30f;
  // The clip set path being loaded; a "change_clips" handler may redirect it.
  static FilePath sClipsPath;

  CharDriver();
  ~CharDriver() override;

  void Highlight() override {}
  // Revision 7: the object and weightable parts, the bones, the clip set's file (or, without
  // one, its name), realign, the apply mode and the test clip. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The bones, clip set, realign, beat scale, apply mode and test clip, for every copy type.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The bones are what it writes.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  void Poll() override;
  void Enter() override;
  void Exit() override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // Null, with nothing played and one notice, for a null clip.
  CharClipDriver* Play(CharClip* clip, int flags, float beat, float delay);
  // The clip the node names in the clip set (an object node as it is).
  CharClipDriver* Play(const DataNode& node, int flags, float beat, float delay);
  CharClipDriver* PlayGroup(const char* group, int flags, float beat, float delay);
  // With warn a miss is reported.
  CharClip* FindClip(const DataNode& node, bool warn);
  // The newest link playing the clip.
  CharClipDriver* FindClip(CharClip* clip) const;
  CharClipDriver* First() const { return mFirst; }
  CharClip* FirstClip() const;
  // The newest link that has begun.
  CharClipDriver* FirstPlaying() const;
  CharClip* FirstPlayingClip() const;
  CharClipDriver* Last() const;
  // The link above d (the oldest for null).
  CharClipDriver* Before(CharClipDriver* d) const;
  CharClipDriver* MostPlaying() const;
  // The chain weights of the links whose clips' selection flags share a bit with the mask.
  float EvaluateFlags(int mask) const;
  bool Starved() const;
  void ExitUnplaying();
  // Whatever was playing stops, without events.
  void Clear();
  void Offset(float low, float high);
  void SetStarved(Symbol msg) { mStarved = msg; }
  // Beat-time clips keep their speed: their time scales follow the old scale over the new.
  void SetBeatScale(float scale, bool);
  void Transfer(const CharDriver& src);

  CharBonesObject* GetBones() const { return mBones; }
  void SetBones(CharBonesObject* bones);
  CharClipSet* GetClips() const { return mClips; }
  void SetClips(CharClipSet* clips);
  void SetApply(ApplyMode mode);
  void SyncBones();
  // Synchronously, or with async a pending load the driver takes when it has finished.
  void LoadClips(const char* path, bool async);
  const DataNode& LastNode() const { return mLastNode; }
  bool Realign() const { return mRealign; }
  void SetRealign(bool on) { mRealign = on; }
  int Apply() const { return mApply; }
  float BeatScale() const { return mBeatScale; }
  CharClip* TestClip() const { return mTestClip; }
  CharBonesAlloc* InternalBones() const { return mInternalBones; }

 private:
  // The set loaded from sClipsPath; with async a pending loader is kept.
  void LoadClipsPath(bool async);
  void TakeLoadedClips();
  void DoRealign(float beat);
  DataNode OnPlay(DataArray* msg);
  DataNode OnPlayGroup(DataArray* msg);
  DataNode OnPlayGroupFlags(DataArray* msg);
  DataNode OnOffset(DataArray* msg);
  DataNode OnTransfer(DataArray* msg);
  DataNode OnLoadClips(DataArray* msg);

  ObjPtr<CharBonesObject> mBones;
  // The set played from; a set loaded from a file is also held by the file pointer.
  ObjPtr<CharClipSet> mClips;
  ObjDirPtr<CharClipSet> mClipsFile;
  CharClipDriver* mFirst;
  ObjPtr<CharClip> mTestClip;
  Symbol mStarved;
  DataNode mLastNode;
  float mLastBeat;
  bool mRealign;
  float mBeatScale;
  int mApply;
  CharBonesAlloc* mInternalBones;
  int mLoadRev;
};
