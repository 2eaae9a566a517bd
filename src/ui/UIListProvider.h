// UIListProvider, least form: the data source behind a list. A list asks its provider how many
// rows there are, fills each row's slots through Text (or Mat, or a custom object), and asks
// which rows are active or hidden; every question but the count has an answer of its own.
#pragma once

#include "math/Color.h"
#include "util/Symbol.h"

class RndDir;
class RndMat;
class UILabel;
class UIListLabel;
class UIListMesh;
class UIListCustom;
namespace Cvn {
class Object;
}

class UIListProvider {
 public:
  UIListProvider() {}
  virtual ~UIListProvider() {}
  UIListProvider(const UIListProvider&) = delete;
  UIListProvider& operator=(const UIListProvider&) = delete;

  // Fills the label of slot for row data; display is the row's place on screen.
  virtual void Text(int display, int data, UIListLabel* slot, UILabel* label) const {}
  virtual RndMat* Mat(int display, int data, UIListMesh* slot) const { return nullptr; }
  // A nested provider for the row, none by default.
  virtual UIListProvider* Provider(int display, int data, UIListCustom* slot) const { return nullptr; }
  virtual void Custom(int display, int data, UIListCustom* slot, Cvn::Object* obj) const {}
  virtual void UpdateExtendedText(int display, int data, UILabel* label) const {}
  virtual void UpdateExtendedMesh(int display, int data, RndMat* mat) const {}
  virtual void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const {}
  virtual Symbol DataSymbol(int data) const { return Symbol(); }
  // The first row whose DataSymbol is sym, -1 when none.
  virtual int DataIndex(Symbol sym) const;
  virtual int NumData() const = 0;
  virtual bool IsActive(int data) const { return true; }
  virtual bool IsHidden(int data) const { return false; }
  // The list binds to the provider; dir is the list's resource directory.
  virtual void InitData(RndDir* dir) {}
  virtual float GapSize(int display, int data, int nextDisplay, int nextData) const { return 0.0f; }
  // The state a row's component, element or slot element draws in; the state passed in by
  // default.
  virtual int ComponentStateOverride(int display, int data, int state) const { return state; }
  virtual int ElementStateOverride(int display, int data, int state) const { return state; }
  virtual int SlotElementStateOverride(int display, int data, UIListLabel* slot, int state) const {
    return state;
  }
  virtual const Cvn::Color& SlotColorOverride(int display, int data, UIListLabel* slot,
                                               const Cvn::Color& color) const {
    return color;
  }
  virtual void PreDraw(int display, int data, UIListLabel* slot) const {}
};
