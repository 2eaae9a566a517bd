// The story's definitions as the configuration gives them, and its queries and script messages,
// with and without a story being played.
#include "frontend/StoryHint.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPrize.h"
#include "support/NoticeCatcher.h"
#include "StoryFixture.h"
#include "ui/UILabel.h"

namespace {
// Runs a script message to the story and answers the result.
DataNode Send(Story* story, const char* msg) {
  // The text parses to an outer array with the message inside it, so "(mode)" yields an array
  // whose first node is the message.
  DataArray* a = DataReadString(msg);
  DataArray* m = a->Array(0);
  // The extra reference keeps the message alive when the outer array that held it is released on
  // the next line; without it the insert below could touch freed memory.
  m->AddRef();
  a->Release();
  // The handler finds the message's name in node 1, so the story goes in front of it: (mode)
  // becomes (story mode).
  m->Insert(0, DataNode(static_cast<Cvn::Object*>(story)));
  DataNode r = story->Handle(m, false);
  m->Release();
  return r;
}

// Turns symbols into text, so a list can be compared with plain string literals and a mismatch
// prints readable names.
std::vector<std::string> Names(const std::vector<Symbol>& list) {
  std::vector<std::string> out;
  for (Symbol s : list) out.push_back(s.Str());
  return out;
}

using StoryDefinitions = StoryFixture;
}  // namespace

TEST_F(StoryDefinitions, ChaptersBringTheirSettingsAndTheStarsFromTheConfiguration) {
  ChapterData& data = mStory->GetChapterData();
  ASSERT_EQ(data.mChapters.size(), 3u);
  // Chapter numbers start at 1 and the list at 0, so index 1 is chapter 2. The bonus chapter's
  // number 0, checked below, keeps it apart from the numbered ones.
  EXPECT_EQ(data.mChapters[1]->ChapterNumber(), 2);
  EXPECT_EQ(data.mChapters[1]->NumSongs(), 4);
  EXPECT_EQ(data.mBonusChapter->ChapterName(), Symbol("bonus_chapter"));
  EXPECT_EQ(data.mBonusChapter->ChapterNumber(), 0);
  EXPECT_TRUE(data.mBonusChapter->IsBonusChapter());
  EXPECT_EQ(Names(data.mFreeVideos), (std::vector<std::string>{"intro_movie"}));
  StoryChapter* c1 = Chapter("c1");
  EXPECT_TRUE(c1->HasAccomplishmentForPlaying());
  EXPECT_FALSE(Chapter("c2")->HasAccomplishmentForPlaying());
  EXPECT_STREQ(c1->LoadingScreen(), "c1_loading");
  // c3 answers null, not an empty text, so a caller must test the pointer before reading it.
  EXPECT_EQ(Chapter("c3")->LoadingScreen(), nullptr);
  // No chapter changes the rules of play.
  for (StoryChapter* c : data.mChapters) {
    // One expectation covers three flags, so a failure says that a rule was changed but not which
    // one.
    EXPECT_FALSE(c->GetNoSurge() || c->GetNoCrowdMeter() || c->GetNoBackFromBrink());
    EXPECT_EQ(c->GetWinMetric(), 0);
  }
  // The chapter's challenge is known to the song library by the chapter's id.
  EXPECT_EQ(TheSongMgr->GetSongIDFromShortName(Symbol("c2")), 102);
  EXPECT_EQ(StoryChapter::MaxStarsPerSong(), 5);
  // c2 has 4 songs at no more than 5 stars each, so mastering its challenge takes 4 * 5 = 20. A
  // name that is no chapter needs 0.
  EXPECT_EQ(mStory->GetStarsNeededToMasterChallenge(Symbol("c2")), 20);
  EXPECT_EQ(mStory->GetStarsNeededToMasterChallenge(Symbol("nowhere")), 0);
  // The bonus chapter's name finds it, but it has no challenge.
  EXPECT_EQ(mStory->FindChapter(Symbol("bonus_chapter")), data.mBonusChapter);
  EXPECT_FALSE(mStory->IsChapterChallenge(Symbol("bonus_chapter")));
  EXPECT_TRUE(mStory->IsChapterChallenge(Symbol("c3")));
  // The name is a property, read and written.
  EXPECT_EQ(c1->Property(Symbol("chapter_name"), true)->Sym(), Symbol("c1"));
  // The write comes last because it renames the chapter in place, and the checks above rely on the
  // name c1.
  c1->SetProperty(Symbol("chapter_name"), DataNode("x"));
  EXPECT_EQ(c1->ChapterName(), Symbol("x"));
}

