// The story's rewards over scenes made here: the album's rows, its close-up and the marks it
// clears, its section jumps; the prizes' and videos' rows, their sort, locks and category jumps;
// the unlocked media's order; and the story music's loop by how far the band has come.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "audio/MetaMusic.h"
#include "frontend/StoryMediaPanel.h"
#include "frontend/StoryMemorabiliaPanel.h"
#include "frontend/StoryMusicPanel.h"
#include "frontend/StoryPanelUtl.h"
#include "frontend/StoryPrizePanel.h"
#include "platform/JoypadMsgs.h"
#include "render/Anim.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "StoryFixture.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "ui/UIMessages.h"
#include "ui/UIPicture.h"

namespace {
using Strings = std::vector<std::string>;

// Two chapters: ch1 plays s1 and s2 (s1 gives a1 and a2, s2 nothing) and gives c1 itself; ch2
// plays s3 and gives nothing; the encore has no songs. One bonus photo, of no chapter.
const char* const kAlbumConfig = R"(
(song_mgr)
(story
   (default_difficulty 1)
   (max_stars_per_song 5)
   (chapter_data
      (chapters (ch1 (id 101) (songs s1 s2)) (ch2 (id 102) (songs s3)))
      (bonus_chapter (id 103) (songs))
      (free_videos))
   (bonuses
      (memorabilia
         (a1 (first_text a1_name) (description_text a1_desc) (memo_art "a1")
            (unlock_info (unlock_type 0) (unlock_source s1)))
         (a2 (unlock_info (unlock_type 1) (unlock_source s1)))
         (c1 (unlock_info (unlock_type 2) (unlock_source ch1)))
         (extra (unlock_info (unlock_type 5) (unlock_source elsewhere))))
      (prizes))
   (hints))
)";

// The fixture's story with three free videos, two of them named to sort.
std::string PrizeConfig() {
  std::string s = kStoryConfig;
  const std::string from = "(free_videos intro_movie)";
  s.replace(s.find(from), from.size(), "(free_videos b_clip intro_movie a_clip)");
  return s;
}
const std::string kPrizeConfig = PrizeConfig();

// A list slot matching the name, as a list's look makes it.
struct Slot {
  explicit Slot(const char* name) {
    tmpl.SetName(name, &dir);
    slot.ResourceCopy(&tmpl);
  }
  ObjectDir dir;
  UIListLabel tmpl;
  UIListLabel slot;
};

// What a label shows: its token, else its icon, else its text.
std::string Showing(const UILabel& label) {
  if (!label.TextToken().Null()) return label.TextToken().Str();
  return label.Icon().empty() ? label.Text().c_str() : label.Icon().c_str();
}

// What the provider shows in the slot for the row.
std::string Shown(const UIListProvider& p, int data, const char* slotName) {
  Slot s(slotName);
  UILabel label;
  p.Text(0, data, &s.slot, &label);
  return Showing(label);
}

std::string Extended(const UIListProvider& p, int data, const char* name) {
  ObjectDir dir;
  UILabel* label = new UILabel;
  label->SetName(name, &dir);
  label->SetTextToken(Symbol("unchanged"));
  p.UpdateExtendedText(0, data, label);
  return Showing(*label);
}

Strings Rows(const UIListProvider& p) {
  Strings out;
  for (int i = 0; i < p.NumData(); i++) out.push_back(p.DataSymbol(i).Str());
  return out;
}

// A panel over a scene of its list (and its other objects), loaded and its rows built.
template <class P>
struct Loaded {
  Loaded(const char* list, std::initializer_list<const char*> anims = {}) {
    dir = new PanelDir;
    lst = new UIList;
    lst->SetName(list, dir);
    for (const char* a : anims) {
      auto* anim = new RndAnimatable;
      anim->SetRate(RndAnimatable::k30_fps_ui);
      anim->SetName(a, dir);
    }
    panel.SetLoadedDir(dir, false);
    panel.FinishLoad();
  }
  P panel;
  PanelDir* dir;
  UIList* lst;
};

