/*
 * Drives the script "File" object by messages and compares out.txt on a temporary disc, byte for
 * byte, with the expected text. The fixture's Open gives a new object with a writable file; tests
 * that write delete the object before they read the file back.
 */
#include "script/TextFile.h"

#include <gtest/gtest.h>

#include "platform/Debug.h"
#include "platform/File.h"
#include "script/DataRead.h"
#include "script/ObjTestUtil.h"
#include "support/TempDisc.h"

namespace {
class TextFileTest : public ObjectsTest {
 protected:
  // A new "File" object writing to out.txt.
  TextFile* Open() {
    Cvn::Object* o = Cvn::Object::NewObject(Symbol("File"));
    auto* t = dynamic_cast<TextFile*>(o);
    // EXPECT is used because ASSERT cannot return from a function that yields a value, so callers
    // must check the result for null themselves.
    EXPECT_NE(t, nullptr);
    if (t) t->SetFile(NewFile("out.txt", kFileWrite | kFileCreate | kFileTruncate));
    return t;
  }

  TempDisc mDisc;
  std::string mOldRoot;
};
}  // namespace

TEST_F(TextFileTest, PrintAndPrintfWriteToTheFileWithDosLineEnds) {
  TextFile* t = Open();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ClassName(), Symbol("File"));
  EXPECT_EQ(Send(t, {S("print"), DataNode("a\nb"), DataNode(12), S("sym")}).LiteralInt(), 0);
  Send(t, {S("printf"), DataNode(" %d-%s|"), DataNode(7), DataNode("x")});
  Send(t, {S("print"), DataNode("kept\n\rend\n")});
  delete t;
  // A lone "\n" is written as "\r\n", but one already followed by "\r" is left alone, so
  // "kept\n\rend\n" gains just the final "\r".
  EXPECT_EQ(mDisc.Read("out.txt"), "a\r\nb12sym 7-x|kept\n\rend\r\n");
}

TEST_F(TextFileTest, ReflectSendsWhatCommandsPrintToTheFile) {
  TextFile* t = Open();
  ASSERT_NE(t, nullptr);
  TextStream* before = TheDebug.Reflect();
  DataArray* cmd = DataReadString("{print \"from script\"}");
  ASSERT_NE(cmd, nullptr);
  Send(t, {S("reflect"), cmd->Node(0)});
  cmd->Release();
  // The debug output goes to the file only while the commands run, so the earlier stream must be
  // back afterwards.
  EXPECT_EQ(TheDebug.Reflect(), before);
  delete t;
  EXPECT_EQ(mDisc.Read("out.txt"), "from script");
}

TEST_F(TextFileTest, WithoutAFileEveryMessageDoesNothing) {
  TextFile* t = Open();
  ASSERT_NE(t, nullptr);
  t->SetName("named", dir);  // closes the file it had
  DataNode* var = DataVariable("text_file_runs");
  *var = DataNode(0);
  DataArray* cmd = DataReadString("{set $text_file_runs 1}");
  EXPECT_EQ(Send(t, {S("reflect"), cmd->Node(0)}).LiteralInt(), 0);
  cmd->Release();
  EXPECT_EQ(var->LiteralInt(), 0);  // the commands did not run
  EXPECT_EQ(Send(t, {S("print"), DataNode("x")}).LiteralInt(), 0);
  EXPECT_EQ(Send(t, {S("printf"), DataNode("%d"), DataNode(1)}).LiteralInt(), 0);
  EXPECT_EQ(mDisc.Read("out.txt"), "");
  // The common messages still answer.
  EXPECT_STREQ(Send(t, {S("name")}).LiteralStr(), "named");
  delete t;
}