// The story here is built from the configuration below, not the fixture's. The second a ends the
// chapters, so a and b stay and c is lost although its own name is new; in the same way the second
// h1 leaves a single hint.
TEST(StoryLists, ARepeatedNameEndsItsListAndKeepsWhatCameBefore) {
  ScopedConfig config(R"(
(song_mgr)
(story (default_difficulty 1) (max_stars_per_song 5)
   (chapter_data
      (chapters (a (id 201) (songs s1)) (b (id 202)) (a (id 203)) (c (id 204)))
      (bonus_chapter (songs s2)))
   (bonuses
      (memorabilia (m1 (unlock_info (unlock_type 5))) (m2 (unlock_info (unlock_type 1) (unlock_source s1)))
                   (m1 (unlock_info (unlock_type 5))) (m3 (unlock_info (unlock_type 5))))
      (prizes (p1 (prize_type 2) (required_memo_count 1)) (p2 (prize_type 2) (required_memo_count 1))
              (p1 (prize_type 2) (required_memo_count 1))))
   (hints (h1 (cond {== 1 1})) (h1 (cond {== 1 1})) (h2 (cond {== 1 1})))))");
  // The song library is set up once the configuration is in place and before the story, whose
  // constructor is handed it.
  TheSongMgr->Init();
  BandUserMgr users;
  // The catcher has to exist before the story, since the definitions are read in the story's
  // constructor.
  NoticeCatcher notices;
  Story story(SystemConfig("story"), *TheSongMgr, users, true);
  // Nothing is said about a repeated name.
  EXPECT_FALSE(notices.Saw("story: ")) << notices.Last();
  const struct {
    const char* list;
    size_t kept;
  } kCases[] = {{"chapters", 2}, {"memorabilia", 2}, {"prizes", 2}, {"hints", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    // A name that matches none of the first three falls through to the hints, so a new row in the
    // table needs a branch of its own here.
    size_t n = std::string(c.list) == "chapters"      ? story.GetChapterData().mChapters.size()
               : std::string(c.list) == "memorabilia" ? story.GetMemorabiliaMap().size()
               : std::string(c.list) == "prizes"      ? story.GetPrizesMap().size()
                                                      : story.GetHints().size();
    EXPECT_EQ(n, c.kept);
  }
  // Only the first of the two kept memorabilia is a bonus item.
  EXPECT_EQ(Names(story.GetBonusMemorabilia()), (std::vector<std::string>{"m1"}));
  // The configuration's names, read again, still list every chapter.
  DataNode all = DataNode(story.GetChapterChallengeArray(), kDataArray);
  // The node holds its own reference to the array. This gives up the one that came with the call,
  // so the array lives exactly as long as the node.
  all.LiteralArray()->Release();
  std::vector<Symbol> names;
  for (int i = 0; i < all.LiteralArray()->Size(); i++) names.push_back(all.LiteralArray()->Sym(i));
  EXPECT_EQ(Names(names), (std::vector<std::string>{"a", "b", "a", "c"}));
  // Prize indices follow the list; one past the last finds nothing.
  EXPECT_EQ(story.GetPrize(1)->GetName(), Symbol("p2"));
  EXPECT_EQ(story.GetPrize(2), nullptr);
  // The song library is global, so what Init set up would otherwise still be there for the tests
  // that follow.
  TheSongMgr->Terminate();
}

TEST(StoryLists, MoreThanARecordHoldsOrANameTooLongForItIsLeftOutWithANotice) {
  std::string chapters;
  // Sixteen chapters, ch0 to ch15 with ids 300 to 315, are two more than are kept, so the notice
  // can be seen to name the first one dropped, ch14.
  for (int i = 0; i < 16; i++) chapters += "(ch" + std::to_string(i) + " (id " + std::to_string(300 + i) + "))";
  // A name of 47 characters cannot fit: a record gives each name 50 bytes, 4 of them for its
  // length, which leaves 46 at most.
  std::string text = "(song_mgr) (story (default_difficulty 1) (max_stars_per_song 5) (chapter_data (chapters " + chapters +
                     ")) (bonuses (memorabilia (" + std::string(47, 'm') +
                     " (unlock_info (unlock_type 5)))) (prizes)) (hints))";
  ScopedConfig config(text.c_str());
  TheSongMgr->Init();
  BandUserMgr users;
  NoticeCatcher notices;
  Story story(SystemConfig("story"), *TheSongMgr, users, true);
  // The bonus chapter takes the fifteenth chapter state of a band's record.
  EXPECT_EQ(story.GetChapterData().mChapters.size(), 14u);
  EXPECT_TRUE(notices.Saw("the story defines more than 14 chapters; ch14 and those after it are left out"));
  // The long name is left out rather than shortened, and as it was the only item the map stays
  // empty.
  EXPECT_TRUE(story.GetMemorabiliaMap().empty());
  EXPECT_TRUE(notices.Saw("is too long for a band's record"));
  TheSongMgr->Terminate();
}

TEST_F(StoryDefinitions, TheMemorabiliaOfASourceRunByKindAndTheBonusOnesStandApart) {
  const std::vector<Symbol>* c1 = Story::GetMemosForSymbol(mStory->GetSymbolToMemosMap(), Symbol("c1"));
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(Names(*c1), (std::vector<std::string>{"m_c1_done", "m_c1_challenge", "m_c1_mastered"}));
  EXPECT_EQ(Names(*Story::GetMemosForSymbol(mStory->GetSymbolToMemosMap(), Symbol("s1"))),
            (std::vector<std::string>{"m_s1_three", "m_s1_master"}));
  // A source without memorabilia gives null, not an empty list, so the result needs a test before
  // use.
  EXPECT_EQ(Story::GetMemosForSymbol(mStory->GetSymbolToMemosMap(), Symbol("s2")), nullptr);
  EXPECT_EQ(Names(mStory->GetBonusMemorabilia()), (std::vector<std::string>{"m_b1_bonus"}));
}

TEST(StoryLists, ItemsOfOneSourceSortByKindWithUnknownKindsLast) {
  // The kinds are written in the order 4, 9, 0, 5, 2, so neither the written order nor a sort by
  // the bare number gives the expected a0, a2, a4, a9, a5: by number alone a5 would come before
  // a9.
  ScopedConfig config(R"(
(song_mgr)
(story (default_difficulty 1) (max_stars_per_song 5) (chapter_data (chapters (k (id 401) (songs x)))) (hints)
   (bonuses (prizes) (memorabilia
      (a4 (unlock_info (unlock_type 4) (unlock_source k))) (a9 (unlock_info (unlock_type 9) (unlock_source k)))
      (a0 (unlock_info (unlock_type 0) (unlock_source k))) (a5 (unlock_info (unlock_type 5) (unlock_source k)))
      (a2 (unlock_info (unlock_type 2) (unlock_source k)))))))");
  TheSongMgr->Init();
  BandUserMgr users;
  Story story(SystemConfig("story"), *TheSongMgr, users, true);
  std::vector<std::string> order = Names(*Story::GetMemosForSymbol(story.GetSymbolToMemosMap(), Symbol("k")));
  // The ranges below step three places past the beginning, which is valid only if the list is long
  // enough.
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), (std::vector<std::string>{"a0", "a2", "a4"}));
  // Kind 5 and the unknown kind 9 rank alike, after all the others, in the order written.
  EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()), (std::vector<std::string>{"a9", "a5"}));
  TheSongMgr->Terminate();
}

