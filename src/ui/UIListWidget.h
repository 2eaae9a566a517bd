// UIListWidget: one part of a list's look (a label per entry, a highlight bar, an arrow), held as
// a template in the list directory and cloned by every list. The directory lays the list out once
// a draw (UIListWidgetDrawState) and every clone draws from that. UIListSlot is the base of the
// widgets that keep one element per display slot and let the provider fill and colour each.
#pragma once

#include <vector>

#include "math/Geo.h"
#include "math/Mtx.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "ui/UIColor.h"
#include "ui/UIComponent.h"
#include "ui/UIListProvider.h"
#include "util/String.h"

class RndMesh;
class RndTransformable;
class UIList;
class UIListState;

// One drawn list position. Not shown: no data, skipped by every widget.
struct UIListElementDrawState {
  bool mShown = false;
  // From the list's origin in its own space: x for horizontal lists, z for vertical ones.
  Vector3 mPos;
  float mAlpha = 1.0f;
  UIListWidgetState mElementState = kUIListWidgetActive;
  UIComponent::State mComponentState = UIComponent::kNormal;
  // -1 for the entry coming in at the front during a backward step.
  int mDisplay = 0;
  int mShowing = 0;
  int mData = 0;
};

struct UIListWidgetDrawState {
  Vector3 mFirstPos;
  Vector3 mLastPos;
  Vector3 mHighlightPos;
  int mHighlightDisplay = 0;
  UIListWidgetState mHighlightElementState = kUIListWidgetActive;
  std::vector<UIListElementDrawState> mElements;
};

class UIListWidget : public virtual Cvn::Object {
  OBJ_CLASS(UIListWidget)

  UIListWidget();
  ~UIListWidget() override {}

  void SetType(Symbol type) override;
  // Revision 1: the object part, draw order, default colour, draw type and the colour table.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  virtual UIList* SubList(int display) { return nullptr; }
  // Makes this clone look like the template.
  virtual void ResourceCopy(const UIListWidget* from);
  virtual void CreateElements(UIList* list, int n) {}
  // With box, only grows it.
  virtual void Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
                    UIComponent::State drawState, Box* box) {}
  virtual void Fill(const UIListProvider& provider, int display, int showing, int data) {}
  virtual void StartScroll(int dir, bool display) {}
  virtual void CompleteScroll(const UIListState& state, int dir) {}
  virtual void Poll() {}

  float DrawOrder() const { return mDrawOrder; }
  void SetDrawOrder(float o) { mDrawOrder = o; }
  int WidgetDrawType() const { return mWidgetDrawType; }
  UIList* ParentList() const { return mParentList; }
  void SetParentList(UIList* list) { mParentList = list; }
  // The table's entry, else the default colour; null when neither is set.
  UIColor* DisplayColor(UIListWidgetState ws, UIComponent::State cs) const;
  void SetColor(UIListWidgetState ws, UIComponent::State cs, UIColor* c);
  // The template's world transform xfm moved along the list by pos, then into the list's space.
  static void CalcXfm(const Transform& world, const Vector3& pos, Transform& xfm);
  // The mesh at xfm in the colour of the state, or (with box) only its extent.
  void DrawMesh(RndMesh* mesh, UIListWidgetState ws, UIComponent::State cs, const Transform& xfm, Box* box) const;

 protected:
  // The widget states that are valid table rows.
  static bool ValidState(UIListWidgetState ws, UIComponent::State cs);

 private:
  float mDrawOrder;
  ObjPtr<UIColor> mDefaultColor;
  std::vector<ObjPtr<UIColor>> mColors;
  int mWidgetDrawType;
  UIList* mParentList;
};

// One entry of a slot widget.
class UIListSlotElement {
 public:
  virtual ~UIListSlotElement() {}
  virtual void Fill(const UIListProvider& provider, int showing, int data) = 0;
  virtual void Draw(const Transform& world, float alpha, UIColor* color, Box* box) = 0;
  virtual void Poll() {}
};

class UIListSlot : public UIListWidget {
  OBJ_CLASS(UIListSlot)

  enum SlotDrawType { kSlotDrawAll = 0, kSlotDrawHighlight = 1, kSlotDrawNoHighlight = 2 };

  UIListSlot();
  ~UIListSlot() override;

  void SetType(Symbol type) override;
  // Revision 0: the widget part, then the slot draw type.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  void ResourceCopy(const UIListWidget* from) override;
  void CreateElements(UIList* list, int n) override;
  void Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
            UIComponent::State drawState, Box* box) override;
  void Fill(const UIListProvider& provider, int display, int showing, int data) override;
  void StartScroll(int dir, bool display) override;
  void CompleteScroll(const UIListState& state, int dir) override;
  void Poll() override;

  virtual UIListSlotElement* CreateElement(UIList* list) { return nullptr; }
  // The template object that places an element; none keeps the slot empty.
  virtual RndTransformable* RootTrans() { return nullptr; }

  // Which widget of the look asks: the name of the template it was cloned from.
  bool Matches(const char* name) const;
  const char* MatchName() const { return mMatchName.c_str(); }
  void ClearElements();
  const std::vector<UIListSlotElement*>& Elements() const { return mElements; }
  UIListSlotElement* Spare() const { return mSpare; }

 private:
  std::vector<UIListSlotElement*> mElements;
  int mSlotDrawType;
  UIListSlotElement* mSpare;
  String mMatchName;
};