class StoryExtrasTest : public StoryFixture {
 public:
  explicit StoryExtrasTest(const char* config = kStoryConfig) : StoryFixture(config) {
    TheTaskMgr.Init();
    TheTaskMgr.SetUISeconds(0, true);
  }
  ~StoryExtrasTest() override {
    mStory->ClearPerformer();
    TheTaskMgr.Terminate();
  }
  StoryProgress* Current() {
    StoryProgress* p = NewProgress();
    mStory->SetProgress(p);
    return p;
  }
};

class StoryAlbumTest : public StoryExtrasTest {
 public:
  StoryAlbumTest() : StoryExtrasTest(kAlbumConfig) {}
  ~StoryAlbumTest() override { mProfiles.SetBonusPhotosUnlocked(false); }
};

class StoryPrizesTest : public StoryExtrasTest {
 public:
  StoryPrizesTest() : StoryExtrasTest(kPrizeConfig.c_str()) {}
};
}  // namespace

// ---- [SECTION] The album -------------------------------------------------------------------------

TEST_F(StoryAlbumTest, TheAlbumListsEachChaptersSongPhotosThenItsOwnAndCountsOnlyThose) {
  StoryProgress* p = Current();
  p->UnlockMemorabilia(Symbol("a2"));
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  const MemorabiliaProvider* rows = album.panel.Provider();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(Rows(*rows), (Strings{"ch1", "a1", "a2", "c1", "ch2", "bonus_chapter"}));
  EXPECT_EQ(rows->Total(), 3);
  EXPECT_EQ(rows->Unlocked(), 1);
  for (int i : {0, 4, 5}) EXPECT_FALSE(rows->IsActive(i)) << i;
  // A locked row is drawn disabled; a header keeps its state.
  EXPECT_EQ(rows->ComponentStateOverride(0, 1, UIComponent::kNormal), UIComponent::kDisabled);
  EXPECT_EQ(rows->ComponentStateOverride(0, 2, UIComponent::kFocused), UIComponent::kFocused);
  EXPECT_EQ(rows->ComponentStateOverride(0, 0, UIComponent::kFocused), UIComponent::kFocused);
  EXPECT_EQ(Shown(*rows, 1, "locked_icon"), "L");
  EXPECT_EQ(Shown(*rows, 2, "locked_icon"), "");

  // With the console's bonus photos the bonus section closes the album, open without the record,
  // and the counts stay the chapters'.
  mProfiles.SetBonusPhotosUnlocked(true);
  Loaded<StoryMemorabiliaPanel> bonus("memorabilia.lst");
  rows = bonus.panel.Provider();
  EXPECT_EQ(Rows(*rows), (Strings{"ch1", "a1", "a2", "c1", "ch2", "bonus_chapter", "story_bonus_memorabilia_header",
                                  "extra"}));
  EXPECT_TRUE(rows->IsUnlocked(Symbol("extra")));
  EXPECT_EQ(Shown(*rows, 6, "header"), "story_bonus_memorabilia_header");
  EXPECT_EQ(rows->Total(), 3);
  EXPECT_EQ(rows->Unlocked(), 1);
}

