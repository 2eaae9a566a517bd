// RndTransArray: lays a list of transformables out around itself in a pattern whose parameters
// are animated over frames: a grid of rows and columns, a ring, or places sampled along a
// transform animation. All three layouts always exist and are saved; the object's type picks
// the one in use ("grid", "ring" or "trans_anim"). Scene files name it "TransArray".
#pragma once

#include "math/Key.h"
#include "math/Mtx.h"
#include "render/Anim.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndTransAnim;

class TransLayout {
 public:
  virtual ~TransLayout() {}
  // Evaluates the parameters at the frame, then writes each target's local transform: its
  // place in the pattern followed by xfm, the array's world transform.
  void Update(float frame, const Transform& xfm, ObjPtrList<RndTransformable>& targets);
  virtual void SetFrame(float frame) = 0;
  virtual float EndFrame() = 0;
  // The place of target index among count.
  virtual void MakeTransform(int index, int count, Transform& out) = 0;
};

// Columns along x and rows along y, centred on the array; targets past rows × cols go on in
// further rows. No rows or no columns put every target at the origin.
class GridLayout : public TransLayout {
 public:
  GridLayout();
  void SetFrame(float frame) override;
  float EndFrame() override;
  void MakeTransform(int index, int count, Transform& out) override;

  int mRows;
  int mCols;
  float mRowSpacing;
  float mColSpacing;
  Keys<float, float> mRowKeys;
  Keys<float, float> mColKeys;
  Keys<float, float> mRowSpacingKeys;
  Keys<float, float> mColSpacingKeys;
};

// Target 0 on +y, the others round towards +x; with rotate each faces outwards.
class RingLayout : public TransLayout {
 public:
  RingLayout();
  void SetFrame(float frame) override;
  float EndFrame() override;
  void MakeTransform(int index, int count, Transform& out) override;

  float mRadius;
  bool mRotate;
  bool mInvertOrder;
  Keys<float, float> mRadiusKeys;
};

// The targets at even steps from start towards end (never reaching it), moved by offset, of a
// transform animation's keys.
class TnmLayout : public TransLayout {
 public:
  explicit TnmLayout(Cvn::Object* owner);
  void SetFrame(float frame) override;
  float EndFrame() override;
  void MakeTransform(int index, int count, Transform& out) override;

  ObjPtr<RndTransAnim> mTransAnim;
  float mStart;
  float mEnd;
  float mOffset;
  Keys<float, float> mOffsetKeys;
};

class RndTransArray : public RndAnimatable, public RndTransformable {
  OBJ_CLASS_NAMED("TransArray")
  static Cvn::Object* NewObject() { return new RndTransArray; }

  RndTransArray();

  // Revision 0: the object, animatable and transformable parts, the targets, then every
  // layout's parameters and keys. Loading does not lay the targets out.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The animatable and transformable parts, the targets and every layout's settings; the layout
  // in use follows the type, which is not copied.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndTransformable::Highlight(); }
  void Print() override { RndTransformable::Print(); }
  // The type's first symbol picks the layout in use.
  void SetTypeDef(DataArray* def) override;

  // Lays the targets out at the frame (blend is not used).
  void SetFrame(float frame, float blend) override;
  // The layout's last key frame; 0 without a layout.
  float EndFrame() override;
  void UpdateLayout();

  ObjPtrList<RndTransformable>& Targets() { return mTargets; }
  TransLayout* Layout() const { return mLayout; }
  GridLayout& Grid() { return mGrid; }
  RingLayout& Ring() { return mRing; }
  TnmLayout& Tnm() { return mTnm; }

 private:
  ObjPtrList<RndTransformable> mTargets;
  TransLayout* mLayout;
  GridLayout mGrid;
  RingLayout mRing;
  TnmLayout mTnm;
};
