/*
 * Drives the script object base class through the shared fixture: creation by class name, naming
 * within directories, reference holders, script messages, copying and the revision stack. Most
 * tests make objects in the fixture's directory, act on them directly or by sending a message
 * list, then compare the result, the objects' fields and the number of notices caught. Notices are
 * counted over a catcher's lifetime, so the order of calls within a test matters to the totals.
 */
#include <gtest/gtest.h>

#include "script/ObjTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/String.h"

namespace {
using ObjectTest = ObjectsTest;

// A node that holds no text yields a visible marker, because building a std::string from a null
// pointer is undefined. A wrong node type then fails the comparison instead of crashing the test.
std::string Text(const DataNode& n) {
  const char* t = n.TextOrNull();
  return t ? t : "<not text>";
}
}  // namespace

TEST_F(ObjectTest, FactoriesByClassNameAndTheLaterRegistrationWins) {
  NoticeCatcher notices;
  EXPECT_EQ(Cvn::Object::NewObject(Symbol("NoSuchClass")), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_FALSE(Cvn::Object::RegisteredFactory(Symbol("NoSuchClass")));
  Cvn::Object* t = Cvn::Object::NewObject(Symbol("TestThing"));
  ASSERT_NE(dynamic_cast<TestThing*>(t), nullptr);
  EXPECT_STREQ(t->Name(), "");
  EXPECT_EQ(t->ClassName(), Symbol("TestThing"));
  // An object straight from the factory has no name and belongs to no directory, so the test
  // deletes it itself.
  delete t;
  // A back-end substitutes its class under the generic name.
  Cvn::Object::RegisterFactory(Symbol("TestThing"), TestOther::NewObject);
  Cvn::Object* o = Cvn::Object::NewObject(Symbol("TestThing"));
  EXPECT_NE(dynamic_cast<TestOther*>(o), nullptr);
  delete o;
  // The substituted factory stays registered after the object is gone. Because the later
  // registration wins, registering the test classes again gives TestThing its own factory back for
  // the tests that follow.
  RegisterTestClasses();
}

TEST_F(ObjectTest, NamesAreTakenOverAndGivenUp) {
  Cvn::Object* a = Make<Cvn::Object>("a");
  EXPECT_EQ(a->Dir(), dir);
  EXPECT_EQ(dir->FindObject("a", false), a);
  // Null and the empty string both mean unnamed. Each pass ends by giving the name back, so the
  // second pass starts from a named object and a holds "a" again when b takes it.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    a->SetName(none, dir);
    EXPECT_STREQ(a->Name(), "");
    EXPECT_EQ(a->Dir(), nullptr);
    EXPECT_EQ(dir->FindObject("a", false), nullptr);
    a->SetName("a", dir);
  }
  // b takes a's name; a is left unnamed, so deleting it leaves b findable.
  Cvn::Object* b = Make<Cvn::Object>("a");
  EXPECT_EQ(dir->FindObject("a", false), b);
  EXPECT_STREQ(a->Name(), "");
  EXPECT_EQ(a->Dir(), nullptr);
  delete a;
  EXPECT_EQ(dir->FindObject("a", false), b);
  EXPECT_EQ(b->DataDir(), dir);
  // Dir is null for an unnamed object, but DataDir falls back to the main directory, so name
  // lookups still have somewhere to go.
  Cvn::Object unnamed;
  EXPECT_EQ(unnamed.DataDir(), ObjectDir::sMainDir);
}

TEST_F(ObjectTest, PathNamesForDiagnostics) {
  Cvn::Object* a = Make<TestThing>("thing");
  TestThing unnamed;
  // Before the directory has a path of its own, the result is directory name, slash, object name.
  // Once it has one, the object name comes first and the file path follows in brackets.
  EXPECT_STREQ(Cvn::PathName(a), "scratch/thing");
  EXPECT_STREQ(Cvn::PathName(nullptr), "NULL Object");
  EXPECT_STREQ(Cvn::SafeName(nullptr), "NULL");
  EXPECT_STREQ(Cvn::PathName(dir), "scratch");
  dir->SetPathName("world/venue.vesk");
  EXPECT_STREQ(Cvn::PathName(a), "thing (world/venue.vesk)");
  // Unnamed: the class name in the name's place (its data directory is the main one).
  EXPECT_STREQ(Cvn::PathName(&unnamed), "main/TestThing");
}

