/*
 * Writes objects and data arrays to memory streams and reads them back, checking the bytes and the
 * restored state. A saved object is a revision, its type's name, its typed values as an array of
 * keys and values, and then a note; SaveRest and LoadRest handle the part after the type. Damaged
 * input, older revisions and proxy directories, whose behaviour also depends on the global
 * gLoadingProxyFromDisk, get streams or flags set up by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/DataBinary.h"
#include "script/DataFunc.h"
#include "script/ObjTestUtil.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"
#include "util/String.h"

namespace {
using ObjectSaveTest = ObjectsTest;

// A stream of the platform's cached form.
class CachedStream : public MemStream {
 public:
  bool Cached() const override { return true; }
};

std::string Note(Cvn::Object* o) {
  return o->Handle(List({DataNode(0), S("note")}).Ptr(), false).TextOrNull();
}

// Gives -999 for a property that is absent or not an integer, so a failed lookup shows up as a
// plain mismatch and not as a crash.
int IntProp(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), false);
  return v && v->Type() == kDataInt ? v->LiteralInt() : -999;
}

std::string ObjectSavePrinted(const DataArray* a) {
  String s;
  a->Print(s, kDataArray, true);
  return s.c_str();
}
}  // namespace

TEST_F(ObjectSaveTest, ArraysRoundTripEveryKindOfNode) {
  DataArray* a =
      DataReadString(R"(1 2.5 sym "a \q text" $save_var {+ 1 2} [pos x] (nested (deep)))");
  ASSERT_NE(a, nullptr);
  TestThing* t = Make<TestThing>("target");
  DataArrayPtr held(a);
  a->Release();
  // The text gives nodes 0 to 7; the three added at 8 to 10, an object, a function and an
  // unhandled node, are set directly.
  held->Resize(held->Size() + 3);
  held->Node(held->Size() - 3) = DataNode(t);
  held->Node(held->Size() - 2) = DataNode(DataFindFunc(Symbol("+")));
  held->Node(held->Size() - 1) = DataNode(kDataUnhandled, 0);
  MemStream s;
  s << held.Ptr();
  const DataArray* none = nullptr;
  s << none;
  s.Seek(0, BinStream::kSeekBegin);
  DataArray* back = nullptr;
  s >> back;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ObjectSavePrinted(back), ObjectSavePrinted(held.Ptr()));
  EXPECT_EQ(back->Node(8).GetObj(), t);
  EXPECT_EQ(back->Node(4).Var(), DataVariable("save_var"));
  EXPECT_EQ(back->Node(5).Type(), kDataCommand);
  back->Release();
  // Starts non-null, so a null result can come from the stream alone.
  DataArray* null = held.Ptr();
  s >> null;
  EXPECT_EQ(null, nullptr);
  EXPECT_TRUE(s.Eof());
}

TEST_F(ObjectSaveTest, DamagedArraysReadAsNullWithANotice) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"cut short", {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"negative count", {1, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"framing byte", {7}},
      {"glob size", {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20, 0, 5}},
  };
  for (const Case& c : cases) {
    MemStream s;
    s.Write(c.bytes.data(), int(c.bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    DataArray* a = nullptr;
    s >> a;
    // A failed read hands out no half-built array, so there is nothing for the caller to release.
    EXPECT_EQ(a, nullptr) << c.name;
    EXPECT_GE(notices.Count(), 1) << c.name;
  }
}

TEST_F(ObjectSaveTest, AnObjectRoundTripsItsTypeTypedValuesAndNote) {
  TestThing* pal = Make<TestThing>("pal");
  TestThing* t = Make<TestThing>("t");
  t->SetType(Symbol("fast"));
  // bonus replaces a default, friend is a key the type lacks, and the path (tags 0) changes one
  // element of an array.
  t->SetProperty(Symbol("bonus"), DataNode(9));
  t->SetProperty(Symbol("friend"), DataNode(pal));
  t->SetProperty(DataArrayPtr(S("tags"), DataNode(0)).Ptr(), S("q"));
  t->SetNote("a note");
  MemStream s;
  t->Save(s);
  // Revision 2 and the type's name lead, big-endian.
  const uint8_t head[] = {0, 0, 0, 2, 0, 0, 0, 4, 'f', 'a', 's', 't'};
  // The buffer must hold 4 + 4 + 4 bytes before memcmp reads them: the revision, the length of the
  // name, and the name fast.
  ASSERT_GE(s.BufferSize(), int(sizeof(head)));
  EXPECT_EQ(std::memcmp(s.Buffer(), head, sizeof(head)), 0);
  s.Seek(0, BinStream::kSeekBegin);
  TestThing* copy = Make<TestThing>("copy");
  copy->Load(s);
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(copy->Type(), Symbol("fast"));
  EXPECT_EQ(IntProp(copy, "bonus"), 9);
  EXPECT_EQ(copy->Property(Symbol("friend"), true)->GetObj(), pal);
  EXPECT_EQ(copy->Property(DataArrayPtr(S("tags"), DataNode(0)).Ptr(), true)->LiteralSym(),
            Symbol("q"));
  EXPECT_EQ(Note(copy), "a note");
  // The loaded values hold their objects like set ones: a deleted friend reads null.
  delete pal;
  EXPECT_EQ(copy->Property(Symbol("friend"), true)->GetObj(), nullptr);
}

TEST_F(ObjectSaveTest, ACachedStreamStoresNoNote) {
  Cvn::Object* o = Make<Cvn::Object>("o");
  o->SetNote("dropped");
  CachedStream s;
  o->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  Cvn::Object back;
  back.Load(s);
  // Load must leave out the note on such a stream too, or it would look for bytes that Save never
  // wrote.
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(Note(&back), "");
}

TEST_F(ObjectSaveTest, OlderRevisions) {
  // Revision 0: no note; the bytes after the typed values are not read.
  MemStream s;
  s << int32_t(0) << "" << uint8_t(0) << int32_t(77);
  s.Seek(0, BinStream::kSeekBegin);
  Cvn::Object o;
  o.SetNote("kept?");
  o.Load(s);
  // 4 bytes of revision, 4 for the length of the empty type name and 1 for the absent values; the
  // 77 is left unread.
  EXPECT_EQ(s.Tell(), 9);
  EXPECT_EQ(Note(&o), "kept?");
  // Revision 1 and a later revision (read as 2) carry a note.
  for (int32_t rev : {1, 7}) {
    MemStream r;
    r << rev << "" << uint8_t(0) << "noted";
    r.Seek(0, BinStream::kSeekBegin);
    Cvn::Object p;
    p.Load(r);
    EXPECT_TRUE(r.Eof()) << rev;
    EXPECT_EQ(Note(&p), "noted") << rev;
  }
}

TEST_F(ObjectSaveTest, AProxyDirectorySavesOnlyTheValuesMarkedForIt) {
  ObjectDir* proxy = Make<ObjectDir>("proxy");  // held in the scratch directory
  proxy->SetType(Symbol("proxied"));
  proxy->SetProperty(Symbol("keep"), DataNode(5));
  proxy->SetProperty(Symbol("plain"), DataNode(6));
  struct Case {
    bool fromDisk;
    const char* saved;
  };
  for (const Case& c : {Case{false, "keep"}, Case{true, "plain"}}) {
    // The flag turns the choice round: normally the value marked proxy_save is saved, and while a
    // proxy is being loaded from disk the unmarked one is.
    gLoadingProxyFromDisk = c.fromDisk;
    MemStream s;
    proxy->SaveRest(s);
    // The flag is global and would change later saves if left set.
    gLoadingProxyFromDisk = false;
    s.Seek(0, BinStream::kSeekBegin);
    DataArray* pairs = nullptr;
    s >> pairs;
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->Size(), 2);
    EXPECT_EQ(pairs->Node(0).LiteralSym(), Symbol(c.saved));
    pairs->Release();
  }
  // A top-level directory saves everything.
  auto* top = new ObjectDir;
  // A directory named in itself has no parent directory, so it counts as top-level.
  top->SetName("top", top);
  top->SetType(Symbol("proxied"));
  top->SetProperty(Symbol("keep"), DataNode(1));
  top->SetProperty(Symbol("plain"), DataNode(2));
  MemStream all;
  top->SaveRest(all);
  all.Seek(0, BinStream::kSeekBegin);
  DataArray* pairs = nullptr;
  all >> pairs;
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs->Size(), 4);
  pairs->Release();
  delete top;
}

TEST_F(ObjectSaveTest, LoadingAProxysOwnFileKeepsWhatItsParentGave) {
  // The proxy's own file holds keep 1 and plain 7.
  MemStream file;
  DataArrayPtr stored = List({S("keep"), DataNode(1), S("plain"), DataNode(7)});
  file << stored.Ptr();
  for (bool oldProxy : {false, true}) {
    ObjectDir* proxy = Make<ObjectDir>(oldProxy ? "old" : "new");
    proxy->SetType(Symbol("proxied"));
    proxy->SetProperty(Symbol("keep"), DataNode(5));   // given by the parent
    proxy->SetProperty(Symbol("plain"), DataNode(6));
    file.Seek(0, BinStream::kSeekBegin);
    gLoadingProxyFromDisk = true;
    MemStream rest;
    rest.Write(file.Buffer(), file.BufferSize());
    rest << "";  // the note
    rest.Seek(0, BinStream::kSeekBegin);
    // The stream built above carries no revision, so the one LoadRest works by is pushed first.
    Cvn::Object::PushRev(oldProxy ? 1 : 2);
    proxy->LoadRest(rest);
    gLoadingProxyFromDisk = false;
    EXPECT_EQ(IntProp(proxy, "keep"), 5);
    // The parent gave plain 6 and the file holds 7: revision 1 takes the file's value, revision 2
    // keeps the parent's. The marked keep stays at 5 under both.
    EXPECT_EQ(IntProp(proxy, "plain"), oldProxy ? 7 : 6);
  }
}

TEST_F(ObjectSaveTest, StoredValuesThatAreNotPairsAreDropped) {
  MemStream s;
  DataArrayPtr odd = List({S("key"), DataNode(1), DataNode(3)});
  // Three nodes cannot form key and value pairs, so the whole array is rejected, not just the last
  // node.
  s << int32_t(2) << "" << odd.Ptr() << "";
  s.Seek(0, BinStream::kSeekBegin);
  Cvn::Object o;
  o.SetProperty(Symbol("was"), DataNode(1));
  NoticeCatcher notices;
  o.Load(s);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(o.Property(Symbol("key"), false), nullptr);
  // Loading clears the values the object had before, even when the stored ones are dropped.
  EXPECT_EQ(o.Property(Symbol("was"), false), nullptr);
}