TEST_F(StoryAlbumTest, APhotoIsSeenWhenTheCloseUpShowsItAndNotWhenTheListPassesOverIt) {
  StoryProgress* p = Current();
  for (const char* m : {"a1", "a2", "c1"}) {
    p->UnlockMemorabilia(Symbol(m));
    p->AddNewBonusItem(Symbol(m));
  }
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst", {"reveal.anim"});
  const MemorabiliaProvider* rows = album.panel.Provider();
  album.panel.Enter();
  // The first new photo is selected; closed, nothing is seen.
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("a1"));
  EXPECT_EQ(Shown(*rows, 1, "new"), "story_memo_new");
  album.lst->SetSelected(2, -1);
  album.panel.Handle(UIComponentScrollMsg(album.lst, nullptr), false);
  EXPECT_TRUE(p->IsBonusItemNew(Symbol("a2"))) << "scrolling over a photo does not see it";
  // Confirm opens the close-up on a2: seen at once, its mark gone.
  const DataNode r = album.panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), kActionConfirm, 0), false);
  EXPECT_EQ(r.Type(), kDataUnhandled) << "the press goes on to the list and the script";
  EXPECT_TRUE(album.panel.IsShowingCloseup());
  EXPECT_FALSE(p->IsBonusItemNew(Symbol("a2")));
  EXPECT_EQ(Shown(*rows, 2, "new"), "");
  // Paging in the close-up sees the next photo; every press is taken, even one meaning nothing.
  EXPECT_EQ(album.panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), kActionNavDown, 0), false).Int(), 1);
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("c1"));
  EXPECT_FALSE(p->IsBonusItemNew(Symbol("c1")));
  EXPECT_EQ(album.panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), kActionPageUp, 0), false).Int(), 1);
  EXPECT_TRUE(p->IsBonusItemNew(Symbol("a1")));
  // Cancel plays the reveal back; the close-up counts as open until it has.
  album.panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), kActionCancel, 0), false);
  EXPECT_TRUE(album.panel.IsShowingCloseup());
  EXPECT_TRUE(album.panel.IsHidingCloseup());
  for (int frame = 1; frame <= 5 && album.panel.IsShowingCloseup(); frame++) {
    TheTaskMgr.SetUISeconds(frame / 30.0f, false);
    TheTaskMgr.Poll();
    album.panel.Poll();
  }
  EXPECT_FALSE(album.panel.IsShowingCloseup());
}

TEST_F(StoryAlbumTest, ALockedPhotoOpensNoCloseUpAndPagingSkipsItWrappingRound) {
  StoryProgress* p = Current();
  p->UnlockMemorabilia(Symbol("a1"));
  p->UnlockMemorabilia(Symbol("c1"));
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst", {"reveal.anim"});
  album.panel.Enter();
  album.lst->SetSelected(2, -1);
  album.panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), kActionConfirm, 0), false);
  EXPECT_FALSE(album.panel.IsShowingCloseup());
  // From c1 the next unlocked photo is a1, round the end; then past locked a2 to c1.
  album.lst->SetSelected(3, -1);
  album.panel.ShowCloseup();
  album.panel.SelectNextUnlockedItem();
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("a1"));
  album.panel.SelectNextUnlockedItem();
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("c1"));
  album.panel.SelectPreviousUnlockedItem();
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("a1"));
}

TEST_F(StoryExtrasTest, SectionJumpsGoRoundTheAlbumThePreviousOneStartingTwoRowsBack) {
  Current();
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  // Headers at 0 (c1), 6 (c2), 9 (c3) and 13 (the encore); a header selected lands on the row
  // after it. c3 plays s1 again, so s1's photos are listed again there.
  ASSERT_EQ(Rows(*album.panel.Provider()),
            (Strings{"c1", "m_s1_three", "m_s1_master", "m_c1_done", "m_c1_challenge", "m_c1_mastered", "c2",
                     "m_s4_three", "m_c2_done", "c3", "m_s1_three", "m_s1_master", "m_c3_done", "bonus_chapter",
                     "m_b1_bonus"}));
  const struct {
    int from;
    bool next;
    int to;
  } cases[] = {
      {7, false, 1},   // from c2's first photo, past its own header to c1's first
      {8, false, 7},   // from c2's second, its own first
      {1, false, 14},  // from c1's first, round the end to the last section
      {1, true, 7},
      {14, true, 1},  // round the end
  };
  for (const auto& c : cases) {
    album.lst->SetSelected(c.from, -1);
    ASSERT_EQ(album.lst->SelectedData(), c.from);
    if (c.next) {
      album.panel.GotoNextCategory();
    } else {
      album.panel.GotoPreviousCategory();
    }
    EXPECT_EQ(album.lst->SelectedData(), c.to) << c.from << (c.next ? " next" : " previous");
  }
}

