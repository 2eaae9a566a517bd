// The slot widgets: one element per display slot, each filled by the list's provider and drawn at
// its slot. UIListLabel clones a template label per entry; UIListMesh draws one template mesh at
// every slot with the material the provider picks; UIListCustom clones any drawable transformable
// object; UIListSubList clones a template list and hands it the provider the entry gives.
#pragma once

#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/ObjPtr.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListWidget.h"
#include "util/String.h"

// What a custom template may implement to take the list's alpha and colour and to be measured.
class UIListCustomTemplate {
 public:
  virtual ~UIListCustomTemplate() {}
  virtual void SetAlphaColor(float alpha, UIColor* color) = 0;
  virtual void GrowBoundingBox(Box& box) const = 0;
};

class UIListLabel : public UIListSlot {
  OBJ_CLASS(UIListLabel)

  UIListLabel() : mLabel(this) {}
  ~UIListLabel() override { ClearElements(); }

  void SetType(Symbol type) override;
  // Revision 0: the slot part, the label's name and the default text.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  UIListSlotElement* CreateElement(UIList* list) override;
  RndTransformable* RootTrans() override;

  UILabel* Label() const { return mLabel; }
  const String& DefaultText() const { return mDefaultText; }

 private:
  ObjPtr<UILabel> mLabel;
  String mDefaultText;
};

class UIListMesh : public UIListSlot {
  OBJ_CLASS(UIListMesh)

  UIListMesh() : mMesh(this), mDefaultMat(this) {}
  ~UIListMesh() override { ClearElements(); }

  void SetType(Symbol type) override;
  // Revision 0: the slot part, the mesh's and the default material's names.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Every element draws the one mesh; it is put back where it was afterwards.
  void Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
            UIComponent::State drawState, Box* box) override;
  UIListSlotElement* CreateElement(UIList* list) override;
  RndTransformable* RootTrans() override { return mMesh.Ptr(); }

  RndMesh* Mesh() const { return mMesh; }
  RndMat* DefaultMat() const { return mDefaultMat; }
  void SetMesh(RndMesh* m) { mMesh = m; }
  void SetDefaultMat(RndMat* m) { mDefaultMat = m; }

 private:
  ObjPtr<RndMesh> mMesh;
  ObjPtr<RndMat> mDefaultMat;
};

class UIListCustom : public UIListSlot {
  OBJ_CLASS(UIListCustom)

  UIListCustom() : mObject(this) {}
  ~UIListCustom() override { ClearElements(); }

  void SetType(Symbol type) override;
  // Revision 0: the slot part, the template's name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  UIListSlotElement* CreateElement(UIList* list) override;
  RndTransformable* RootTrans() override { return dynamic_cast<RndTransformable*>(mObject.Ptr()); }

  // Only an object both drawable and transformable is kept; any other is stored as none.
  void SetObject(Cvn::Object* obj);
  Cvn::Object* Object() const { return mObject; }

 private:
  ObjPtr<Cvn::Object> mObject;
};

class UIListSubList : public UIListSlot {
  OBJ_CLASS(UIListSubList)

  UIListSubList() : mList(this) {}
  ~UIListSubList() override { ClearElements(); }

  void SetType(Symbol type) override;
  // Revision 0: the slot part, the template list's name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  UIListSlotElement* CreateElement(UIList* list) override;
  RndTransformable* RootTrans() override;
  // The nested list at a display slot.
  UIList* SubList(int display) override;

  UIList* List() const { return mList; }

 private:
  ObjPtr<UIList> mList;
};
