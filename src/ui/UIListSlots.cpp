// The slot widgets and their elements: how each is made, filled, drawn and measured.
#include "ui/UIListSlots.h"

#include "render/UtlMesh.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "util/BinStream.h"

namespace {
// Makes the per-row elements behind a list's label, mesh, custom and nested list widgets. Each
// widget's CreateElement builds an element from its template, Fill lets the provider set that
// element's content for a data index, and Draw places it at the row's transform and then either
// measures or draws it. Labels, custom objects and nested lists are cloned per row and owned by
// their element, while mesh rows share the widget's one mesh and differ only in material.
const int32_t kUIListSlotKindRev = 0;

// Adding both corners of the other box is enough to enclose it, as the boxes are axis aligned.
void UIListSlotsGrow(Box& box, const Box& other) {
  box.GrowToContain(other.min, false);
  box.GrowToContain(other.max, false);
}

// Moves the object, when it is a transformable, to the slot's world transform.
void UIListSlotsPlace(Cvn::Object* obj, const Transform& world) {
  if (RndTransformable* t = dynamic_cast<RndTransformable*>(obj)) t->SetWorldXfm(world);
}

// A new object of the template's class made to look like it: a component takes its resources
// and members, any other object copies it.
Cvn::Object* UIListSlotsClone(Cvn::Object* tmpl) {
  // The caller owns the result. Null comes back for a missing template or a class that cannot be
  // created, and the callers then make no element.
  if (!tmpl) return nullptr;
  Cvn::Object* obj = Cvn::Object::NewObject(tmpl->ClassName());
  if (!obj) return nullptr;
  UIComponent* c = dynamic_cast<UIComponent*>(obj);
  const UIComponent* from = dynamic_cast<const UIComponent*>(tmpl);
  if (c && from) {
    c->ResourceCopy(from);
  } else {
    obj->Copy(tmpl, Cvn::Object::kCopyFull);
  }
  return obj;
}

// Owns its cloned label, so text, colour and alpha set for one row do not reach another.
class UIListLabelElement : public UIListSlotElement {
 public:
  UIListLabelElement(UIListLabel* widget, UILabel* label) : mWidget(widget), mLabel(label) {}
  ~UIListLabelElement() override { delete mLabel; }
  void Fill(const UIListProvider& provider, int showing, int data) override {
    provider.Text(showing, data, mWidget, mLabel);
  }
  void Draw(const Transform& world, float alpha, UIColor* color, Box* box) override {
    UIListSlotsPlace(mLabel, world);
    if (box) return;
    // The row's colour and fade, which the label takes at its draw.
    mLabel->SetColorOverride(color);
    mLabel->SetAlpha(alpha);
    mLabel->DrawShowing();
  }
  UILabel* Label() const { return mLabel; }

 private:
  UIListLabel* mWidget;
  UILabel* mLabel;
};

// Holds only the row's material; the mesh belongs to no row, so Draw has to set both transform and
// material each time.
class UIListMeshElement : public UIListSlotElement {
 public:
  explicit UIListMeshElement(UIListMesh* widget) : mWidget(widget), mMat(nullptr) {}
  void Fill(const UIListProvider& provider, int showing, int data) override {
    mMat = provider.Mat(showing, data, mWidget);
  }
  void Draw(const Transform& world, float alpha, UIColor* color, Box* box) override {
    RndMesh* mesh = mWidget->Mesh();
    if (!mesh) return;
    mesh->SetWorldXfm(world);
    // Measuring comes before the material check, so a row with no material still counts towards
    // the box. An empty mesh has no extent to add.
    if (box) {
      if (mesh->Verts().empty()) return;
      Box b;
      CalcBox(mesh, b);
      UIListSlotsGrow(*box, b);
      return;
    }
    if (!mMat) return;
    mesh->SetMat(mMat);
    // Colour and alpha are written into the material itself, which rows may share, so they are set
    // right before the draw. With no colour given, the material keeps the one it has.
    if (color) mMat->SetColor(color->GetColor());
    mMat->SetAlpha(alpha);
    mesh->DrawShowing();
  }

 private:
  UIListMesh* mWidget;
  // Not owned; a deleted material is let go of.
  ObjPtr<RndMat> mMat;
};

// Owns a clone of the widget's object and finds what it can do by casting: any transformable is
// moved, any drawable is drawn, and only a UIListCustomTemplate can report a box or take the alpha
// and colour.
class UIListCustomElement : public UIListSlotElement {
 public:
  UIListCustomElement(UIListCustom* widget, Cvn::Object* obj) : mWidget(widget), mObj(obj) {}
  ~UIListCustomElement() override { delete mObj; }
  void Fill(const UIListProvider& provider, int showing, int data) override {
    provider.Custom(showing, data, mWidget, mObj);
  }
  void Draw(const Transform& world, float alpha, UIColor* color, Box* box) override {
    UIListSlotsPlace(mObj, world);
    UIListCustomTemplate* t = dynamic_cast<UIListCustomTemplate*>(mObj);
    if (box) {
      if (t) t->GrowBoundingBox(*box);
      return;
    }
    if (t) t->SetAlphaColor(alpha, color);
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(mObj)) d->Draw();
  }