TEST_F(StoryDefinitions, UnlockDescriptionsPrizeCountsAndHintConditions) {
  const struct {
    const char* memo;
    const char* token;
  } kTokens[] = {{"m_s1_three", "story_memo_unlock_songcomplete"},    {"m_s1_master", "story_memo_unlock_songmaster"},
                 {"m_c1_done", "story_memo_unlock_chaptercomplete"},   {"m_c1_challenge", "story_memo_unlock_challengecomplete"},
                 {"m_c1_mastered", "story_memo_unlock_challengemastered"}, {"m_b1_bonus", ""}};
  for (const auto& c : kTokens) {
    EXPECT_EQ(mStory->FindMemorabilia(Symbol(c.memo))->GetUnlockDescriptionToken(), Symbol(c.token)) << c.memo;
  }
  // A prize of 10 photos after 7, 9 and 10 of them.
  DataArray* cfg = DataReadString("(p (prize_type 2) (required_memo_count 10))");
  StoryPrize prize(0, *TheSongMgr, cfg->Array(0));
  cfg->Release();
  UILabel label;
  const struct {
    int unlocked;
    const char* token;
  } kPrize[] = {{7, "story_prize_unlock"}, {9, "story_prize_unlock_singular"}, {10, "story_prize_unlock"}};
  // What is still missing decides the wording: 10 - 7 = 3 and 10 - 10 = 0 take the plural token,
  // 10 - 9 = 1 the singular one. One label serves all rows, so each call must replace the token
  // set before it.
  for (const auto& c : kPrize) {
    prize.ApplyUnlockDescription(&label, c.unlocked);
    EXPECT_EQ(label.TextToken(), Symbol(c.token)) << c.unlocked;
  }
  // Hint conditions run as scripts: the last value, not 0.
  StoryHint* flag = mStory->FindHint(Symbol("h_flag"));
  *DataVariable(Symbol("story_hint_flag")) = DataNode(0);
  EXPECT_FALSE(flag->IsConditionMet());
  *DataVariable(Symbol("story_hint_flag")) = DataNode(3);
  // The condition is evaluated at each call: the same hint answers differently as soon as the
  // variable changes.
  EXPECT_TRUE(flag->IsConditionMet());
  EXPECT_TRUE(mStory->FindHint(Symbol("h_always"))->IsConditionMet());
}

