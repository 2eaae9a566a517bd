// A list provider's defaults and the label a provider fills.
#include <gtest/gtest.h>

#include "ui/UILabel.h"
#include "ui/UIListProvider.h"

namespace {

// Rows named a, b, a.
class Rows : public UIListProvider {
 public:
  int NumData() const override { return 3; }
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
  EXPECT_EQ(rows.ComponentStateOverride(0, 0, 5), 5);
  Cvn::Color c(0.5f, 0.25f, 1.0f);
  EXPECT_EQ(rows.SlotColorOverride(0, 0, nullptr, c), c);
  EXPECT_EQ(rows.GapSize(0, 0, 1, 1), 0.0f);
}

TEST(UILabel, ItKeepsTheLastThingItWasToldToShow) {
  UILabel label;
  label.SetInt(1234, false);
  EXPECT_EQ(label.Text(), String("1234"));
  EXPECT_TRUE(label.TextToken().Null());
  label.SetIcon('/');
  EXPECT_EQ(label.Text(), String("/"));
  label.SetTextToken(Symbol("no_such_token"));
  EXPECT_EQ(label.TextToken(), Symbol("no_such_token"));
  label.SetTextToken(Symbol());
  EXPECT_EQ(label.Text(), String(""));
  UIListSlot slot(Symbol("name"));
  EXPECT_TRUE(slot.Matches("name"));
  EXPECT_FALSE(slot.Matches("names"));
  EXPECT_FALSE(slot.Matches(nullptr));
}

}  // namespace