 private:
  UIListCustom* mWidget;
  Cvn::Object* mObj;
};

class UIListSubListElement : public UIListSlotElement {
 public:
  UIListSubListElement(UIListSubList* widget, UIList* list) : mWidget(widget), mList(list) {}
  ~UIListSubListElement() override { delete mList; }
  // Refilled with the same provider, the nested list keeps its selection.
  void Fill(const UIListProvider& provider, int showing, int data) override {
    // The old provider and selected symbol must be read before SetProvider replaces the list's
    // entries.
    UIListProvider* old = mList->GetListState().Provider();
    Symbol selected = old ? mList->SelectedSym() : Symbol();
    UIListProvider* p = provider.Provider(showing, data, mWidget);
    // An entry without a provider of its own leaves the nested list its own entries.
    if (!p) p = mList;
    mList->SetProvider(p);
    // The selection is restored by symbol rather than by index, and only for the same provider; a
    // symbol from another provider's entries need not exist in the new ones.
    if (p == old && !selected.Null()) mList->SetSelected(selected, true, -1);
  }
  void Draw(const Transform& world, float, UIColor*, Box* box) override {
    mList->SetWorldXfm(world);
    if (box) {
      // The nested list measures into a box of its own, which is then merged, so the extent
      // gathered from earlier rows is kept.
      Box b;
      mList->CalcBoundingBox(b);
      UIListSlotsGrow(*box, b);
      return;
    }
    mList->DrawShowing();
  }
  void Poll() override { mList->Poll(); }
  UIList* List() const { return mList; }

 private:
  UIListSubList* mWidget;
  UIList* mList;
};
}  // namespace

// ---- UIListLabel --------------------------------------------------------------------------------

void UIListLabel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// The cast gives null when no label is set.
RndTransformable* UIListLabel::RootTrans() { return dynamic_cast<RndTransformable*>(mLabel.Ptr()); }

UIListSlotElement* UIListLabel::CreateElement(UIList*) {
  // A missing template gives a null clone, which the cast passes on, so no element is made.
  UILabel* label = dynamic_cast<UILabel*>(UIListSlotsClone(mLabel));
  if (!label) return nullptr;
  // Clears the text copied from the template, so a row not yet filled shows none of it.
  label->SetTextToken(Symbol());
  return new UIListLabelElement(this, label);
}

void UIListLabel::Copy(const Cvn::Object* from, CopyType type) {
  UIListSlot::Copy(from, type);
  if (const UIListLabel* l = dynamic_cast<const UIListLabel*>(from)) {
    mLabel = l->mLabel.Ptr();
    mDefaultText = l->mDefaultText;
  }
}

void UIListLabel::Save(BinStream& s) {
  // All four slot kinds write this same revision constant, so raising it changes the number in
  // each of their saved forms.
  s << kUIListSlotKindRev;
  UIListSlot::Save(s);
  s << mLabel << mDefaultText;
}

void UIListLabel::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListSlot::Load(s);
  s >> mLabel >> mDefaultText;
}

BEGIN_HANDLERS(UIListLabel)
  HANDLE_SUPERCLASS(UIListSlot)
END_HANDLERS

BEGIN_PROPSYNCS(UIListLabel)
  SYNC_PROP(label, mLabel)
  SYNC_PROP(default_text, mDefaultText)
  SYNC_SUPERCLASS(UIListSlot)
END_PROPSYNCS

// ---- UIListMesh ---------------------------------------------------------------------------------

void UIListMesh::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

UIListSlotElement* UIListMesh::CreateElement(UIList*) { return new UIListMeshElement(this); }

void UIListMesh::Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
                      UIComponent::State drawState, Box* box) {
  RndMesh* mesh = mMesh;
  if (!mesh) return;
  // Every row moves the one shared mesh. Its local transform is saved around the base draw and put
  // back, then marked dirty, so the last row's place does not stick to the template.
  Transform local = mesh->LocalXfm();
  UIListSlot::Draw(ds, state, world, drawState, box);
  mesh->SetLocalXfm(local);
  mesh->SetDirty();
}

void UIListMesh::Copy(const Cvn::Object* from, CopyType type) {
  UIListSlot::Copy(from, type);
  if (const UIListMesh* m = dynamic_cast<const UIListMesh*>(from)) {
    mMesh = m->mMesh.Ptr();
    mDefaultMat = m->mDefaultMat.Ptr();
  }
}

