/*
 * Checks the properties an object gets from its configured type: defaults, stored values, array
 * elements, object references, and the class relations behind them. Values set on an object hide
 * the type's defaults until the type changes, and an array default is copied before its first
 * write. The tests build TestThing objects on the shared fixture configuration, or swap in a small
 * one with ScopedConfig, and count notices to prove that bad input is reported.
 */
#include <gtest/gtest.h>

#include <list>

#include "script/ObjClass.h"
#include "script/ObjTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {
using TypePropsTest = ObjectsTest;

// Turns a missing property into -999, a value no test stores, so that a failed lookup shows up as
// a mismatch and not as a null dereference.
int TypePropsIntProp(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), true);
  return v ? v->LiteralInt() : -999;
}

std::vector<std::string> TypePropsNames(const std::list<Symbol>& l) {
  std::vector<std::string> out;
  for (Symbol s : l) out.push_back(s.Str());
  return out;
}
}  // namespace

TEST_F(TypePropsTest, DefaultsReadFromTheTypeUntilSetAndATypeChangeClearsValues) {
  TestThing* t = Make<TestThing>("t");
  t->SetType(Symbol("fast"));
  EXPECT_EQ(TypePropsIntProp(t, "bonus"), 5);
  t->SetProperty(Symbol("bonus"), DataNode(8));
  t->SetProperty(Symbol("bonus"), DataNode(9));  // replaced in place, never a second pair
  t->SetProperty(Symbol("free"), DataNode(1));   // a name no class claims is stored too
  EXPECT_EQ(TypePropsIntProp(t, "bonus"), 9);
  EXPECT_EQ(TypePropsIntProp(t, "free"), 1);
  // Both calls return the same address, so such a result must be read before the next lookup.
  // TypePropsIntProp does so by converting to int at once.
  EXPECT_EQ(t->Property(Symbol("bonus"), true), t->Property(Symbol("free"), true));  // one node
  // Setting the type it already has keeps the stored 9. Moving to "slow" drops it, so "bonus"
  // reads that type's default of 1, and "free", which has no default, is gone and reported.
  t->SetType(Symbol("fast"));
  EXPECT_EQ(TypePropsIntProp(t, "bonus"), 9);
  t->SetType(Symbol("slow"));
  EXPECT_EQ(TypePropsIntProp(t, "bonus"), 1);
  NoticeCatcher notices;
  EXPECT_EQ(t->Property(Symbol("free"), true), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  t->SetType(Symbol());
  EXPECT_EQ(t->TypeDef(), nullptr);
  EXPECT_EQ(t->Type(), Symbol());
}

TEST_F(TypePropsTest, WritingAnArrayPropertyCopiesTheDefaultFirst) {
  TestThing* t = Make<TestThing>("t");
  TestThing* u = Make<TestThing>("u");
  t->SetType(Symbol("fast"));
  u->SetType(Symbol("fast"));
  // An element is addressed by an array holding the property name and then the index, here element
  // 1 of "tags".
  DataArrayPtr at(S("tags"), DataNode(1));
  t->SetProperty(at.Ptr(), S("z"));
  EXPECT_EQ(t->Property(at.Ptr(), true)->LiteralSym(), Symbol("z"));
  EXPECT_EQ(u->Property(at.Ptr(), true)->LiteralSym(), Symbol("b"));  // the definition is whole
  DataArrayPtr tags{List({S("tags")})};
  EXPECT_EQ(t->PropertySize(tags.Ptr()), 3);
  // Index 3 equals the size, so this appends: three elements become four. Removing element 0
  // brings them back to three, and "d" moves from index 3 to 2.
  t->InsertProperty(DataArrayPtr(S("tags"), DataNode(3)).Ptr(), S("d"));
  t->RemoveProperty(DataArrayPtr(S("tags"), DataNode(0)).Ptr());
  EXPECT_EQ(t->PropertySize(tags.Ptr()), 3);
  EXPECT_EQ(t->Property(DataArrayPtr(S("tags"), DataNode(2)).Ptr(), true)->LiteralSym(),
            Symbol("d"));
  NoticeCatcher notices;
  EXPECT_EQ(t->Property(DataArrayPtr(S("tags"), DataNode(3)).Ptr(), true), nullptr);
  t->SetProperty(DataArrayPtr(S("tags"), DataNode(7)).Ptr(), S("x"));
  t->InsertProperty(DataArrayPtr(S("nothing"), DataNode(0)).Ptr(), S("x"));
  // One notice each for reading at the size, writing past the end and inserting into a property
  // that does not exist. None of them changes the array.
  EXPECT_EQ(notices.Count(), 3);
  EXPECT_EQ(t->PropertySize(tags.Ptr()), 3);
}

TEST_F(TypePropsTest, ObjectValuesFollowReplacementAndDeletion) {
  TestThing* t = Make<TestThing>("t");
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  t->SetProperty(Symbol("pal"), DataNode(a));
  t->SetProperty(Symbol("pals"), ListNode({DataNode(a), DataNode(1), DataNode(a)}));
  t->SetProperty(Symbol("me"), DataNode(t));  // its own: never registered
  // One registration for "pal" and two for "pals", since an object listed twice is registered
  // twice.
  EXPECT_EQ(a->Refs().size(), 3u);
  EXPECT_TRUE(t->Refs().empty());
  // A single call on one reference moves all three holdings from a to b, inside the array as well.
  a->Refs()[0]->Replace(a, b);  // as ReplaceObject tells each holder
  EXPECT_EQ(t->Property(Symbol("pal"), true)->GetObj(), b);
  EXPECT_EQ(t->Property(DataArrayPtr(S("pals"), DataNode(2)).Ptr(), true)->GetObj(), b);
  EXPECT_EQ(b->Refs().size(), 3u);
  delete b;
  const DataNode* pal = t->Property(Symbol("pal"), true);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->Type(), kDataObject);
  // A deleted object leaves its node in place, still of object type but holding null, so readers
  // must check GetObj as well as the node.
  EXPECT_EQ(pal->GetObj(), nullptr);
  EXPECT_EQ(t->Property(DataArrayPtr(S("pals"), DataNode(0)).Ptr(), true)->GetObj(), nullptr);
  // Clearing the values lets go of every registration.
  t->SetProperty(Symbol("pal"), DataNode(a));
  t->SetTypeDef(nullptr);
  t->SetType(Symbol("fast"));
  EXPECT_TRUE(a->Refs().empty());
}