TEST_F(StoryDefinitions, TheUnsavedFlagFollowsItsMaskAndTheSaveStates) {
  StoryProgress* p = NewProgress();
  // A new record starts unsaved, and the first row below depends on that: (false, 2) is expected
  // to leave the flag true.
  EXPECT_TRUE(p->IsDirtySave());
  const struct {
    bool dirty;
    int mask;
    bool after;
  } kCases[] = {{false, 2, true}, {false, 3, false}, {true, 0, false}, {true, 1, true}};
  // The rows run in sequence on one record, each starting from the flag the row before left. Bit 0
  // of the mask lets the new value in: 2 (binary 10) lacks it, so true stays; 3 (binary 11) has
  // it, so the flag turns false; 0 changes nothing; 1 sets the flag again.
  for (const auto& c : kCases) {
    p->SetDirty(c.dirty, c.mask);
    EXPECT_EQ(p->IsDirtySave(), c.after) << c.dirty << " " << c.mask;
  }
  // State 2 leaves the flag as the last row set it; state 1 clears it.
  p->SaveLoadComplete(2);
  EXPECT_TRUE(p->IsDirtySave());
  p->SaveLoadComplete(1);
  EXPECT_FALSE(p->IsDirtySave());
  // Any first argument but 0 means dirty.
  DataArray* msg = DataReadString("(x set_dirty 5 1)");
  // The x only fills node 0, which puts the name in node 1 and the arguments after it: 5 for the
  // flag and 1 for the mask. The flag was cleared just before, so the check below can pass only
  // through this message.
  EXPECT_EQ(p->Handle(msg->Array(0), false).Int(), 0);
  msg->Release();
  EXPECT_TRUE(p->IsDirtySave());
}

