// The console's content manager over flash folders: discovery of pairs, mounting one content at
// a time, the song lists read as data, and damaged or hostile contents.
#include "platform/WiiContentMgr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/File.h"
#include "support/ContentTestUtil.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ReadAll.h"
#include "support/StringStream.h"

namespace {
// Runs the content manager against flash folders and compares what it finds, mounts and removes
// with the events a recorder saw. A refresh looks through the numbered folders, reports each pair,
// mounts the contents one after another where the recorder does not know them, and ends in done.
// Mounting and unmounting finish over several polls, so a test asks for them and then runs frames
// until the manager reports the awaited state.
class WiiContentMgrTest : public ContentTest {};
}  // namespace

TEST_F(WiiContentMgrTest, DiscoveryKeepsCompletePairsAndRemovesLoneHalves) {
  Pair(1, "(song_a)");
  Half(3);
  Pair(5, "(song_c)");
  Half(8);
  Pair(1, "(extra_a)", "EXTR");
  NoticeCatcher notices;
  ASSERT_TRUE(Refresh());
  // The second half lies in a folder of its own, 002 for pair 1, but is listed under the first
  // half's name with _song added.
  EXPECT_EQ(ContentNames(), (std::vector<std::string>{"HOST/001", "HOST/001_song", "HOST/005", "HOST/005_song",
                                                      "EXTR/001", "EXTR/001_song"}));
  EXPECT_TRUE(notices.Saw("HOST/003 has no partner"));
  EXPECT_TRUE(notices.Saw("HOST/008 has no partner"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/008"));
  EXPECT_TRUE(mFlash.Exists("title/HOST/005"));
  // Every callback knew the contents: none was mounted or read.
  EXPECT_EQ(mRecorder.mEvents, (std::vector<std::string>{"started", "discovered HOST/001", "discovered HOST/005",
                                                         "discovered EXTR/001", "done"}));
  // MountedOnce holds although no mount event was recorded: a content the callbacks already know
  // counts as dealt with.
  for (Content* c : TheContentMgr->Contents()) {
    EXPECT_TRUE(c->MountedOnce());
    EXPECT_EQ(c->Location(), kContentLocFlash);
  }
  EXPECT_EQ(TheWiiContentMgr.BackupCount(), 6);
}

TEST_F(WiiContentMgrTest, ContentsMountOneAtATimeAndTheirSongListsAreReadAsData) {
  Pair(1, "(song_a (name \"A\")) (song_b)");
  // Outside data: none of this may run.
  Pair(3,
       "#autorun {set $content_autorun 1}\n"
       "(song_c (script {set $content_command 1}))\n"
       "#include ../../../../../config/evil.dta\n");
  // With the recorder not knowing the contents, the refresh has to mount them to read their song
  // lists.
  mRecorder.mKnown = false;
  NoticeCatcher notices;
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(mRecorder.Only("mounted"), (std::vector<std::string>{"mounted HOST/001", "mounted HOST/001_song",
                                                                 "mounted HOST/003", "mounted HOST/003_song"}));
  EXPECT_EQ(mRecorder.Only("loaded"), (std::vector<std::string>{"loaded HOST/001 song_a song_b", "loaded HOST/003 song_c"}));
  // Four mounts took place, so a most of 1 means that each content was unmounted before the next
  // was mounted.
  EXPECT_EQ(mRecorder.mMostMounted, 1);
  EXPECT_EQ(mRecorder.mEvents.back(), "done");
  EXPECT_EQ(mRecorder.mLocations, (std::vector<ContentLocT>{kContentLocFlash, kContentLocFlash}));
  DataNode* autorun = DataVariable("content_autorun");
  DataNode* command = DataVariable("content_command");
  // The type is tested before LiteralInt is read, since a variable no script has set need not hold
  // an int.
  EXPECT_NE(autorun->Type() == kDataInt && autorun->LiteralInt() == 1, true);
  EXPECT_NE(command->Type() == kDataInt && command->LiteralInt() == 1, true);
  EXPECT_TRUE(notices.Saw("autorun")) << notices.Last();
}

TEST_F(WiiContentMgrTest, ADamagedContentIsSkippedWithANoticeAndTheOthersLoad) {
  Pair(1, "(song_a)");
  // The outer parenthesis is never closed, so the list cannot be parsed. That costs only its
  // songs: the content is still reported as loaded, with nothing in it.
  Pair(3, "(song_b (name \"unclosed\")");
  Pair(5, "(song_c)");
  CNTInjectMountFault(CNTDataTitleId("HOST"), 1, CNT_RESULT_CORRUPTED);
  mRecorder.mKnown = false;
  NoticeCatcher notices;
  ASSERT_TRUE(Refresh());
  EXPECT_TRUE(notices.Saw("HOST/001 cannot be mounted"));
  EXPECT_EQ(mRecorder.Only("failed"), std::vector<std::string>{"failed HOST/001"});
  EXPECT_EQ(mRecorder.Only("loaded"),
            (std::vector<std::string>{"loaded HOST/003 <nothing>", "loaded HOST/005 song_c"}));
  EXPECT_TRUE(notices.Saw("songs.dta")) << notices.Last();
  EXPECT_EQ(Find("HOST/001"), nullptr);  // dropped from the list
  EXPECT_NE(Find("HOST/005"), nullptr);
}

TEST_F(WiiContentMgrTest, ASecondMountUnmountsTheFirstAndFilesStayInsideTheMountedContent) {
  Pair(1, "(song_a)");
  Pair(5, "(song_c)");
  mFlash.Write("title/HOST/secret.txt", "not a content's");
  ASSERT_TRUE(Refresh());
  // False here means that the mount has only been asked for; the polls in Frames complete it. The
  // request for HOST/404 below returns false too, so a caller has to ask IsMounted to know the
  // outcome.
  EXPECT_FALSE(TheContentMgr->MountContent("HOST/001"));
  ASSERT_TRUE(Frames([] { return TheContentMgr->IsMounted("HOST/001"); }));
  EXPECT_TRUE(TheContentMgr->MountContent("HOST/001"));  // already there
  EXPECT_FALSE(TheContentMgr->MountContent("HOST/005"));
  // The first content stops counting as mounted within the second call, before another poll has
  // run.
  EXPECT_FALSE(TheContentMgr->IsMounted("HOST/001"));
  ASSERT_TRUE(Frames([] { return TheContentMgr->IsMounted("HOST/005") && TheContentMgr->RefreshDone(); }));
  EXPECT_EQ(Find("HOST/001")->GetState(), Content::kUnmounted);
  EXPECT_EQ(mRecorder.Only("mounted"), (std::vector<std::string>{"mounted HOST/001", "mounted HOST/005"}));
  // The path names no content: dlc stands for whichever one is mounted, so this reads the list of
  // 005 and not that of 001.
  File* f = NewFile("dlc/content/songs/songs.dta", kFileRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "(song_c)");
  delete f;
  // dlc maps to title/HOST/005, so the first two names lead to title/HOST/secret.txt and the third
  // to the song list of 001. All three targets exist, which shows that the null comes from
  // refusing the path and not from a missing file.
  for (const char* name : {"dlc/content/../../secret.txt", "dlc/../secret.txt", "dlc/content/../../001/content/songs/songs.dta"}) {
    File* out = NewFile(name, kFileRead);
    EXPECT_EQ(out, nullptr) << name;
    delete out;
  }
  EXPECT_FALSE(TheContentMgr->MountContent("HOST/404"));
  TheContentMgr->MountContent(Symbol());
  Frames([] { return TheContentMgr->RefreshDone(); });
  EXPECT_EQ(TheWiiContentMgr.CurrentContentHandle(), nullptr);
}

TEST_F(WiiContentMgrTest, DeletingAContentRemovesItsPairAndRefreshes) {
  Pair(1, "(song_a)");
  Pair(3, "(song_b)");
  ASSERT_TRUE(Refresh());
  EXPECT_TRUE(TheWiiContentMgr.DeleteContent("HOST/003", false));
  ASSERT_TRUE(Frames([] { return TheContentMgr->RefreshDone(); }));
  EXPECT_EQ(ContentNames(), (std::vector<std::string>{"HOST/001", "HOST/001_song"}));
  // 004 is the folder of HOST/003_song: naming the first half deletes both.
  EXPECT_FALSE(mFlash.Exists("title/HOST/004"));
  EXPECT_FALSE(TheWiiContentMgr.DeleteContent("HOST/404", true));
  // Everything but the title's own content 0 goes.
  mFlash.Write("title/HOST/000/content/base", "base");
  Send(&TheWiiContentMgr, {S("clear_nand_contents")});
  EXPECT_TRUE(mFlash.Exists("title/HOST/000"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/001"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/002"));
}

TEST_F(WiiContentMgrTest, TheScriptCommands) {
  // The rows run in order against one manager, and get_dlc_failed depends on the set_dlc_failed
  // row before it. get_mode answers 1 in flash mode and 0 in SD mode.
  struct {
    std::vector<DataNode> msg;
    int answer;
  } cases[] = {
      {{S("get_mode")}, 1},
      {{S("needs_shop_account")}, 0},
      {{S("is_sdcard_inserted")}, 0},
      {{S("get_sd_free_blocks")}, 0},
      {{S("backup_percent")}, 100},
      {{S("backup_is_finished")}, 1},
      {{S("sd_mode_check")}, 2},
      {{S("backup_check")}, 2},
      {{S("set_dlc_failed"), 1}, 0},
      {{S("get_dlc_failed")}, 1},
      {{S("refresh_done")}, 1},
      {{S("never_refreshed")}, 0},
  };
  for (const auto& c : cases) {
    DataArrayPtr msg(nullptr);
    // The command sits at node 1 and its arguments follow, so a message of two parts needs three
    // nodes.
    msg->Resize(int(c.msg.size()) + 1);
    for (size_t i = 0; i < c.msg.size(); i++) msg->Node(int(i) + 1) = c.msg[i];
    DataNode r = TheWiiContentMgr.Handle(msg.Ptr(), true);
    EXPECT_EQ(r.Type(), kDataInt) << c.msg[0].LiteralSym().Str();
    EXPECT_EQ(r.LiteralInt(), c.answer) << c.msg[0].LiteralSym().Str();
  }
  DataNode current = Send(&TheWiiContentMgr, {S("current_backup")});
  EXPECT_EQ(current.Type(), kDataSymbol);
  // remove_content of a name that is not there only asks for a refresh.
  TheContentMgr->SetRefreshRequested(false);
  Send(&TheWiiContentMgr, {S("add_content"), S("kept")});
  Send(&TheWiiContentMgr, {S("remove_content"), S("absent")});
  EXPECT_TRUE(TheContentMgr->RefreshRequested());
  EXPECT_EQ(TheContentMgr->ExtraContents().size(), 1u);
  Send(&TheWiiContentMgr, {S("remove_content"), S("kept")});
  EXPECT_TRUE(TheContentMgr->ExtraContents().empty());
}

TEST_F(WiiContentMgrTest, ARefreshWithNothingFoundEndsAndTellsOnlyItsStartAndEnd) {
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(mRecorder.mEvents, (std::vector<std::string>{"started", "done"}));
  // The bare manager, with no contents and no callbacks, goes from mounting to done in one poll.
  ContentMgr bare;
  bare.SetState(ContentMgr::kMounting);
  bare.PollRefresh();
  EXPECT_TRUE(bare.RefreshDone());
}

TEST_F(WiiContentMgrTest, BeforeTheModuleIsLinkedItsCallsFailAndSaySo) {
  CntSdRsoTerminate();
  TempDir card;
  // The card goes in first, so the false below comes from the unlinked module and not from an
  // empty slot; the same call succeeds once the module is linked again.
  CNTSDHostSetCard(card.Path().c_str());
  StringTextStream out;
  TheDebug.SetReflect(&out);
  EXPECT_FALSE(TheWiiContentMgr.SDCardInserted());
  uint32_t flags = 0;
  EXPECT_NE(CM_CNTSDNANDCheckRSO(1, 1, &flags), 0);
  // The stream is a local, so the debug output must let go of it before the test returns.
  TheDebug.SetReflect(nullptr);
  EXPECT_NE(out.mText.find("Error: call cntsdModule unlinked function."), std::string::npos);
  EXPECT_TRUE(CntSdRsoInit(nullptr));
  EXPECT_TRUE(TheWiiContentMgr.SDCardInserted());
}