TEST_F(TypePropsTest, ClassRelations) {
  EXPECT_TRUE(IsASubclass(Symbol("NoEntry"), Symbol("Object")));
  EXPECT_TRUE(IsASubclass(Symbol("NoEntry"), Symbol("NoEntry")));
  EXPECT_FALSE(IsASubclass(Symbol("NoEntry"), Symbol("TestRole")));
  EXPECT_TRUE(IsASubclass(Symbol("TestThing"), Symbol("TestRole")));
  EXPECT_FALSE(IsASubclass(Symbol("TestRole"), Symbol("TestThing")));
  std::vector<Symbol> supers;
  ListSuperClasses(Symbol("TestThing"), supers);
  // The class itself is not listed, and Object comes last.
  EXPECT_EQ(supers, (std::vector<Symbol>{Symbol("TestRole"), Symbol("Object")}));
}

TEST_F(TypePropsTest, SuperclassLoopsInTheConfigurationAreCut) {
  DataArrayPtr config = List({ListNode({S("objects"),
                                        ListNode({S("LoopA"), ListNode({S("superclasses"), S("LoopB")})}),
                                        ListNode({S("LoopB"), ListNode({S("superclasses"), S("LoopA")})})})});
  // Declared after config, so it is destroyed first and the array outlives its use as the
  // configuration.
  ScopedConfig scope(config.Ptr());
  NoticeCatcher notices;
  EXPECT_FALSE(IsASubclass(Symbol("LoopA"), Symbol("Elsewhere")));
  std::vector<Symbol> supers;
  RecurseSuperClasses(Symbol("LoopA"), supers);
  // Each class of the loop is listed once: LoopB, and LoopA as reached again through it.
  EXPECT_EQ(supers.size(), 2u);
  EXPECT_GE(notices.Count(), 2);
}

TEST_F(TypePropsTest, AMissingClassEntryOrTypeIsReportedAndLeavesNoType) {
  TestThing* t = Make<TestThing>("t");
  NoticeCatcher notices;
  t->SetType(Symbol("no_such_type"));
  EXPECT_EQ(t->TypeDef(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  DataArrayPtr empty = List({ListNode({S("objects")})});
  ScopedConfig scope(empty.Ptr());
  // "fast" is a valid type in the fixture's configuration, but here the objects block is empty, so
  // the class entry itself is missing and the notice names the class.
  t->SetType(Symbol("fast"));
  EXPECT_EQ(t->TypeDef(), nullptr);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_NE(notices.Last().find("TestThing"), std::string::npos);
}

TEST_F(TypePropsTest, EditorListsWalkTypeClassAndSuperclassBlocks) {
  std::list<Symbol> plain, arrays;
  // Array properties go to the second list, the others to the first. Names are not made unique:
  // "bonus" and "tags" each appear twice, because more than one block defines them.
  ListProperties(plain, Symbol("TestThing"), Symbol("fast"), &arrays);
  // The type's block, the class's (indent entries walked, script entries skipped), the role's.
  EXPECT_EQ(TypePropsNames(plain), (std::vector<std::string>{"bonus", "buddy", "speed", "bonus", "level"}));
  EXPECT_EQ(TypePropsNames(arrays), (std::vector<std::string>{"tags", "tags"}));
}

TEST_F(TypePropsTest, InitObjectRunsTheClassInitScript) {
  TestThing* t = Make<TestThing>("t");
  InitObject(t);
  EXPECT_EQ(TypePropsIntProp(t, "inited"), 1);
  TestRole* none = nullptr;
  InitObject(none);  // nothing
  Cvn::Object plain;
  InitObject(&plain);  // a class without init
}