// The list of references counts registrations, not distinct holders: once gives one, twice gives
// two and self gives none, which makes three.
TEST_F(ObjectTest, HoldersAreToldOncePerRegistrationOnDeletion) {
  Cvn::Object* target = Make<Cvn::Object>("target");
  RefProbe once, twice;
  target->AddRef(&once);
  target->AddRef(&twice);
  target->AddRef(&twice);
  RefProbe self(target);  // owned by the target: never registered
  target->AddRef(&self);
  EXPECT_EQ(target->Refs().size(), 3u);
  // A release takes away a single registration, so after adding it again twice still has two and
  // is told twice.
  target->Release(&twice);
  target->AddRef(&twice);
  delete target;
  EXPECT_EQ(once.calls.size(), 1u);
  ASSERT_EQ(twice.calls.size(), 2u);
  // The second value of a recorded call is the replacement object; deletion has none to offer, so
  // it is null.
  EXPECT_EQ(twice.calls[0].second, nullptr);
  EXPECT_TRUE(self.calls.empty());
}

TEST_F(ObjectTest, AHolderGoneDuringTheDeletionWalkIsNotToldAfterwards) {
  Cvn::Object* target = Make<Cvn::Object>("target");
  RefProbe first;
  // This probe lives on the heap so that it can be destroyed in the middle of the target's
  // deletion.
  auto* second = new RefProbe;
  target->AddRef(&first);
  target->AddRef(second);
  // The first holder's reaction lets go of the second one (as an owner deleting itself would).
  first.onReplace = [&] {
    target->Release(second);
    delete second;
    second = nullptr;
  };
  // The walk has to notice that the list changed under it. If it went on over entries gathered
  // beforehand, it would call into the deleted second probe.
  delete target;
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second, nullptr);
}

