/*
 * Compares the text that nodes print with exact expected strings, in a full and a compact form.
 * The full form quotes symbols, escapes strings and spreads nested lists over several lines; the
 * compact form drops the symbol quotes and the escapes and keeps a list on one line.
 */
#include <gtest/gtest.h>

#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ScriptTestUtil.h"
#include "util/String.h"

namespace {
String DataPrintPrinted(const DataNode& n, bool compact) {
  String s;
  n.Print(s, compact);
  return s;
}
}  // namespace

TEST(DataPrint, Scalars) {
  ObjectDir dir;
  Cvn::Object obj;
  obj.SetName("thing", &dir);
  DataNode* var = DataVariable("print_var");
  struct Case {
    DataNode node;
    const char* full;
    const char* compact;
  };
  const Case cases[] = {
      {DataNode(42), "42", "42"},
      {DataNode(1.5f), "1.50", "1.50"},
      {DataNode(Symbol("sym")), "'sym'", "sym"},
      {DataNode("say \"hi\""), "\"say \\qhi\\q\"", "say \"hi\""},
      {DataNode(var), "$print_var", "$print_var"},
      {DataNode(DataAdd), "+", "+"},
      {DataNode(&obj), "thing", "thing"},
      {DataNode(static_cast<Cvn::Object*>(nullptr)), "<null>", "<null>"},
      {DataNode(kDataUnhandled, 0), "invalid", "invalid"},
      {DataNode(Symbol("X"), kDataIfdef), "\n#ifdef X\n", "\n#ifdef X\n"},
      {DataNode(Symbol("X"), kDataDefine), "\n#define X\n", "\n#define X\n"},
      {DataNode(kDataEndif, 0), "\n#endif\n", "\n#endif\n"},
      {DataNode(kDataAutorun, 0), "\n#autorun\n", "\n#autorun\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataPrintPrinted(c.node, false), c.full);
    EXPECT_EQ(DataPrintPrinted(c.node, true), c.compact);
  }
  DataArray* glob = new DataArray("\x01\x02\x03", 3);
  DataNode g(glob, kDataGlob);
  // The node holds its own reference, so dropping the one from new leaves g as the only holder.
  glob->Release();
  EXPECT_EQ(DataPrintPrinted(g, false), "<glob 3>");
}

TEST(DataPrint, StringsKeepTheirQuotes) {
  DataNode s("a\"b");
  DataPrintPrinted(s, false);
  // Printing in full writes the inner quote as \q; the node's own text must come through
  // unchanged.
  EXPECT_STREQ(s.LiteralStr(), "a\"b");
}

TEST(DataPrint, ListsPrintFlatOrOnePerLine) {
  DataNode flat = ListNode({DataNode(1), DataNode(Symbol("a")), DataNode(2.0f)});
  // No element is itself a list, so the full form stays on one line.
  EXPECT_EQ(DataPrintPrinted(flat, false), "(1 'a' 2.00)");
  DataNode cmd = Cmd({DataNode(Symbol("x")), DataNode(1)});
  EXPECT_EQ(DataPrintPrinted(cmd, true), "{x 1}");
  DataNode prop(List({DataNode(Symbol("p"))}).Ptr(), kDataProperty);
  EXPECT_EQ(DataPrintPrinted(prop, false), "['p']");

  DataNode nested = ListNode({DataNode(Symbol("a")), ListNode({DataNode(Symbol("b")),
                                                               ListNode({DataNode(1)})})});
  // One inner list is enough to put each element on its own line, three spaces deeper per level;
  // the innermost (1) holds no list and stays flat.
  EXPECT_EQ(DataPrintPrinted(nested, false),
            "(\n   'a'\n   (\n      'b'\n      (1)\n   )\n)");
  EXPECT_EQ(DataPrintPrinted(nested, true), "(a (b (1)))");

  String s;
  // The cast picks the overload for arrays, since a bare nullptr has no array type.
  s << static_cast<const DataArray*>(nullptr) << " " << List({DataNode(3)}).Ptr();
  EXPECT_EQ(s, "<null> (3)");
}
