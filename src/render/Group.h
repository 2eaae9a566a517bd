// RndGroup: an ordered set of objects of one directory that draw, animate and move together. A
// render directory reaches the members only through their group. On top of grouping: an
// environment selected while the members draw, a draw-only member drawn alone, a level-of-detail
// stand-in drawn instead when the group is small on screen, and drawing within a time budget
// that resumes next frame where it stopped.
#pragma once

#include <list>

#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/RoleList.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"


// The anim and draw lists are the members that are animatable and drawable, in member order
// (the draw list sorted after SortDraws). The group is never its own member, nor a member of a
// group or directory it holds: such a member is refused, with a notice, however it comes. The
// draw-only object, once Update has run, is in the draw list.
class RndGroup : public RndAnimatable, public RndDrawable, public RndTransformable {
  OBJ_CLASS_NAMED("Group")
  static Cvn::Object* NewObject() { return new RndGroup; }

  RndGroup();

  // Revision 14: the object, animatable, transform and drawable parts, the members, the
  // environment, the draw-only and level-of-detail objects, the screen size, sort in world.
  // Every older revision loads; up to 10 the members stay as they were.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The settings for every type; the members copied (full), merged (content only) or kept.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A member replaced takes its place; deleted, it leaves.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void DrawShowing() override;
  // False when the budget (milliseconds) ran out; the next call resumes where this one stopped.
  bool DrawShowingBudget(float budget) override;
  // The draw list, then the level-of-detail object.
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  // The nearest hit.
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void CollideList(const Segment& seg, std::list<Collision>& hits) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // Nothing while hidden.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override;
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override;

  // Null, the group, a member already, or an object that holds the group: nothing. Before a
  // member: in front of it (at the end when before is none of them), the lists rebuilt.
  void AddObject(Cvn::Object* o, Cvn::Object* before = nullptr);
  // Every entry of o; the draw-only reference with it (except while it is being replaced).
  void RemoveObject(Cvn::Object* o);
  void ClearObjects();
  // AddObject of every member of other, in order.
  void Merge(const RndGroup* other);
  // The lists from the members; a draw-only object that is no drawable member is cleared.
  void Update();
  // The drawables to the end of the members, in draw order; the others keep their order.
  void SortDraws();
  // The object part the oldest files kept in the drawable part: an environment becomes the
  // group's when it has none, a camera is ignored, anything else moves to the end.
  void TakeOldChild(Cvn::Object* o);

  const ObjPtrList<Cvn::Object>& Objects() const { return mObjects; }
  const RoleList<RndDrawable>& Draws() const { return mDraws; }
  const RoleList<RndAnimatable>& Anims() const { return mAnims; }
  RndEnviron* GetEnv() const { return mEnv; }
  void SetEnv(RndEnviron* env);
  RndDrawable* DrawOnly() const { return mDrawOnly; }
  void SetDrawOnly(RndDrawable* d) { mDrawOnly = d; }
  RndDrawable* Lod() const { return mLod; }
  void SetLod(RndDrawable* d, float screenSize) {
    mLod = d;
    mLodScreenSize = screenSize;
  }
  float LodScreenSize() const { return mLodScreenSize; }
  bool SortInWorld() const { return mSortInWorld; }
  // The drawable budgeted drawing resumes with.
  int DrawCursor() const { return mDrawCursor; }

 private:
  // Whether o as a member would put the group inside itself.
  bool WouldHoldSelf(Cvn::Object* o);
  // Members that are none, the group itself, or hold the group leave, with a notice.
  void DropSelfHolding();
  DataNode OnGetDraws(DataArray* msg);

  ObjPtrList<Cvn::Object> mObjects;
  ObjPtr<RndEnviron> mEnv;
  ObjPtr<RndDrawable> mDrawOnly;
  ObjPtr<RndDrawable> mLod;
  float mLodScreenSize;  // 0 turns the level of detail off
  RoleList<RndAnimatable> mAnims;
  RoleList<RndDrawable> mDraws;
  // Saved, copied and a property; nothing here reads it.
  bool mSortInWorld;
  int mDrawCursor;
};
