// ExactCast gives what dynamic_cast gives: the object itself when it is exactly of the class, and
// through the full cast for a class derived from it, an unrelated class and null.
#include <gtest/gtest.h>

#include "util/ExactCast.h"

namespace {
struct Base {
  virtual ~Base() = default;
};
struct Exact : Base {};
struct Derived : Exact {};
struct Other : Base {};
}  // namespace

TEST(ExactCast, AgreesWithDynamicCastForEveryKindOfObject) {
  Exact exact;
  Derived derived;
  Other other;
  Base* objects[] = {&exact, &derived, &other, nullptr};
  for (Base* b : objects) EXPECT_EQ(ExactCast<Exact>(b), dynamic_cast<Exact*>(b));
  EXPECT_EQ(ExactCast<Exact>(static_cast<Base*>(&derived)), static_cast<Exact*>(&derived));
  EXPECT_EQ(ExactCast<Exact>(static_cast<Base*>(&other)), nullptr);
}
