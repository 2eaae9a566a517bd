// MenuWidget: what the band's menu displays share. Each binds, after every load and type change,
// the objects its type names in the type's shared resource scene, and owns labels made by the
// class name "BandLabel" (the front end's label at run time), which take their look from labels
// of that scene.
#pragma once

#include "render/Dir.h"
#include "script/DataArray.h"
#include "ui/UIComponent.h"
#include "ui/UIResource.h"

#include <vector>

class BandLabel;

// The class registered as "BandLabel", or a plain one when none is (a program without the band's
// classes).
BandLabel* NewMenuLabel();
// A part of the class registered under the name, or a plain T.
template <class T>
T* NewMenuPart(Symbol cls) {
  T* t = Cvn::Object::RegisteredFactory(cls) ? dynamic_cast<T*>(Cvn::Object::NewObject(cls)) : nullptr;
  return t ? t : new T;
}

// The resource scene of the component's type; null without one or while it has not loaded.
inline RndDir* MenuResourceDir(const UIComponent* c) { return c->Resource() ? c->Resource()->Dir() : nullptr; }

// Binds the objects a display's type names in its resource scene. A type without the key, or
// one naming an object the scene lacks (or of another class), is a notice; the binding then
// counts as failed, and the display draws nothing until a later binding succeeds.
class MenuBinding {
 public:
  // Nothing binds without a resource scene, and nothing is reported: a display with no type.
  explicit MenuBinding(UIComponent* owner) : mOwner(owner), mDir(MenuResourceDir(owner)), mOk(mDir != nullptr) {}

  template <class T>
  T* Find(Symbol key) {
    Cvn::Object* obj = FindObj(key);
    T* t = dynamic_cast<T*>(obj);
    if (obj && !t) Missing(key, obj->Name(), "is not of the class it needs");
    return t;
  }
  // A number of the type; fallback without the key (not a failure).
  float Float(Symbol key, float fallback) const;

  RndDir* Dir() const { return mDir; }
  // Every object found.
  bool Ok() const { return mOk; }

 private:
  Cvn::Object* FindObj(Symbol key);
  void Missing(Symbol key, const char* name, const char* why);

  UIComponent* mOwner;
  RndDir* mDir;
  bool mOk;
};

// Draws an owned part as a child of the display (nothing while it is hidden).
template <class T>
void MenuDrawChild(RndTransformable* parent, T* child) {
  if (!child) return;
  child->SetTransParent(parent, false);
  child->Draw();
}

// The objects a name list of the type (key NAME...) names in the look, an empty entry for each
// name the look lacks, so that positions are kept; nothing without the key or a look.
template <class T>
void MenuBindNames(DataArray* def, Symbol key, RndDir* dir, std::vector<T*>& out) {
  out.clear();
  DataArray* names = def ? def->FindArray(key, false) : nullptr;
  if (!names || !dir) return;
  for (int i = 1; i < names->Size(); i++) out.push_back(dir->Find<T>(names->Str(i), false));
}

// The object the type's (key NAME) names in the look; null without it.
template <class T>
T* MenuBindOne(DataArray* def, Symbol key, RndDir* dir) {
  DataArray* a = def ? def->FindArray(key, false) : nullptr;
  return a && dir && a->Size() > 1 ? dir->Find<T>(a->Str(1), false) : nullptr;
}
