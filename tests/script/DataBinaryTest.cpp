/*
 * Checks the binary form of script arrays from both sides: exact bytes for what is written, and
 * hand-made or damaged bytes for what is read. Saved turns an array into a byte string and Loaded
 * turns one back, so most tests are a trip through one or both. An array that loads belongs to the
 * caller, who must release it. Input that breaks the format has to give null and a notice.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/BufStream.h"
#include "util/MemStream.h"
#include "util/String.h"

namespace {
DataNode Sym(const char* s) { return DataNode(Symbol(s)); }

std::string Saved(const DataArray* a) {
  MemStream s;
  s << a;
  // The length is passed along because the encoding is full of zero bytes, which would end a C
  // string early.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Reads bytes back as one framed array; null when refused.
DataArray* Loaded(const std::string& bytes) {
  // The stream wants a mutable buffer, though it is only read from here.
  BufStream s(const_cast<char*>(bytes.data()), int(bytes.size()));
  DataArray* a = nullptr;
  s >> a;
  return a;
}

std::string Printed(const DataArray* a) {
  String out;
  a->Print(out, kDataArray, true);
  return out.c_str();
}

DataNode Glob(const char* bytes, int n) {
  DataArray* bytesArray = new DataArray(bytes, n);
  DataNode node(bytesArray, kDataGlob);
  // The node holds its own reference, so the one from construction is given back and the node is
  // left as sole owner.
  bytesArray->Release();
  return node;
}
}  // namespace

TEST(DataBinary, TheEncodingByKind) {
  DataArrayPtr a = List({5, Sym("ab"), DataNode("x"), 1.5f, ListNode({}), Glob("\x01\x02", 2)});
  a->SetFileLine(Symbol("f.dta"), 7);
  // Numbers are big-endian and each node is a 4-byte kind followed by its value. Texts carry a
  // length and no terminator; a glob's 16-bit size is negated, so 2 bytes give ff fe. The nested
  // list repeats the 6-byte header but not the framing byte. Explicit lengths keep the embedded
  // zeros, and splitting "\x02" from "ab" stops the letters from being read as hex digits.
  std::string want = std::string("\x01", 1) +                          // framing
                     std::string("\x00\x06\x00\x07\x00\x00", 6) +        // count, line, reserved
                     std::string("\x00\x00\x00\x00\x00\x00\x00\x05", 8) +  // int 5
                     std::string("\x00\x00\x00\x05\x00\x00\x00\x02" "ab", 10) +
                     std::string("\x00\x00\x00\x12\x00\x00\x00\x01" "x", 9) +
                     std::string("\x00\x00\x00\x01\x3f\xc0\x00\x00", 8) +
                     std::string("\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00", 10) +
                     std::string("\x00\x00\x00\x14\xff\xfe\x01\x02", 8);
  EXPECT_EQ(Saved(a.Ptr()), want);
  EXPECT_EQ(Saved(nullptr), std::string("\x00", 1));
}

TEST(DataBinary, EveryValueKindRoundTrips) {
  ObjectDir dir;
  Cvn::Object obj;
  obj.SetName("target", &dir);
  ObjectDir* savedDir = gDataDir;
  // Objects are stored by name and looked up again on loading, so the current directory must be
  // the one that holds "target".
  gDataDir = &dir;
  DataNode var(DataVariable("binary_test_var"));
  DataNode func(DataFindFunc("+"));
  ASSERT_EQ(func.Type(), kDataFunc);
  DataArrayPtr a = List({-7, 0.25f, var, func, DataNode(&obj), DataNode(static_cast<Cvn::Object*>(nullptr)),
                         Sym("sym"), Sym(""), DataNode(kDataUnhandled, 0),
                         ListNode({1, ListNode({2})}), Cmd({Sym("+"), 1, 2}), DataNode(""),
                         DataNode("with\nline"), Glob("\x00\xff", 2),
                         DataNode(List({Sym("prop")}).Ptr(), kDataProperty)});
  a->SetDeprecated(3);
  // The file name is not part of the bytes. Loaded arrays take the name set here, nested ones
  // included, so it must be set before loading.
  DataArray::SetFile("roundtrip.dta");
  DataArray* back = Loaded(Saved(a.Ptr()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Printed(back), Printed(a.Ptr()));
  ASSERT_EQ(back->Size(), a->Size());
  for (int i = 0; i < a->Size(); i++) EXPECT_EQ(back->Type(i), a->Type(i)) << i;
  EXPECT_EQ(back->Node(2).Var(), DataVariable("binary_test_var"));
  EXPECT_EQ(back->Node(3).Func(), func.Func());
  EXPECT_EQ(back->GetObj(4), &obj);
  EXPECT_EQ(back->Deprecated(), 3);
  EXPECT_EQ(back->File(), Symbol("roundtrip.dta"));
  EXPECT_EQ(back->Array(9)->File(), Symbol("roundtrip.dta"));
  // The command comes back as something that can run, not just as nodes that print alike.
  EXPECT_EQ(back->Command(10)->Execute().Int(), 3);
  back->Release();
  gDataDir = savedDir;
}

TEST(DataBinary, NamesThatMatchNothing) {
  NoticeCatcher notices;
  // A function nobody registered is kept as its name; an object nobody has is null.
  std::string bytes = std::string("\x01\x00\x02\x00\x00\x00\x00", 7) +
                      std::string("\x00\x00\x00\x03\x00\x00\x00\x07" "no_func", 15) +
                      std::string("\x00\x00\x00\x04\x00\x00\x00\x06" "nobody", 14);
  DataArray* a = Loaded(bytes);
  ASSERT_NE(a, nullptr);
  // The function's kind changes to symbol, while the object keeps its kind and loses only its
  // pointer.
  EXPECT_EQ(a->Type(0), kDataSymbol);
  EXPECT_EQ(a->Sym(0), Symbol("no_func"));
  EXPECT_EQ(a->Type(1), kDataObject);
  EXPECT_EQ(a->GetObj(1), nullptr);
  a->Release();
}

TEST(DataBinary, DamagedDataIsRefusedWithANotice) {
  DataArrayPtr good = List({1, Sym("name"), DataNode("text"), ListNode({2.5f, Glob("ab", 2)})});
  std::string bytes = Saved(good.Ptr());
  // Cut anywhere: refused.
  for (size_t n = 0; n < bytes.size(); n++) {
    NoticeCatcher notices;
    DataArray* a = Loaded(bytes.substr(0, n));
    EXPECT_EQ(a, nullptr) << n;
    if (a) a->Release();
    EXPECT_GE(notices.Count(), 1) << n;
  }
  // The sizes are what the loader must not believe: 7f ff promises 32767 nodes where 8 bytes hold
  // one, and ff ff reads as -1. A glob size of 2 is refused because valid ones are written
  // negative.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a huge count", std::string("\x01\x7f\xff\x00\x00\x00\x00", 7) + std::string(8, '\0')},
      {"a negative count", std::string("\x01\xff\xff\x00\x00\x00\x00", 7)},
      {"a negative kind", std::string("\x01\x00\x01\x00\x00\x00\x00\xff\xff\xff\xfe", 11)},
      {"a string of 2 GB", std::string("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x12\x7f\xff\xff\xff", 15)},
      {"a negative string", std::string("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x12\xff\xff\xff\xff", 15)},
      {"a positive glob size", std::string("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x14\x00\x02" "ab", 15)},
      {"a bad framing byte", std::string("\x02\x00\x00\x00\x00\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    DataArray* a = Loaded(c.bytes);
    EXPECT_EQ(a, nullptr) << c.what;
    if (a) a->Release();
    EXPECT_GE(notices.Count(), 1) << c.what;
  }
}

// Kinds without a value (10 to 15, 21 to 31, 38 and above) are read as their type alone: each
// becomes an empty node with a notice, and what follows loads.
TEST(DataBinary, NodesOfKindsWithoutAValueAreReadAsTheirTypeAlone) {
  std::string bytes = std::string("\x01\x00\x05\x00\x00\x00\x00", 7);
  // Four bytes per node, the kind in the last. If the loader took value bytes for any of them, the
  // int 5 behind them would be misread.
  for (uint8_t kind : {10, 21, 38, 100}) bytes += std::string("\x00\x00\x00", 3) + char(kind);
  bytes += std::string("\x00\x00\x00\x00\x00\x00\x00\x05", 8);
  NoticeCatcher notices;
  DataArray* a = Loaded(bytes);
  ASSERT_NE(a, nullptr) << notices.Last();
  EXPECT_EQ(Printed(a), "(0 0 0 0 5)");
  EXPECT_EQ(notices.Count(), 4);
  EXPECT_TRUE(notices.Saw("a node of kind 21")) << notices.Last();
  a->Release();
}

TEST(DataBinary, NestingIsBounded) {
  // Each outer level is 10 bytes: a header with count 1 and the kind of a list. The innermost is
  // an empty header, so depth 3 takes 1 + 2 x 10 + 6 = 27 bytes.
  auto nested = [](int depth) {
    std::string bytes("\x01", 1);
    for (int i = 0; i < depth - 1; i++) bytes += std::string("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x10", 10);
    bytes += std::string("\x00\x00\x00\x00\x00\x00", 6);
    return bytes;
  };
  DataArray* ok = Loaded(nested(kDataMaxLoadDepth));
  EXPECT_NE(ok, nullptr);
  if (ok) ok->Release();
  NoticeCatcher notices;
  // The limit itself still loads and one level more does not. The depth of 100000 shows that the
  // loader stops at the limit and does not first descend through all of it.
  EXPECT_EQ(Loaded(nested(kDataMaxLoadDepth + 1)), nullptr);
  EXPECT_EQ(Loaded(nested(100000)), nullptr);
  EXPECT_GE(notices.Count(), 2);
}