TEST_F(StoryAlbumTest, HeadersCountTheirChaptersPhotosAndTheEncoreStaysSecretUntilTheStoryIsComplete) {
  StoryProgress* p = Current();
  p->UnlockMemorabilia(Symbol("c1"));
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  const MemorabiliaProvider* rows = album.panel.Provider();
  Slot header("header");
  UILabel label;
  rows->Text(0, 0, &header.slot, &label);
  EXPECT_EQ(label.TextToken(), Symbol("story_memorabilia_header"));
  EXPECT_EQ(Shown(*rows, 5, "memorabilia"), "");
  // The encore's name while the story is not complete, as the arguments the header formats.
  const StoryChapter* encore = mStory->GetChapterData().mBonusChapter;
  EXPECT_FALSE(p->IsStoryComplete());
  rows->Text(0, 5, &header.slot, &label);
  EXPECT_EQ(label.TextToken(), Symbol("story_memorabilia_header"));
  ASSERT_NE(encore, nullptr);
  EXPECT_EQ(p->GetMemoUnlockedForChapter(mStory->FindChapter(Symbol("ch1")), true), 1);
}

TEST_F(StoryAlbumTest, APhotoOfALockedSongKeepsItsCaptionSecretAndItsUnlockUntold) {
  StoryProgress* p = Current();
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  const MemorabiliaProvider* rows = album.panel.Provider();
  // s1 is no bonus song: open in the library, so a1's caption shows.
  EXPECT_NE(Shown(*rows, 1, "memorabilia"), "story_photo_secret");
  EXPECT_EQ(Extended(*rows, 1, "name.lbl"), "");
  EXPECT_EQ(Extended(*rows, 1, "zoomed_description.lbl"), "");
  EXPECT_NE(Extended(*rows, 1, "unlock_description.lbl"), "");
  EXPECT_EQ(Extended(*rows, 1, "other.lbl"), "");
  EXPECT_EQ(Extended(*rows, 0, "name.lbl"), "unchanged") << "a header leaves the labels alone";
  p->UnlockMemorabilia(Symbol("a1"));
  EXPECT_EQ(Extended(*rows, 1, "name.lbl"), "a1_name");
  EXPECT_EQ(Extended(*rows, 1, "zoomed_name.lbl"), "a1_name");
  EXPECT_EQ(Extended(*rows, 1, "description.lbl"), "a1_desc");
  EXPECT_EQ(Extended(*rows, 1, "unlock_description.lbl"), "");
}

TEST_F(StoryExtrasTest, ASongsOrAChallengesPhotoOpensTheAlbumOnIt) {
  Current();
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  album.panel.Handle(Message(Symbol("select_associated_photo_for_song"), Symbol("s4")), true);
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("m_s4_three"));
  album.panel.Handle(Message(Symbol("select_associated_photo_for_challenge"), Symbol("c1")), true);
  EXPECT_EQ(album.panel.SelectedMemorabilia(), Symbol("m_c1_challenge"));
  // None: the start of the album, which the list turns into its first photo.
  album.panel.SelectAssociatedPhotoForSong(Symbol("s5"));
  EXPECT_EQ(album.lst->SelectedData(), 1);
}

TEST_F(StoryAlbumTest, APhotoWithoutItsPictureShowsNoneWithANotice) {
  StoryProgress* p = Current();
  p->UnlockMemorabilia(Symbol("a1"));
  Loaded<StoryMemorabiliaPanel> album("memorabilia.lst");
  ObjectDir dir;
  UIPicture* pic = new UIPicture;
  pic->SetName("memo_art.pic", &dir);
  NoticeCatcher notices;
  album.panel.Provider()->UpdateExtendedCustom(0, 1, pic);
  EXPECT_TRUE(pic->TexFile().empty());
  EXPECT_TRUE(notices.Saw("has no picture")) << notices.Last();
  EXPECT_TRUE(notices.Saw("a1_keep.png")) << notices.Last();
}

// ---- [SECTION] The prizes ----------------------------------------------------------------------

