// UIListArrow: a mesh of the list's look drawn at the first or last display slot, or beside the
// highlight, optionally only while the list can scroll that way; it can play an animation when
// the list scrolls towards it.
#pragma once

#include "render/Anim.h"
#include "render/Mesh.h"
#include "script/ObjPtr.h"
#include "ui/UIListWidget.h"

class UIListArrow : public UIListWidget {
  OBJ_CLASS(UIListArrow)

  enum Position { kBack = 0, kForward = 1 };

  UIListArrow();

  void SetType(Symbol type) override;
  // Revision 1: the widget part, the mesh, position, both flags and the scroll animation.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
            UIComponent::State drawState, Box* box) override;
  void StartScroll(int dir, bool display) override;

  RndMesh* Mesh() const { return mMesh; }
  void SetMesh(RndMesh* m) { mMesh = m; }
  void SetScrollAnim(RndAnimatable* a) { mScrollAnim = a; }
  void SetPosition(int p) { mPosition = p; }
  void SetShowOnlyScroll(bool b) { mShowOnlyScroll = b; }
  void SetOnHighlight(bool b) { mOnHighlight = b; }

 private:
  ObjPtr<RndMesh> mMesh;
  ObjPtr<RndAnimatable> mScrollAnim;
  int mPosition;
  bool mShowOnlyScroll;
  bool mOnHighlight;
};
