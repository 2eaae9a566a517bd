// BandHighlight: a menu panel's focus highlight. It follows its panel directory's
// "component_focus" messages, takes the focused component as its transform parent and glides
// from where it was to that component's origin in the type's "anim_duration"; a part of its look
// (the type's "text_edge") slides to the width of a focused label's text; the look's
// "helptext.lbl" shows only while the highlight is active, which is while its panel has the
// current screen's focus.
#pragma once

#include "math/Vec.h"
#include "ui/UIComponent.h"

class BandLabel;
class RndTransformable;

class BandHighlight : public UIComponent {
  OBJ_CLASS(BandHighlight)

  BandHighlight();
  ~BandHighlight() override;

  static void Init();

  // Revision 0: the component's data.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  // Registers focus tracking (placed on the focused component at once), then the component's.
  void Enter() override;
  void Exit() override;
  void Poll() override;
  // Binds the look: the slide's duration, the help label and the text edge.
  void Update() override;

  // Null (or the highlight itself) keeps it where it is; immediate jumps there.
  void SetTarget(UIComponent* target, bool immediate);
  void UpdateTargetEdge(RndTransformable* target);
  // The look placed at the highlight's world transform.
  void SyncDir();
  void OnRegisterFocus();
  void OnUnregisterFocus();
  // A "component_focus" message: glides to its new focus; answered as unhandled.
  DataNode OnMsg(DataArray* msg);

  float AnimDuration() const { return mAnimDuration; }
  BandLabel* HelpLabel() const { return mHelpLabel; }
  RndTransformable* TextEdge() const { return mTextEdge; }
  const Vector3& TargetPosition() const { return mTargetPos; }
  const Vector3& EdgeTarget() const { return mEdgeTarget; }
  int RegisterCount() const { return mRegisterCount; }

 private:
  Vector3 mStartPos;
  Vector3 mTargetPos;
  float mStartTime;
  float mAnimDuration;
  BandLabel* mHelpLabel;
  Vector3 mEdgeStart;
  Vector3 mEdgeTarget;
  RndTransformable* mTextEdge;
  int mRegisterCount;
};
