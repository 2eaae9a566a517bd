/*
 * Checks that script files handed to the load manager come back as parsed data. Each test writes
 * its input to a temporary disc, adds a loader for the path and polls until it is done, except the
 * last, which deletes its loader before any poll. The test owns the loader it gets and deletes it,
 * and the data is looked at before that.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataLoader.h"
#include "script/ScriptRun.h"
#include "support/CompiledScript.h"
#include "support/NoticeCatcher.h"
#include "support/TempDir.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

namespace {
class DataLoaderTest : public testing::Test {
 protected:
  // A loader made by the load manager for the path, polled until it is done.
  DataLoader* Load(const char* path) {
    Loader* l = TheLoadMgr.AddLoader(FilePath(".", path), kLoadFront);
    DataLoader* d = dynamic_cast<DataLoader*>(l);
    EXPECT_NE(d, nullptr) << path;
    // EXPECT_NE does not stop the test, so null is guarded here and callers assert on the result.
    if (d) TheLoadMgr.PollUntilLoaded(d);
    return d;
  }

  TempDisc mDisc;
};
}  // namespace

TEST_F(DataLoaderTest, LoadsTheBinaryFormThroughTheLoadManager) {
  WriteCompiledScript(mDisc, "config/thing.dta", "(a 1) #define kLoaderMacro (5) (b kLoaderMacro)");
  DataLoader* d = Load("config/thing.dta");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsLoaded());
  EXPECT_TRUE(d->Binary());
  EXPECT_STREQ(d->OpenedPath(), "config/gen/thing.dtb");
  ASSERT_NE(d->Data(), nullptr);
  EXPECT_EQ(ShapeNodes(d->Data()), "('a' 1) ('b' 5)");
  EXPECT_EQ(d->Data()->File(), Symbol("config/thing.dta"));
  delete d;
  // The macro defined by the file outlives its loader, so it is cleared here for later tests.
  DataSetMacro("kLoaderMacro", nullptr);

  DataLoader* missing = Load("config/none.dta");
  ASSERT_NE(missing, nullptr);
  // Being loaded means only that the work has ended: a missing file gets there too, with null
  // data.
  EXPECT_TRUE(missing->IsLoaded());
  EXPECT_EQ(missing->Data(), nullptr);
  delete missing;
}

TEST_F(DataLoaderTest, ConsoleStorageIsReadAsTextThatRunsNothing) {
  mDisc.Write("nand/list.dta", "(song 1) #autorun {set $loader_ran 1} (other {cmd})");
  *DataVariable("loader_ran") = 0;
  NoticeCatcher notices;
  DataLoader* d = Load("nand/list.dta");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->Binary());
  ASSERT_NE(d->Data(), nullptr);
  EXPECT_EQ(ShapeNodes(d->Data()), "('song' 1) ('other' {'cmd'})");
  // Running the #autorun body would have left 1 here.
  EXPECT_EQ(DataVariable("loader_ran")->Int(), 0);
  EXPECT_GE(notices.Count(), 1);
  delete d;
}

TEST_F(DataLoaderTest, AnUnfinishedLoaderCanBeDeleted) {
  WriteCompiledScript(mDisc, "x.dta", "(a)");
  Loader* l = TheLoadMgr.AddLoader(FilePath(".", "x.dta"), kLoadBack);
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->IsLoaded());
  delete l;
}
