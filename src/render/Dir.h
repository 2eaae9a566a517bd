// RndDir: the render directory, the root of every scene file: a directory of objects that is
// itself drawn, animated, moved, polled and a message source. It keeps three lists of the
// top-level drawables, animatables and pollables of its tree, rebuilt by SyncObjects, walks them
// each frame, and selects its own lighting environment while its drawables draw. Track, panel,
// world and character directories derive from it.
#pragma once

#include <list>

#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/RoleList.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Msg.h"

class RndEnviron;

// Top-level means no other object of the tree reports it as a child (a group's members, a
// character's pollables, what an animation drives): each is reached once, through its parent.
// The lists are rebuilt by SyncObjects (or SyncDrawables) only; a deleted object leaves them
// through RemovingObject. An inlined subdirectory keeps them empty: the directory holding it
// lists its objects. A proxy (a directory named in another) draws, polls and animates its own.
class RndDir : public ObjectDir,
               public RndDrawable,
               public RndAnimatable,
               public RndTransformable,
               public RndPollable,
               public MsgSource {
  OBJ_CLASS_NAMED("RndDir")
  static Cvn::Object* NewObject() { return new RndDir; }

  RndDir();
  ~RndDir() override;

  void SetType(Symbol type) override;
  // Revision 10: the directory part, then the animatable, drawable and transform parts, the
  // environment and the test event. Every older revision loads (PreLoad reads the revision and
  // the directory's first half, PostLoad the rest).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override { ObjectDir::Load(s); }
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The message source drops from; the transform's parent follows it.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // To the sinks, then to each subdirectory.
  void Export(DataArray* msg, bool toType) override;
  void SetSubDir() override;
  void SyncObjects() override;
  void RemovingObject(Cvn::Object* obj) override;
  // The proxies of directory revisions 12 and 13: each file loaded at once and placed here.
  void OldLoadProxies(BinStream& s, int rev) override;

  // The total world sphere, carried back into local space.
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  // The draw list in order, with the directory's environment selected meanwhile.
  void DrawShowing() override;
  // Only a directory that is its own (not a proxy) hands its lists to whoever asks.
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  // The nearest hit; a proxy answers itself at its first hit.
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void CollideList(const Segment& seg, std::list<Collision>& hits) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // Nothing while hidden, not even the frame.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override;
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override;

  // Nothing while hidden; the custom polls after the poll list.
  void Poll() override;
  // Whether hidden or not.
  void Enter() override;
  void Exit() override;
  void ListPollChildren(std::list<RndPollable*>& children) const override;

  // Rebuilds only the draw list, sorted in draw order.
  void SyncDrawables();
  // Polled after the poll list, each once; neither entered nor exited.
  void AddCustomPoll(RndPollable* p);

  const RoleList<RndDrawable>& Draws() const { return mDraws; }
  const RoleList<RndAnimatable>& Anims() const { return mAnims; }
  const RoleList<RndPollable>& Polls() const { return mPolls; }
  const ObjPtrList<RndPollable>& CustomPolls() const { return mCustomPolls; }
  RndEnviron* GetEnv() const { return mEnv; }
  void SetEnv(RndEnviron* env);
  Symbol TestEvent() const { return mTestEvent; }

  // The events a directory tree reports; its first element the empty symbol.
  static constexpr int kMaxSupportedEvents = 1024;

 protected:
  // The lists themselves, for directory classes that reorder them after SyncObjects.
  RoleList<RndDrawable>& DrawList() { return mDraws; }
  RoleList<RndPollable>& PollList() { return mPolls; }

 private:
  DataNode OnShowObjects(DataArray* msg);
  DataNode OnSupportedEvents(DataArray* msg);
  bool SyncPolls(DataNode& val, DataArray* path, int i, PropOp op);

  RoleList<RndDrawable> mDraws;
  RoleList<RndAnimatable> mAnims;
  RoleList<RndPollable> mPolls;
  ObjPtrList<RndPollable> mCustomPolls;
  ObjPtr<RndEnviron> mEnv;
  // Kept for tools; nothing here sends it.
  Symbol mTestEvent;
};
