// The band chooser's rows: a profile without save data shows the guest's row among spacers; one
// with saves in slots 1 and 3 shows each slot (a free slot's row where there is none) and the row
// to join an online game; the first row highlighted is the save touched last, or the one the
// player highlighted before; the labels each row kind fills; and the player rows.
#include "StoryFixture.h"

#include <memory>

#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveEntryProviders.h"
#include "frontend/StoryProgress.h"
#include "sdk/os/OS.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

namespace {
class SaveEntryTest : public StoryFixture {
 protected:
  SaveEntryTest() {
    OSSetManualClock(true);
    TheFrontEndProfileMgr.Init();
    BandProvider::Init();
    PlayerEntryProvider::Init();
  }
  ~SaveEntryTest() override {
    BandProvider::GetInstance()->Clear();
    PlayerEntryProvider::GetInstance()->Clear();
    TheFrontEndProfileMgr.Terminate();
    OSSetManualClock(false);
  }
  FrontEndProfile* TheProfile() { return TheFrontEndProfileMgr.TheProfile(); }
  // A save in the slot, touched a minute after the one before.
  StoryProgress* SaveIn(int slot) {
    auto* p = new StoryProgress(mStory->GetChapterData(), mStory->GetMemorabiliaMap(), mStory->GetSymbolToMemosMap(),
                                mStory->GetPrizesMap(), mUsers, *TheSongMgr);
    OSAdvanceClock(OSMillisecondsToTicks(60000));
    p->UpdateLastTouchTime();
    EXPECT_TRUE(TheProfile()->AddNewProgress(p, slot));
    return p;
  }
  std::string Rows() {
    static const char* const kNames[] = {"save", "free", "", "", "guest", "spacer", "join"};
    BandProvider* b = BandProvider::GetInstance();
    b->Reload();
    std::string out;
    for (const BandProvider::SaveEntry& e : b->Rows()) {
      out += (out.empty() ? "" : " ") + std::string(kNames[e.type]);
      if (e.slot >= 0) out += std::to_string(e.slot);
    }
    return out;
  }
  std::string LabelOf(UIListProvider& provider, int row, const char* slotName) {
    // The slot is named by its prototype in the look's directory, which owns it.
    ObjectDir dir;
    auto* proto = new UIListLabel;
    proto->SetName(slotName, &dir);
    UIListLabel slot;
    slot.ResourceCopy(proto);
    UILabel label;
    provider.Text(0, row, &slot, &label);
    return label.TextToken().Str();
  }
};
}  // namespace

TEST_F(SaveEntryTest, AProfileWithoutSaveDataShowsTheGuestsRow) {
  ASSERT_FALSE(TheProfile()->HasValidSaveData());
  EXPECT_EQ(Rows(), "spacer spacer spacer guest spacer spacer join");
  BandProvider* b = BandProvider::GetInstance();
  EXPECT_EQ(b->GetDefaultPos(), 0);
  EXPECT_FALSE(b->IsActive(3));
  EXPECT_TRUE(b->IsActive(6));
  EXPECT_EQ(LabelOf(*b, 3, "information"), "story_saveselect_guest");
  EXPECT_EQ(LabelOf(*b, 6, "instruction"), "band_chooser_join");
}

TEST_F(SaveEntryTest, SavesInSlotsOneAndThreeAndTheRowHighlightedFirst) {
  TheProfile()->SetSaveState(1);
  StoryProgress* one = SaveIn(1);
  StoryProgress* three = SaveIn(3);
  EXPECT_EQ(Rows(), "spacer spacer free0 save1 free2 save3 free4 spacer join");
  BandProvider* b = BandProvider::GetInstance();
  EXPECT_TRUE(b->IsPosSlot(2) && b->IsPosCreateSave(2) && !b->IsPosSave(2));
  EXPECT_EQ(b->GetProgress(3), one);
  EXPECT_EQ(b->GetPosSlot(5), 3);
  EXPECT_EQ(LabelOf(*b, 3, "slot_number"), "story_saveselect_slot2");
  EXPECT_EQ(LabelOf(*b, 4, "empty"), "story_saveselect_empty");
  EXPECT_EQ(LabelOf(*b, 4, "timestamp"), "") << "a free slot has no time";
  // The save touched last, unless the player highlighted another; a row that is no save forgets.
  EXPECT_EQ(b->GetDefaultPos(), 5);
  b->HandleNewSelection(3);
  EXPECT_EQ(b->GetDefaultPos(), 3);
  b->HandleNewSelection(4);
  EXPECT_EQ(b->GetDefaultPos(), 5);
  // Touched at the same time: the first of them.
  one->UpdateLastTouchTime();
  three->UpdateLastTouchTime();
  EXPECT_EQ(b->GetDefaultPos(), 3);
}

TEST_F(SaveEntryTest, APlayersRowSaysWhetherItsProfileHasSaveData) {
  PlayerEntryProvider* players = PlayerEntryProvider::GetInstance();
  players->Reload();
  ASSERT_EQ(players->NumData(), 1);
  EXPECT_TRUE(players->IsActive(0));
  TheProfile()->SetSaveState(2);
  players->Reload();
  EXPECT_TRUE(players->IsActive(0));
  EXPECT_EQ(LabelOf(*players, 0, "description"), "");
}