TEST_F(StoryDefinitions, WithoutABandEveryQuestionAnswersSafely) {
  // Placed ahead of the calls so that the count at the end covers them all: a question asked
  // without a band must give its neutral answer without a notice.
  NoticeCatcher notices;
  const struct {
    const char* msg;
    DataNode expected;
  } kCases[] = {
      {"(has_performer)", DataNode(0)},           {"(mode)", DataNode(-1)},
      {"(get_first_hint)", DataNode(Symbol())},   {"(has_hints_to_show)", DataNode(0)},
      {"(is_story_complete)", DataNode(0)},       {"(should_play_credits)", DataNode(0)},
      {"(loading_screen)", DataNode("")},         {"(story_postsong_screen)", DataNode("")},
      {"(get_chaptervideo)", DataNode(Symbol())}, {"(should_play_chapter_video)", DataNode(0)},
      {"(should_return_to_challenges)", DataNode(0)}, {"(should_skip_to_song_select)", DataNode(0)},
      {"(should_force_voiceover)", DataNode(0)},  {"(get_forced_voiceover)", DataNode(Symbol())},
      {"(should_force_loading_tip)", DataNode(0)}, {"(get_story_owner_name)", DataNode("")},
      {"(mark_hint_seen h_always)", DataNode(0)}, {"(handle_credits_finished)", DataNode(0)},
      {"(handle_current_chaptervideo_seen)", DataNode(0)},
      {"(get_memorabilia_description nothing)", DataNode(Symbol())},
      {"(get_memorabilia_image_path nothing)", DataNode("")}, {"(get_hint_name_token nothing)", DataNode(Symbol())},
      {"(server_status_changed)", DataNode(1)},
  };
  // h_always is a hint this story has, so its row is about the absent band, while the rows that
  // pass "nothing" ask for names the story lacks.
  for (const auto& c : kCases) {
    DataNode r = Send(mStory, c.msg);
    EXPECT_EQ(r, c.expected) << c.msg;
  }
  // These two messages answer with an object, so they are checked for a null pointer rather than
  // against a value in the table.
  EXPECT_EQ(Send(mStory, "(progress)").GetObj(), nullptr);
  EXPECT_EQ(Send(mStory, "(chapter)").GetObj(), nullptr);
  EXPECT_TRUE(mStory->GetAvailableChapters().empty());
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
}

