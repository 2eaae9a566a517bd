// UIListProvider: the data behind a list. A list knows nothing of what it shows: for every entry
// its provider answers the symbol, whether it is active or hidden, what each slot widget shows,
// the extra space after it and how its look may differ from the defaults. Three indices reach a
// provider: the data index (its own, hidden entries included), the showing position (among the
// entries not hidden) and the display slot (the row on screen). DataProvider serves a script
// array, each element (or each array's first element) an entry's symbol.
#pragma once

#include <vector>

#include "ui/UIComponent.h"
#include "util/Symbol.h"

class DataArray;
class RndDir;
class RndMat;
class RndMesh;
class UIColor;
class UILabel;
class UIListCustom;
class UIListLabel;
class UIListMesh;
class UIListSlot;
class UIListSubList;
class UIListWidget;

// The state a list draws an entry in.
enum UIListWidgetState : int { kUIListWidgetActive = 0, kUIListWidgetHighlight = 1, kUIListWidgetInactive = 2 };
constexpr int kNumUIListWidgetStates = 3;

class UIListProvider {
 public:
  UIListProvider() {}
  virtual ~UIListProvider() {}
  UIListProvider(const UIListProvider&) = delete;
  UIListProvider& operator=(const UIListProvider&) = delete;

  // Sets the text of the element's own label; slot tells which label widget asks.
  virtual void Text(int showing, int data, UIListLabel* slot, UILabel* label) const;
  // Null draws nothing for the entry; the widget's default material by default.
  virtual RndMat* Mat(int showing, int data, UIListMesh* slot) const;
  virtual UIListProvider* Provider(int showing, int data, UIListSubList* slot) const { return nullptr; }
  virtual void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const {}
  // Labels, meshes and objects outside the list that show the selection (display: its slot).
  virtual void UpdateExtendedText(int display, int data, UILabel* label) const;
  virtual void UpdateExtendedMesh(int display, int data, RndMesh* mesh) const;
  virtual void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const {}
  virtual Symbol DataSymbol(int data) const { return Symbol(); }
  // The first data index whose DataSymbol is sym, -1 when none.
  virtual int DataIndex(Symbol sym) const;
  virtual int NumData() const = 0;
  virtual bool IsActive(int data) const { return true; }
  // Asked only when the provider is set or refreshed.
  virtual bool IsHidden(int data) const { return false; }
  // Before any other call when the provider is set or refreshed; dir is the list's look.
  virtual void InitData(RndDir* dir) {}
  // Extra space after the entry along the list's axis.
  virtual float GapSize(int showing, int data, int selectedData) const { return 0.0f; }
  virtual UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const {
    return state;
  }
  virtual UIListWidgetState ElementStateOverride(int showing, int data, UIListWidgetState state) const {
    return state;
  }
  virtual UIListWidgetState SlotElementStateOverride(int showing, int data, UIListWidget* slot,
                                                     UIListWidgetState state) const {
    return state;
  }
  // Null means no colour.
  virtual UIColor* SlotColorOverride(int showing, int data, UIListWidget* slot, UIColor* color) const {
    return color;
  }
  virtual void PreDraw(int showing, int data, UIListSlot* slot) const {}
};

// A script array as entries, from element offset on; entries whose symbol was disabled are
// inactive. Holds one reference to the array.
class DataProvider : public UIListProvider {
 public:
  DataProvider(DataArray* data, int offset);
  ~DataProvider() override;

  int NumData() const override;
  Symbol DataSymbol(int data) const override;
  // The symbol's localised text, whatever the slot.
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override { return nullptr; }
  bool IsActive(int data) const override;
  void Disable(Symbol sym) { mDisabled.push_back(sym); }

 private:
  DataArray* mData;
  int mOffset;
  std::vector<Symbol> mDisabled;
};