TEST_F(ObjectTest, CommonMessages) {
  TestThing* t = Make<TestThing>("t");
  TestThing* u = Make<TestThing>("u");
  NoticeCatcher notices;
  EXPECT_EQ(Send(t, {S("class_name")}).LiteralSym(), Symbol("TestThing"));
  EXPECT_EQ(Text(Send(t, {S("name")})), "t");
  EXPECT_EQ(Send(t, {S("dir")}).GetObj(), dir);
  EXPECT_EQ(Send(t, {S("set_note"), DataNode("hello")}).LiteralInt(), 0);
  EXPECT_EQ(Text(Send(t, {S("note")})), "hello");
  EXPECT_EQ(Send(t, {S("is_a"), S("Object")}).LiteralInt(), 1);
  // The class test also accepts a role that TestThing takes on, not just its line of object
  // classes.
  EXPECT_EQ(Send(t, {S("is_a"), S("TestRole")}).LiteralInt(), 1);
  EXPECT_EQ(Send(t, {S("is_a"), S("ObjectDir")}).LiteralInt(), 0);

  // Properties by name and by path; a missing one reads its default, or 0 with a notice.
  Send(t, {S("set"), S("speed"), DataNode(2.5f), ListNode({S("pos"), S("y")}), DataNode(7)});
  // One set message carried two pairs of property and value, and both must have been applied.
  EXPECT_FLOAT_EQ(t->mSpeed, 2.5f);
  EXPECT_FLOAT_EQ(t->mPos.y, 7);
  EXPECT_FLOAT_EQ(Send(t, {S("get"), ListNode({S("pos"), S("y")})}).LiteralFloat(), 7);
  EXPECT_EQ(notices.Count(), 0);
  // A default given in the message makes a missing property a normal answer, so no notice is
  // added; the next call without one adds the first.
  EXPECT_EQ(Send(t, {S("get"), S("nothing"), S("fallback")}).LiteralSym(), Symbol("fallback"));
  EXPECT_EQ(notices.Count(), 0);
  DataNode missing = Send(t, {S("get"), S("nothing")});
  EXPECT_EQ(missing.Type(), kDataInt);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(Send(t, {S("has"), S("speed")}).LiteralInt(), 1);
  // Asking whether a property exists is silent even when it does not, so the count stays at one.
  EXPECT_EQ(Send(t, {S("has"), S("nothing")}).LiteralInt(), 0);
  EXPECT_EQ(notices.Count(), 1);

  // Index 0 equals the size of the empty list, and index 1 the size after the first insert, so
  // both inserts append and the list becomes 4, 5.
  Send(t, {S("insert"), ListNode({S("list"), DataNode(0)}), DataNode(4)});
  Send(t, {S("insert"), ListNode({S("list"), DataNode(1)}), DataNode(5)});
  EXPECT_EQ(Send(t, {S("size"), S("list")}).LiteralInt(), 2);
  DataNode all = Send(t, {S("get_array"), S("list")});
  ASSERT_EQ(all.Type(), kDataArray);
  EXPECT_EQ(all.LiteralArray()->Size(), 2);
  EXPECT_EQ(all.LiteralArray()->Node(1).LiteralInt(), 5);
  Send(t, {S("remove"), ListNode({S("list"), DataNode(0)})});
  EXPECT_EQ(t->mList, std::vector<int>{5});

  // copy (content only leaves the note), replace (only the hook), set_name.
  Send(u, {S("copy"), DataNode(t), DataNode(int(Cvn::Object::kCopyContentOnly))});
  EXPECT_EQ(Text(Send(u, {S("note")})), "");
  Send(u, {S("copy"), DataNode(t), DataNode(int(Cvn::Object::kCopyFull))});
  EXPECT_EQ(Text(Send(u, {S("note")})), "hello");
  Send(u, {S("replace"), DataNode(t), DataNode(u)});
  // The replace message leaves names alone: t is still found under its own name.
  EXPECT_EQ(dir->FindObject("t", false), t);
  Send(u, {S("set_name"), S("renamed")});
  EXPECT_EQ(dir->FindObject("renamed", false), u);
  EXPECT_EQ(dir->FindObject("u", false), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

// Without a directory, set_name names the object in the script's current directory, not in its
// own; a directory argument that is not one unnames it.
TEST_F(ObjectTest, SetNameDefaultsToTheCurrentScriptDirectory) {
  // The directory is named within itself, which makes it a root of its own beside the fixture's
  // directory.
  auto* other = new ObjectDir;
  other->SetName("other", other);
  TestThing* t = new TestThing;
  t->SetName("t", other);
  ASSERT_EQ(gDataDir, dir);
  Send(t, {S("set_name"), S("moved")});
  EXPECT_EQ(t->Dir(), dir);
  EXPECT_EQ(dir->FindObject("moved", false), t);
  EXPECT_EQ(other->FindObject("t", false), nullptr);
  Send(t, {S("set_name"), S("back"), DataNode(other)});
  EXPECT_EQ(other->FindObject("back", false), t);
  // The directory argument is a TestThing, so t ends up in no directory and the test has to delete
  // it by hand.
  Send(t, {S("set_name"), S("loose"), DataNode(t)});
  EXPECT_EQ(t->Dir(), nullptr);
  delete t;
  delete other;
}

TEST_F(ObjectTest, UnnamedObjectsAnswerEmptyNameAndNullDirectory) {
  TestThing t;
  EXPECT_EQ(Text(Send(&t, {S("name")})), "");
  DataNode d = Send(&t, {S("dir")});
  // The answer keeps the object type even when it is null, so scripts can tell it from a plain
  // number.
  EXPECT_EQ(d.Type(), kDataObject);
  EXPECT_EQ(d.GetObj(), nullptr);
}

TEST_F(ObjectTest, IterateRefsVisitsEachHolderOwnerAndRestoresTheVariable) {
  TestThing* target = Make<TestThing>("target");
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  // The pointer member and the pointer list each register with target, so a and b become the
  // owners that the walk finds.
  a->mTarget = target;
  b->mFriends.push_back(target);
  DataNode* var = DataVariable("ref_owner");
  *var = 42;
  // {$this ping $ref_owner} is sent to target for each holder: ping answers its argument.
  Recorder rec;
  target->AddRef(new RefProbe(&rec));  // released below
  // The variable holds the current holder's owner while the command runs, and the command uses it
  // as the receiver, so each owner gets one ping.
  Send(target, {S("iterate_refs"), Var("ref_owner"),
                Cmd({Var("ref_owner"), S("ping")})});
  EXPECT_EQ(a->mPings, 1);
  EXPECT_EQ(b->mPings, 1);
  EXPECT_EQ(rec.got, std::vector<std::string>{"ping"});
  EXPECT_EQ(var->LiteralInt(), 42);
  // The probe was registered last, so it is at the back of the list. It must be released before it
  // is deleted, or target would keep a dangling holder.
  ObjRef* probe = target->Refs().back();
  target->Release(probe);
  delete probe;
}

TEST_F(ObjectTest, TheChainEndsInTheTypeAndUnansweredMessagesAreReported) {
  TestThing* t = Make<TestThing>("t");
  t->mLevel = 3;
  t->SetType(Symbol("fast"));
  NoticeCatcher notices;
  EXPECT_EQ(Send(t, {S("ping"), DataNode(9)}).LiteralInt(), 9);      // its own
  EXPECT_EQ(Send(t, {S("level")}).LiteralInt(), 3);                  // its role's
  EXPECT_EQ(Send(t, {S("get_type")}).LiteralSym(), Symbol("fast"));  // Cvn::Object's
  EXPECT_EQ(Send(t, {S("bump"), DataNode(41)}).LiteralInt(), 42);    // its type's
  EXPECT_EQ(notices.Count(), 0);
  // The last argument decides whether an unanswered message is reported; the result is the
  // unhandled type either way.
  DataNode none = Send(t, {S("no_such_message")}, false);
  EXPECT_EQ(none.Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 0);
  none = Send(t, {S("no_such_message")}, true);
  EXPECT_EQ(none.Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("scratch/t"), std::string::npos);
  // Told once for the object and selector, whatever the arguments; another object is told.
  Send(t, {S("no_such_message"), DataNode(2)}, true);
  EXPECT_EQ(notices.Count(), 1);
  Send(Make<TestThing>("u"), {S("no_such_message")}, true);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_NE(notices.Last().find("scratch/u"), std::string::npos);
  // A type handler answering unhandled (it sends a message nobody answers) counts as no answer.
  NoticeCatcher more;
  EXPECT_EQ(Send(t, {S("nobody")}).Type(), kDataUnhandled);
  // The inner miss (no_such_message to t) was told above: only this one is.
  EXPECT_EQ(more.Count(), 1);
  // The notice prints the whole message list: node 0 is a placeholder and the selector stands at
  // node 1.
  EXPECT_NE(more.Last().find("(0 nobody)"), std::string::npos) << more.Last();
  // HandleType runs the type handler alone.
  EXPECT_EQ(t->HandleType(List({DataNode(0), S("bump"), DataNode(1)}).Ptr()).LiteralInt(), 2);
  // TestThing itself answers ping, but its type does not, so going to the type handler alone finds
  // nothing.
  EXPECT_EQ(t->HandleType(List({DataNode(0), S("ping")}).Ptr()).Type(), kDataUnhandled);
}

// The selector is read from node 1. The first message is too short to have one and the second has
// a number there; each earns its own notice.
TEST_F(ObjectTest, MessagesWithoutASelectorAreUnhandled) {
  TestThing* t = Make<TestThing>("t");
  NoticeCatcher notices;
  EXPECT_EQ(t->Handle(List({DataNode(0)}).Ptr(), true).Type(), kDataUnhandled);
  EXPECT_EQ(t->Handle(List({DataNode(0), DataNode(5)}).Ptr(), true).Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 2);
}

TEST_F(ObjectTest, CopyCarriesNoteTypeAndTypedValuesWithinAClass) {
  TestThing* from = Make<TestThing>("from");
  from->SetType(Symbol("fast"));
  from->SetProperty(Symbol("bonus"), DataNode(9));
  from->SetNote("n");
  TestThing to;
  to.Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(to.Type(), Symbol("fast"));
  EXPECT_EQ(to.Property(Symbol("bonus"), true)->LiteralInt(), 9);
  // TestOther is a different class, so the type and its values stay behind while the note, which
  // belongs to the common base, still comes across.
  TestOther other;
  other.Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(other.Type(), Symbol());
  EXPECT_EQ(Text(Send(&other, {S("note")})), "n");
}

TEST_F(ObjectTest, RevisionsAreLastInFirstOut) {
  Cvn::Object::PushRev(1);
  Cvn::Object::PushRev(2);
  EXPECT_EQ(Cvn::Object::PopRev(), 2);
  EXPECT_EQ(Cvn::Object::PopRev(), 1);
  NoticeCatcher notices;
  // Popping with nothing pushed answers 0 and reports it, so an unbalanced pair shows up as a
  // notice.
  EXPECT_EQ(Cvn::Object::PopRev(), 0);
  EXPECT_EQ(notices.Count(), 1);
}
