// CharDriver: plays a character's clips from its clip set onto its bones; a character finds its
// main one by the name "main.drv". Until clip playback is built this is the least of one: it
// keeps its bones, clip set and options with their stored form, and holds the last clip asked
// for (a new request takes over at once), which its poll does not yet advance.
#pragma once

#include <memory>

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "script/DataArray.h"
#include "script/ObjPtr.h"

class CharClip;
class CharClipDriver;
class ObjectDir;

class CharDriver : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharDriver)

  // A beat that asks for none: the clip starts at its hand-over.
  static constexpr float kNoBeat = 1e30f;

  CharDriver();
  ~CharDriver() override;

  void Highlight() override {}
  // Revision 7: the object and weightable parts, the bones, the clip set's file (empty) and
  // name, realign, the apply mode and the test clip. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The bones, clip set, realign, apply mode and test clip, for every copy type.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The bones are what it writes.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  void Enter() override;
  void Exit() override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // Null, with nothing played, for a null clip.
  CharClipDriver* Play(CharClip* clip, int flags, float beat, float delay);
  // The clip the node names in the clip set (an object node as it is).
  CharClipDriver* Play(const DataNode& node, int flags, float beat, float delay);
  // With warn a miss is reported.
  CharClip* FindClip(const DataNode& node, bool warn);
  CharClipDriver* First() const { return mFirst.get(); }
  CharClip* FirstClip() const;
  // Whatever was playing stops.
  void Clear();

  Cvn::Object* GetBones() const { return mBones; }
  void SetBones(Cvn::Object* bones);
  ObjectDir* GetClips() const { return mClips; }
  void SetClips(ObjectDir* clips);
  const DataNode& LastNode() const { return mLastNode; }
  bool Realign() const { return mRealign; }
  int Apply() const { return mApply; }
  CharClip* TestClip() const { return mTestClip; }

 private:
  ObjPtr<Cvn::Object> mBones;
  ObjPtr<ObjectDir> mClips;
  std::unique_ptr<CharClipDriver> mFirst;
  ObjPtr<CharClip> mTestClip;
  DataNode mLastNode;
  bool mRealign;
  int mApply;
};