void UIListMesh::Save(BinStream& s) {
  s << kUIListSlotKindRev;
  UIListSlot::Save(s);
  s << mMesh << mDefaultMat;
}

void UIListMesh::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListSlot::Load(s);
  s >> mMesh >> mDefaultMat;
}

BEGIN_HANDLERS(UIListMesh)
  HANDLE_SUPERCLASS(UIListSlot)
END_HANDLERS

BEGIN_PROPSYNCS(UIListMesh)
  SYNC_PROP(mesh, mMesh)
  SYNC_PROP(default_mat, mDefaultMat)
  SYNC_SUPERCLASS(UIListSlot)
END_PROPSYNCS

// ---- UIListCustom -------------------------------------------------------------------------------

void UIListCustom::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void UIListCustom::SetObject(Cvn::Object* obj) {
  // The object must be both transformable and drawable, since its element places it and then draws
  // it; anything else, null included, clears the pointer.
  bool fits = dynamic_cast<RndTransformable*>(obj) && dynamic_cast<RndDrawable*>(obj);
  mObject = fits ? obj : nullptr;
}

UIListSlotElement* UIListCustom::CreateElement(UIList*) {
  Cvn::Object* obj = UIListSlotsClone(mObject);
  return obj ? new UIListCustomElement(this, obj) : nullptr;
}

void UIListCustom::Copy(const Cvn::Object* from, CopyType type) {
  UIListSlot::Copy(from, type);
  if (const UIListCustom* c = dynamic_cast<const UIListCustom*>(from)) mObject = c->mObject.Ptr();
}

void UIListCustom::Save(BinStream& s) {
  s << kUIListSlotKindRev;
  UIListSlot::Save(s);
  s << mObject;
}

void UIListCustom::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListSlot::Load(s);
  s >> mObject;
  // The pointer read from the stream passes the same check as one set by property, so an
  // unsuitable object is dropped on load too.
  SetObject(mObject);
}

BEGIN_HANDLERS(UIListCustom)
  HANDLE_SUPERCLASS(UIListSlot)
END_HANDLERS

BEGIN_PROPSYNCS(UIListCustom)
  // Named like every other pointer: an object, or the name of one in the scene being read.
  SYNC_PROP_SET(object, mObject.Ptr(), SetObject(PropSyncObj<Cvn::Object>(_val)))
  SYNC_SUPERCLASS(UIListSlot)
END_PROPSYNCS

// ---- UIListSubList ------------------------------------------------------------------------------

void UIListSubList::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

RndTransformable* UIListSubList::RootTrans() { return mList.Ptr(); }

UIListSlotElement* UIListSubList::CreateElement(UIList* list) {
  UIList* tmpl = mList;
  if (!tmpl) return nullptr;
  UIList* l = dynamic_cast<UIList*>(Cvn::Object::NewObject(tmpl->ClassName()));
  if (!l) return nullptr;
  // The clone gets its parent and type before the template's settings are copied in, and Update
  // runs last because it works from those settings.
  l->SetParent(list);
  DataArray* def = tmpl->TypeDef();
  // The first element of the type definition is the type's name; a template without a definition
  // gives the empty symbol.
  l->SetType(def && def->Size() > 0 ? def->ForceSym(0) : Symbol());
  l->Copy(tmpl, kCopyFull);
  // The copied settings take their widgets.
  l->Update();
  return new UIListSubListElement(this, l);
}

UIList* UIListSubList::SubList(int display) {
  const std::vector<UIListSlotElement*>& e = Elements();
  if (display < 0 || display >= int(e.size())) return nullptr;
  // The static cast holds because this class's CreateElement makes no other kind of element. A
  // display outside the slots has already returned null, and UIListDir::SubList then asks the next
  // widget.
  return static_cast<UIListSubListElement*>(e[size_t(display)])->List();
}

void UIListSubList::Copy(const Cvn::Object* from, CopyType type) {
  UIListSlot::Copy(from, type);
  if (const UIListSubList* l = dynamic_cast<const UIListSubList*>(from)) mList = l->mList.Ptr();
}

void UIListSubList::Save(BinStream& s) {
  s << kUIListSlotKindRev;
  UIListSlot::Save(s);
  // Only the reference to the template list is saved; the nested lists of the rows are made again
  // by CreateElement.
  s << mList;
}

void UIListSubList::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListSlot::Load(s);
  s >> mList;
}

BEGIN_HANDLERS(UIListSubList)
  HANDLE_SUPERCLASS(UIListSlot)
END_HANDLERS

BEGIN_PROPSYNCS(UIListSubList)
  SYNC_PROP(list, mList)
  SYNC_SUPERCLASS(UIListSlot)
END_PROPSYNCS