TEST_F(StoryPrizesTest, PrizesListByTheirPlaceAndVideosIntroFirstThenByName) {
  StoryProgress* p = Current();
  NoticeCatcher notices;
  PrizeProvider rows(p, mStory->GetPrizesMap(), mStory->GetChapterData());
  EXPECT_EQ(Rows(rows), (Strings{"story_prize_header", "p_two", "p_four", "p_never", "story_prize_chaptervideos_header",
                                 "intro_movie", "a_clip", "b_clip", "c2_film"}));
  // The sort alone, on rows given out of order: prizes by index, headers first of their kind.
  const PrizeEntry prize0{Symbol("p_two"), true, false}, prize2{Symbol("p_never"), true, false},
      header{Symbol("h"), false, true}, intro{Symbol("intro_movie"), false, false}, a{Symbol("a_clip"), false, false},
      upper{Symbol("Z_clip"), false, false};
  EXPECT_TRUE(rows.Before(prize0, prize2));
  EXPECT_FALSE(rows.Before(prize2, prize0));
  EXPECT_TRUE(rows.Before(prize2, header));
  EXPECT_TRUE(rows.Before(header, intro));
  EXPECT_TRUE(rows.Before(intro, a));
  EXPECT_FALSE(rows.Before(a, intro));
  EXPECT_TRUE(rows.Before(upper, a)) << "byte order: upper case first";
  EXPECT_FALSE(rows.Before(intro, intro));
}

TEST_F(StoryPrizesTest, ALockedPrizeKeepsItsNameSecretAndTellsWhatUnlocksIt) {
  StoryProgress* p = Current();
  PrizeProvider rows(p, mStory->GetPrizesMap(), mStory->GetChapterData());
  // p_two (row 1) unlocks with two photos.
  EXPECT_EQ(Shown(rows, 1, "prize"), "story_prize_secret");
  EXPECT_EQ(Shown(rows, 1, "locked_icon"), "L");
  EXPECT_EQ(Extended(rows, 1, "name.lbl"), "");
  EXPECT_EQ(Extended(rows, 1, "description.lbl"), "");
  EXPECT_EQ(Extended(rows, 1, "unlock_description.lbl"), "story_prize_unlock");
  EXPECT_EQ(rows.ComponentStateOverride(0, 1, UIComponent::kFocused), UIComponent::kDisabled);
  EXPECT_EQ(Extended(rows, 6, "unlock_description.lbl"), "story_chaptervideo_unlock");
  EXPECT_EQ(Shown(rows, 0, "header"), "story_prize_header");
  EXPECT_EQ(Shown(rows, 0, "prize"), "");
  EXPECT_EQ(rows.ComponentStateOverride(0, 0, UIComponent::kNormal), UIComponent::kDisabled);
  EXPECT_FALSE(rows.IsActive(4));
  // Unlocked: its unlock symbol's token, its description, no lock.
  p->UnlockPrize(Symbol("p_two"));
  EXPECT_EQ(Shown(rows, 1, "prize"), "p_two_film");
  EXPECT_EQ(Shown(rows, 1, "locked_icon"), "");
  EXPECT_EQ(Extended(rows, 1, "name.lbl"), "p_two_film");
  EXPECT_EQ(Extended(rows, 1, "unlock_description.lbl"), "");
  EXPECT_EQ(rows.ComponentStateOverride(0, 1, UIComponent::kFocused), UIComponent::kFocused);
  // A video is named locked or not.
  EXPECT_EQ(Shown(rows, 6, "prize"), "a_clip");
}

TEST_F(StoryPrizesTest, CategoryJumpsGoRoundThePreviousOneStartingTwoRowsBack) {
  Current();
  Loaded<StoryPrizePanel> prizes("prizes.lst");
  // Headers at 0 and 4; selecting one lands on the row after it.
  const struct {
    int from;
    bool next;
    int to;
  } cases[] = {
      {6, false, 5},  // from the second video, the videos' header
      {5, false, 1},  // from the first video, past the videos' header to the prizes'
      {1, false, 5},  // from the first prize, round the end to the videos'
      {1, true, 5},
      {8, true, 1},  // round the end
  };
  for (const auto& c : cases) {
    prizes.lst->SetSelected(c.from, -1);
    ASSERT_EQ(prizes.lst->SelectedData(), c.from);
    prizes.panel.Handle(Message(Symbol(c.next ? "goto_next_category" : "goto_previous_category")), true);
    EXPECT_EQ(prizes.lst->SelectedData(), c.to) << c.from << (c.next ? " next" : " previous");
  }
}

