// A list provider's defaults, the script array provider and the label a provider fills.
#include <gtest/gtest.h>

#include "script/DataRead.h"
#include "ui/UILabel.h"
#include "ui/UIListProvider.h"
#include "ui/UIListSlots.h"

namespace {

// Rows named a, b, a.
class Rows : public UIListProvider {
 public:
  int NumData() const override { return 3; }
  // Entries 0 and 2 share a symbol, so a search for it has two candidates and must give the lower
  // index.
  Symbol DataSymbol(int data) const override { return Symbol(data == 1 ? "b" : "a"); }
};

TEST(UIListProvider, TheDefaultsAnswerForEveryRowAndDataIndexFindsTheFirstOfASymbol) {
  Rows rows;
  EXPECT_EQ(rows.DataIndex(Symbol("a")), 0);
  EXPECT_EQ(rows.DataIndex(Symbol("b")), 1);
  EXPECT_EQ(rows.DataIndex(Symbol("c")), -1);
  EXPECT_TRUE(rows.IsActive(2));
  EXPECT_FALSE(rows.IsHidden(2));
  EXPECT_EQ(rows.Provider(0, 0, nullptr), nullptr);
  EXPECT_EQ(rows.ComponentStateOverride(0, 0, UIComponent::kSelected), UIComponent::kSelected);
  EXPECT_EQ(rows.ElementStateOverride(0, 0, kUIListWidgetInactive), kUIListWidgetInactive);
  UIColor c;
  // The same pointer comes back, not a colour of equal value.
  EXPECT_EQ(rows.SlotColorOverride(0, 0, nullptr, &c), &c);
  EXPECT_EQ(rows.GapSize(0, 0, 1), 0.0f);
  // The mesh widget's default material, none without a widget.
  UIListMesh mesh;
  RndMat mat;
  mesh.SetDefaultMat(&mat);
  EXPECT_EQ(rows.Mat(0, 0, &mesh), &mat);
  EXPECT_EQ(rows.Mat(0, 0, nullptr), nullptr);
}

TEST(UIListProvider, AScriptArrayGivesOneEntryPerElementFromTheOffset) {
  // The reader wraps what it parses in an outer array, so the list itself is element 0.
  DataArray* a = DataReadString("(a b c (opt1 1 2) 7)");
  DataArray* data = a->Array(0);
  // Offset 1 skips "a": five elements give four entries, and entry 0 is "b".
  DataProvider p(data, 1);
  // Only the outer array is released here. The provider is read after this, so it can't depend on
  // the outer array to keep the list alive.
  a->Release();
  ASSERT_EQ(p.NumData(), 4);
  EXPECT_EQ(p.DataSymbol(0), Symbol("b"));
  EXPECT_EQ(p.DataSymbol(1), Symbol("c"));
  // An entry that is itself an array answers with its first element.
  EXPECT_EQ(p.DataSymbol(2), Symbol("opt1"));
  // One past the last entry, which gives an empty symbol and not a failure.
  EXPECT_EQ(p.DataSymbol(4), Symbol());
  EXPECT_EQ(p.Mat(0, 0, nullptr), nullptr);
  UILabel label;
  p.Text(0, 1, nullptr, &label);
  EXPECT_EQ(label.TextToken(), Symbol("c"));
  EXPECT_TRUE(p.IsActive(1));
  // Disabling goes by symbol, not by index: "c" is entry 1, and entry 0 stays active.
  p.Disable(Symbol("c"));
  EXPECT_FALSE(p.IsActive(1));
  EXPECT_TRUE(p.IsActive(0));
}

TEST(UILabel, ItKeepsTheLastThingItWasToldToShow) {
  UILabel label;
  label.SetInt(1234, false);
  EXPECT_EQ(label.Text(), String("1234"));
  // Text set from a number leaves no token behind it.
  EXPECT_TRUE(label.TextToken().Null());
  label.SetIcon('/');
  EXPECT_EQ(label.Text(), String("/"));
  label.SetTextToken(Symbol("no_such_token"));
  EXPECT_EQ(label.TextToken(), Symbol("no_such_token"));
  label.SetTextToken(Symbol());
  EXPECT_EQ(label.Text(), String(""));
}

TEST(UIListSlot, ItMatchesTheNameOfTheTemplateItWasClonedFrom) {
  ObjectDir dir;
  UIListLabel* tmpl = new UIListLabel;
  tmpl->SetName("name", &dir);
  UIListLabel slot;
  // The copy is what gives the slot a name to match. The slot has no name of its own here, and the
  // template, which was copied from nothing, doesn't match even its own name.
  slot.ResourceCopy(tmpl);
  EXPECT_TRUE(slot.Matches("name"));
  EXPECT_FALSE(slot.Matches("names"));
  EXPECT_FALSE(slot.Matches(nullptr));
  EXPECT_FALSE(tmpl->Matches("name"));
}

}  // namespace