TEST_F(StoryDefinitions, TheStoryBeingPlayedItsModeAndItsQuestions) {
  StoryProgress* p = NewProgress();
  EXPECT_EQ(Send(mStory, "(set_progress)").Int(), 0);  // no record given: refused
  // The mode is -1 while there is no performer, so this shows that the refused call installed
  // none.
  EXPECT_EQ(mStory->GetMode(), -1);
  mStory->SetProgress(p);
  EXPECT_EQ(mStory->GetMode(), 2);
  EXPECT_EQ(mStory->GetProgress(), p);
  // A new band starts at its first chapter, whose video it has not seen.
  EXPECT_EQ(mStory->GetCurrentChapter(), Chapter("c1"));
  EXPECT_STREQ(mStory->LoadingScreen(), "c1_loading");
  EXPECT_TRUE(mStory->ShouldPlayChapterVideo());
  // Marking the video as seen also adds it to the media the band has unlocked, as the second check
  // below shows.
  mStory->HandleCurrentChapterVideoSeen();
  EXPECT_FALSE(mStory->ShouldPlayChapterVideo());
  EXPECT_TRUE(p->IsMediaUnlocked(Symbol("c1_video")));
  // Only the first chapter is open, the encore once a bonus song is.
  std::vector<StoryChapter*> open = mStory->GetAvailableChapters();
  EXPECT_EQ(open, std::vector<StoryChapter*>{Chapter("c1")});
  // The first hint whose condition holds and that is not seen yet.
  *DataVariable(Symbol("story_hint_flag")) = DataNode(1);
  // With the flag at 1 both hints hold, so their order in the list decides and h_always comes
  // first. Once that one is marked seen, h_flag is next.
  EXPECT_EQ(Send(mStory, "(get_first_hint)").Sym(), Symbol("h_always"));
  Send(mStory, "(mark_hint_seen h_always)");
  EXPECT_EQ(Send(mStory, "(get_first_hint)").Sym(), Symbol("h_flag"));
  // After a set that unlocked photos and a prize, the photos' screen first.
  auto* local = static_cast<StoryPerformerLocal*>(mStory->GetPerformer());
  for (const char* s : {"s1", "s2", "s3"}) {
    local->SetCurrentSong(Symbol(s));
    // Asked after the song is chosen but before it is completed, so nothing an earlier round
    // unlocked may still count here. No song is chosen after the last round, so its unlocks are
    // still recent below.
    EXPECT_EQ(mStory->StoryPostSongScreen(), std::string());
    local->CompleteChapterSongSet(3, 100, false);
  }
  EXPECT_TRUE(p->HasRecentMemoUnlocks() && p->HasRecentPrizeUnlocks());
  EXPECT_STREQ(mStory->StoryPostSongScreen(), "story_new_memorabilia_screen");
  // The set finished the chapter, so the performer moved on to the next one.
  EXPECT_FALSE(mStory->ShouldSkipToSongSelect());
  EXPECT_EQ(mStory->GetCurrentChapter(), Chapter("c2"));
  // The remote performer takes the local one's place and brings a record of its own, so p is no
  // longer the story's record.
  mStory->CreateAndSetRemotePerformer();
  // Either value is accepted; what matters is that the mode is neither the local performer's 2 nor
  // the -1 of no performer.
  EXPECT_TRUE(mStory->GetMode() == 1 || mStory->GetMode() == 3);
  EXPECT_NE(mStory->GetProgress(), p);
  mStory->ClearPerformer();
  EXPECT_EQ(mStory->GetMode(), -1);
  // The one property.
  mStory->SetProperty(Symbol("win_sequence"), DataNode(7));
  // 7 was written and 1 is read back, so the property does not return the number it was given.
  EXPECT_EQ(mStory->Property(Symbol("win_sequence"), true)->Int(), 1);
}

TEST_F(StoryDefinitions, ANewBandIsGivenToTheProfileButDoesNotBecomeTheStory) {
  LocalBandUser* user = mUsers.GetLocalBandUsers().front();
  // Built by hand because the message carries an object, which the text given to Send cannot name.
  // Of the four nodes, 0 is left unset, 1 is the name, 2 the user and 3 a number.
  DataArray* msg = new DataArray(4);
  msg->Node(1) = DataNode(Symbol("create_new_progress"));
  // The dynamic_cast finds the user's Cvn::Object part at run time; if there were none, the node
  // would carry null.
  msg->Node(2) = DataNode(static_cast<Cvn::Object*>(dynamic_cast<Cvn::Object*>(user)));
  msg->Node(3) = DataNode(3);
  StoryProgress* made = mStory->Handle(msg, false).Obj<StoryProgress>();
  ASSERT_NE(made, nullptr);
  // The profile must hold the very record the message answered with, and beside it the 3 that was
  // the message's last argument.
  EXPECT_EQ(mProfiles.mProfile.mProgress, std::vector<StoryProgress*>{made});
  EXPECT_EQ(mProfiles.mProfile.mIds, std::vector<int>{3});
  EXPECT_EQ(mStory->GetPerformer(), nullptr);
  // Without a profile that can save, no band is made.
  mProfiles.mSaving = false;
  NoticeCatcher notices;
  // The same message is sent a second time, which is why it is released only after this call.
  EXPECT_EQ(mStory->Handle(msg, false).GetObj(), nullptr);
  EXPECT_TRUE(notices.Saw("a new band needs a player whose profile can save"));
  msg->Release();
  // The test deletes the record it was handed, once the last check is done.
  delete made;
}