TEST_F(StoryPrizesTest, AWatchedVideoStopsBeingNewAndASavedPlaceOutlivesNewItems) {
  StoryProgress* p = Current();
  p->UnlockMedia(Symbol("b_clip"));
  p->AddNewBonusItem(Symbol("b_clip"));
  Loaded<StoryPrizePanel> prizes("prizes.lst");
  prizes.panel.Enter();
  EXPECT_EQ(prizes.panel.SelectedPrize(), Symbol("b_clip")) << "the first new item";
  EXPECT_EQ(prizes.panel.Handle(Message(Symbol("selection_is_playable_video")), true).Int(), 1);
  EXPECT_EQ(prizes.panel.Handle(Message(Symbol("get_selected_video")), true).Sym(), Symbol("b_clip"));
  EXPECT_EQ(Shown(*prizes.panel.Provider(), 7, "new"), "story_prize_new");
  prizes.panel.Handle(Message(Symbol("handle_select_video_watched")), true);
  EXPECT_EQ(Shown(*prizes.panel.Provider(), 7, "new"), "");
  // A prize names its unlock symbol for playing.
  p->AddNewBonusItem(Symbol("a_clip"));
  prizes.lst->SetSelected(1, -1);
  EXPECT_EQ(prizes.panel.GetSelectedVideo(), Symbol("p_two_film"));
  EXPECT_EQ(prizes.panel.IsSelectionAPlayableVideo(), false);
  prizes.lst->SetSelected(3, -1);
  prizes.panel.Handle(Message(Symbol("set_saved_prize_position")), true);
  prizes.panel.Exit();
  prizes.panel.Enter();
  EXPECT_EQ(prizes.lst->SelectedData(), 3) << "the saved place, though a_clip is new";
  prizes.panel.Handle(Message(Symbol("clear_saved_prize_position")), true);
  prizes.panel.Exit();
  prizes.panel.Enter();
  EXPECT_EQ(prizes.panel.SelectedPrize(), Symbol("a_clip"));
}

TEST_F(StoryPrizesTest, ArtTheDataRootLacksIsShownEmptyWithANoticeAndLockedArtIsNone) {
  StoryProgress* p = Current();
  Loaded<StoryPrizePanel> prizes("prizes.lst");
  const PrizeProvider& rows = *prizes.panel.Provider();
  ObjectDir dir;
  UIPicture* pic = new UIPicture;
  pic->SetName("prize_art2.pic", &dir);
  NoticeCatcher notices;
  rows.UpdateExtendedCustom(0, 1, pic);
  EXPECT_EQ(notices.Count(), 0) << "a locked prize asks for no picture";
  EXPECT_TRUE(pic->TexFile().empty());
  // The free video is open from the start: its second picture is its name and "_B" (paths are
  // lower case).
  rows.UpdateExtendedCustom(0, 5, pic);
  EXPECT_TRUE(pic->TexFile().empty());
  EXPECT_TRUE(notices.Saw("ui/story/prize_art/intro_movie_b_keep.png")) << notices.Last();
  p->UnlockPrize(Symbol("p_two"));
  rows.UpdateExtendedCustom(0, 1, pic);
  EXPECT_TRUE(pic->TexFile().empty()) << "a prize without a second picture shows none";
}

// ---- [SECTION] The media -----------------------------------------------------------------------

