// RndAnimFilter: an animatable that drives another through a frame mapping: scaled and offset,
// or fitted to a period, snapped to a grid, jittered at random, then clamped, looped or
// ping-ponged within a range. Its own start and end frames are the mapping's inverse, so tasks
// play it like any animatable. Scene files name it "AnimFilter".
#pragma once

#include "render/Anim.h"
#include "script/ObjPtr.h"

class ObjectDir;

class RndAnimFilter : public RndAnimatable {
  OBJ_CLASS_NAMED("AnimFilter")
  static Cvn::Object* NewObject() { return new RndAnimFilter; }

  // Range handling.
  enum Type : int {
    kRange = 0,     // clamped into [min(start, end), max(start, end)]
    kLoop = 1,      // wrapped into it
    kShuttle = 2,   // wrapped, every other pass mirrored (ping-pong)
  };

  RndAnimFilter();

  // Revision 2: the object and animatable parts, the driven animatable, scale, offset, start,
  // end, type, period, snap and jitter. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Everything but the frame the jitter was drawn at; with type 2 only the object and animatable
  // parts.
  void Copy(const Cvn::Object* from, CopyType type) override;

  bool Loop() override { return mType > 0; }
  // Drives the animatable at the mapped frame with the blend as given. A filter reached again
  // from inside its own SetFrame does nothing.
  void SetFrame(float frame, float blend) override;
  float StartFrame() override;
  float EndFrame() override;
  Cvn::Object* AnimTarget() override { return mAnim.Ptr(); }
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override;

  // Takes the animatable's rate and its start and end frames. An animatable that plays this
  // filter itself would drive it without end: it is refused, with a notice.
  void SetAnim(RndAnimatable* anim);
  RndAnimatable* Anim() const { return mAnim; }
  // Driven frames per frame of the filter: negative when the range runs backwards.
  float Scale();
  // offset, plus (start − end) when the range runs backwards.
  float FrameOffset();

  // The animatables of dir and its subdirectories that do not play this filter, then a null.
  DataNode OnSafeAnims(DataArray* msg);

  float mPeriod;
  float mStart;
  float mEnd;
  float mScale;
  float mOffset;
  float mSnap;
  float mJitter;
  int mType;

 private:
  // An animatable that would play the filter (it, or one of its animation children, is it).
  bool Plays(const RndAnimatable* anim) const;
  // Plays, with the notice of the refusal.
  bool Refuses(const RndAnimatable* anim) const;

  ObjPtr<RndAnimatable> mAnim;
  float mJitterFrame;
  bool mInSetFrame;
  bool mToldNoRange;
};
