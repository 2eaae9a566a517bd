/*
 * Runs the built dtbc and mkdigests as separate programs on small files and checks their exit
 * status and what they write. Compiled scripts are compared by tree: the stored bytes are read
 * back node by node, and their shape must equal that of the same text read in process in compile
 * mode. Bytes are compared only between compiler runs, where the same input must repeat and
 * another seed must differ. The digest table is searched as text for its entries and its count.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "support/TempDir.h"
#include "util/BufStream.h"

namespace {
// The status is that of std::system, so only its being zero or not has a meaning for the callers.
int DtbcRunTool(const char* tool, const std::string& args) {
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/" + tool + " " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

// The tree of a .dtb's bytes as the compiler kept it: descrambled, directives still nodes.
std::string StoredShape(const std::string& bytes) {
  // The stream takes a pointer to writable bytes, hence the cast; it is only read from here.
  BufStream s(const_cast<char*>(bytes.data()), int(bytes.size()));
  s.EnableReadEncryption();
  // Loading the root array would carry its directives out: its nodes are read one by one, so
  // that they stay as the compiler kept them.
  uint8_t present = 0;
  // These fields with the presence byte make up the root array's seven-byte header: 1 + 2 + 2 + 2.
  // Only count is used, but all must be read to reach the first node.
  int16_t count = 0, line = 0, reserved = 0;
  s >> present >> count >> line >> reserved;
  std::string shape;
  for (int i = 0; i < count && !s.Fail(); i++) {
    DataNode n;
    // A node that does not load gives a marker in place of a shape, so the comparison fails and
    // says why.
    if (!n.Load(s)) return "<refused>";
    if (i) shape += " ";
    shape += Shape(n);
  }
  return shape;
}
}  // namespace

TEST(Dtbc, EveryKindOfTheTextRoundTripsThroughTheCompiler) {
  TempDir dir;
  const char* text =
      "(ints 1 -2 0x1F) (floats 1.5 -0.25) (texts \"a \\q quoted\\q string\" sym 'quoted sym')\n"
      "{command $variable [property path]} kDataUnhandled\n"
      "#define kMacro (1 2)\n#ifdef kMacro (yes) #else (no) #endif\n#ifndef kOther (n) #endif\n"
      "#include other.dta\n#include_opt opt.dta\n#merge merged.dta\n#autorun {print x}\n#undef kMacro\n";
  dir.Write("in.dta", text);
  ASSERT_EQ(DtbcRunTool("dtbc", dir.File("in.dta") + " " + dir.File("out/gen/in.dtb")), 0);
  std::string bytes = dir.Read("out/gen/in.dtb");
  ASSERT_FALSE(bytes.empty());
  // Compile mode keeps directives such as #ifdef as nodes, as the stored file does; without it the
  // two shapes could not be compared.
  DataArray* compiled = DataReadString(text, kDataReadCompile);
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(StoredShape(bytes), ShapeNodes(compiled));
  compiled->Release();

  // The same text compiles to the same bytes: the build is reproducible.
  ASSERT_EQ(DtbcRunTool("dtbc", dir.File("in.dta") + " " + dir.File("again.dtb")), 0);
  EXPECT_EQ(dir.Read("again.dtb"), bytes);
  ASSERT_EQ(DtbcRunTool("dtbc", "-seed 99 " + dir.File("in.dta") + " " + dir.File("seeded.dtb")), 0);
  // A seed changes the scrambled bytes and nothing else: the next check finds the same tree in
  // both files.
  EXPECT_NE(dir.Read("seeded.dtb"), bytes);
  EXPECT_EQ(StoredShape(dir.Read("seeded.dtb")), StoredShape(bytes));
}

TEST(Dtbc, TextWithFaultsDoesNotCompile) {
  TempDir dir;
  dir.Write("bad.dta", "(unclosed");
  // Here both arrays are complete and only a stray closing bracket stands between them, yet that
  // alone must fail the compile.
  dir.Write("notice.dta", "(a) ) (b)");
  EXPECT_NE(DtbcRunTool("dtbc", dir.File("bad.dta") + " " + dir.File("bad.dtb")), 0);
  EXPECT_NE(DtbcRunTool("dtbc", dir.File("notice.dta") + " " + dir.File("notice.dtb")), 0);
  EXPECT_NE(DtbcRunTool("dtbc", dir.File("missing.dta") + " " + dir.File("missing.dtb")), 0);
  EXPECT_NE(DtbcRunTool("dtbc", ""), 0);
  EXPECT_FALSE(dir.Exists("bad.dtb"));
}

TEST(Mkdigests, WritesTheTableOfTheFilesDigests) {
  TempDir dir;
  dir.Write("root/config/gen/a.dtb", "first file");
  dir.Write("root/b.dtb", "");
  // The files are named relative to the root given first, and the table lists them with "./" in
  // front.
  ASSERT_EQ(DtbcRunTool("mkdigests", dir.File("root") + " " + dir.File("table.cpp") + " config/gen/a.dtb b.dtb"), 0);
  std::string table = dir.Read("table.cpp");
  unsigned char d[20];
  // The length is that of the ten characters, without the terminating zero, to match the bytes in
  // the file.
  SHA1(reinterpret_cast<const unsigned char*>("first file"), 10, d);
  // Two bytes of the digest print as "0x12, 0x34", ten characters and a terminator, which is
  // enough to tell the entry's digest apart.
  char first[16];
  std::snprintf(first, sizeof(first), "0x%02x, 0x%02x", d[0], d[1]);
  EXPECT_NE(table.find(std::string("{\"./config/gen/a.dtb\", {") + first), std::string::npos) << table;
  EXPECT_NE(table.find("{\"./b.dtb\", {0xda, 0x39"), std::string::npos) << table;  // SHA-1 of nothing
  EXPECT_NE(table.find("const int gNumFileChecksums = 2;"), std::string::npos);
  // An empty list of files is allowed and gives a table with a count of 0, while a listed file
  // that is missing is an error.
  ASSERT_EQ(DtbcRunTool("mkdigests", dir.File("root") + " " + dir.File("empty.cpp")), 0);
  EXPECT_NE(dir.Read("empty.cpp").find("const int gNumFileChecksums = 0;"), std::string::npos);
  EXPECT_NE(DtbcRunTool("mkdigests", dir.File("root") + " " + dir.File("t.cpp") + " missing.dtb"), 0);
}