TEST_F(StoryExtrasTest, UnlockedMediaListInByteOrderOfTheirNames) {
  Loaded<StoryMediaPanel> none("media.lst");
  EXPECT_EQ(none.panel.Provider()->NumData(), 0) << "no band, no media";
  // A new band has the free video; the others list as they sort, upper case first.
  StoryProgress* p = Current();
  for (const char* m : {"b", "a", "C"}) p->UnlockMedia(Symbol(m));
  Loaded<StoryMediaPanel> media("media.lst");
  EXPECT_EQ(Rows(*media.panel.Provider()), (Strings{"C", "a", "b", "intro_movie"}));
  EXPECT_EQ(Shown(*media.panel.Provider(), 1, "media_item"), "a");
  EXPECT_EQ(Shown(*media.panel.Provider(), 1, "other"), "");
  media.lst->SetSelected(2, -1);
  EXPECT_EQ(media.panel.Handle(Message(Symbol("get_selected_media")), true).Sym(), Symbol("b"));
  media.panel.Unload();
  EXPECT_EQ(media.panel.Provider(), nullptr);
}

// ---- [SECTION] The story music -----------------------------------------------------------------

namespace {
const std::string kMusicConfig = std::string(kStoryConfig) + R"(
(synth
   (metamusic (fade_time 1.0) (volume 0.0) (play_from_memory 1) (music (menu_a)))
   (storymusic (enabled 1)
      (music (chapter_1 one_a one_b) (chapter_2 two) (chapter_8 eight) (finale last_a last_b last_c last_d))))
(sound (banks))
)";
class StoryMusicTest : public StoryExtrasTest {
 public:
  StoryMusicTest() : StoryExtrasTest(kMusicConfig.c_str()) {}
};
}  // namespace

TEST_F(StoryMusicTest, TheLoopIsOneOfTheStagesTheBandHasReached) {
  const struct {
    int highest;
    const char* key;
  } keys[] = {{0, "chapter_1"}, {1, "chapter_2"}, {7, "chapter_8"}, {8, "finale"}, {9, "chapter_1"}, {-1, "chapter_1"}};
  for (const auto& k : keys) EXPECT_EQ(StoryMusicPanel::ChapterKey(k.highest), Symbol(k.key)) << k.highest;

  NoticeCatcher notices;
  StoryMusicPanel panel;
  const struct {
    int highest;  // -1: no band
    std::set<std::string> loops;
  } cases[] = {{-1, {"one_a", "one_b"}}, {0, {"one_a", "one_b"}}, {1, {"two"}}, {7, {"eight"}},
               {8, {"last_a", "last_b", "last_c", "last_d"}}};
  for (const auto& c : cases) {
    if (c.highest >= 0) Current()->SetHighestCompletedChapter(c.highest);
    panel.Load();
    EXPECT_TRUE(c.loops.count(panel.LoopName().Str())) << c.highest << " " << panel.LoopName().Str();
    EXPECT_NE(panel.Music(), nullptr);
    panel.Unload();
  }
  // A stage without loops leaves the story quiet, with a notice.
  Current()->SetHighestCompletedChapter(4);
  panel.Load();
  EXPECT_TRUE(panel.LoopName().Null());
  EXPECT_TRUE(notices.Saw("no story music for chapter_5")) << notices.Last();
  panel.Unload();
}

TEST_F(StoryMusicTest, TheConsolesMusicPlayerMutesTheStoryMusic) {
  StoryMusicPanel panel;
  panel.Load();
  ASSERT_NE(panel.Music(), nullptr);
  EXPECT_EQ(panel.Handle(Message(Symbol("story_music")), true).GetObj(), panel.Music());
  panel.Handle(Message(Symbol("xmp_state_changed"), 1), true);
  EXPECT_TRUE(panel.ConsoleMusicPlaying());
  EXPECT_TRUE(panel.Music()->MuteFader()->IsFading());
  panel.Handle(Message(Symbol("xmp_state_changed"), 0), true);
  EXPECT_FALSE(panel.ConsoleMusicPlaying());
  panel.Unload();
  EXPECT_EQ(panel.Handle(Message(Symbol("story_music")), true).GetObj(), nullptr);
}
