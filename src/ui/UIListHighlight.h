// UIListHighlight: a mesh of the list's look (a bar, a frame) drawn at the selected display slot,
// in the colour of the highlighted entry's state.
#pragma once

#include "render/Mesh.h"
#include "script/ObjPtr.h"
#include "ui/UIListWidget.h"

class UIListHighlight : public UIListWidget {
  OBJ_CLASS(UIListHighlight)

  UIListHighlight() : mMesh(this) {}

  void SetType(Symbol type) override;
  // Revision 0: the widget part and the mesh's name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
            UIComponent::State drawState, Box* box) override;

  RndMesh* Mesh() const { return mMesh; }
  void SetMesh(RndMesh* m) { mMesh = m; }

 private:
  ObjPtr<RndMesh> mMesh;
};

// Draws mesh at pos along the list through the widget's colours, then puts its world transform
// back.
void UIListDrawMeshAt(const UIListWidget& w, RndMesh* mesh, const UIListWidgetDrawState& ds, const Vector3& pos,
                      const Transform& world, UIComponent::State drawState, Box* box);
