// The list of local users the front end shows: who may own a band, one row per signed-in profile,
// and the one row an empty list shows.
#include "gameplay/BandUserProvider.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/ProfileMgr.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"
#include "SeatingFixture.h"

namespace {

// A profile reduced to what the provider's rows need: the user it belongs to and a number of
// saves, which the rows show as the band count. TestProfiles hands these out, and the provider
// turns them into rows.
struct TestProfile : public Profile {
  LocalBandUser* mUser = nullptr;
  int mSaves = 0;
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return 0; }
  int NumProgressSaves() const override { return mSaves; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return mUser; }
};

// Profiles for the users of pads 1 and 3; pad 1's holds as many bands as allowed.
struct TestProfiles : public ProfileMgr {
  TestProfile mProfiles[2];
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser* u) override { return GetProfile(u); }
  // Matches by user, so the users of pads 0 and 2 get null, as players without a profile do.
  Profile* GetProfile(LocalUser* u) override {
    for (TestProfile& p : mProfiles) {
      if (p.mUser == u) return &p;
    }
    return nullptr;
  }
  std::vector<Profile*> GetSignedIn() override { return {&mProfiles[0], &mProfiles[1]}; }
  // Lists the full profile as well, so that being full shows as an inactive row and not as a
  // missing one.
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool) override {
    for (TestProfile& p : mProfiles) users.push_back(p.mUser);
  }
  int GetMaxBands() const override { return 2; }
};

class BandUserProviderTest : public Seating {
 protected:
  // TheProfileMgr is left alone here: each test that wants profiles installs mProfiles itself, and
  // the empty list depends on its absence.
  void SetUp() override {
    Seating::SetUp();
    mProfiles.mProfiles[0] = {};
    mProfiles.mProfiles[0].mUser = Local(1);
    mProfiles.mProfiles[0].mSaves = 2;
    mProfiles.mProfiles[1].mUser = Local(3);
    mProfiles.mProfiles[1].mSaves = 1;
    mSaved = TheFrontEndServices;
    TheFrontEndServices.showUserName = [](UILabel* label, int pad) {
      label->SetDisplayText(pad == 1 ? "one" : pad == 3 ? "three" : "?");
      return true;
    };
  }
  // mProfiles is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture is destroyed.
  void TearDown() override {
    TheFrontEndServices = mSaved;
    TheProfileMgr = nullptr;
    Seating::TearDown();
  }
  BandUserProvider& Provider() { return *TheBandUserMgr->GetUserProvider(); }
  // A label widget cloned, as a list clones it, from a template of that name.
  static void NameSlot(UIListLabel& slot, const char* name) {
    ObjectDir dir;
    UIListLabel* tmpl = new UIListLabel;
    tmpl->SetName(name, &dir);
    slot.ResourceCopy(tmpl);
  }
  // The label starts as "untouched" so that a slot the provider blanks, which gives "", can be
  // told from one it leaves alone.
  std::string Show(int row, const char* slotName) {
    UIListLabel slot;
    NameSlot(slot, slotName);
    UILabel label;
    label.SetDisplayText("untouched");
    Provider().Text(0, row, &slot, &label);
    return label.Text().c_str();
  }
  int Ask(const char* msg) {
    DataArrayPtr m = Msg(msg);
    return Provider().Handle(m.Ptr(), true).Int();
  }

  TestProfiles mProfiles;
  FrontEndServices mSaved;
};

// The row count for display and the user count differ here: NumData gives 1 for the placeholder
// row while get_num_users gives 0. The placeholder cannot be chosen.
TEST_F(BandUserProviderTest, AnEmptyListShowsOneRowSayingSo) {
  Provider().SetState(BandUserProvider::kStateCanOwnBands);
  EXPECT_EQ(Provider().NumData(), 1);
  EXPECT_EQ(Ask("(user_provider get_num_users)"), 0);
  EXPECT_EQ(Ask("(user_provider first_active)"), 0);
  EXPECT_FALSE(Provider().IsActive(0));
  UIListLabel name;
  NameSlot(name, "name");
  UILabel label;
  Provider().Text(0, 0, &name, &label);
  EXPECT_EQ(label.TextToken(), Symbol("band_user_provider_empty"));
  // With no users, a slot of any other name is blanked; in a filled list an unknown name leaves
  // the label as it was.
  EXPECT_EQ(Show(0, "anything"), "");
}

TEST_F(BandUserProviderTest, OwnersShowTheirBandsAndAFullProfileIsInactive) {
  TheProfileMgr = &mProfiles;
  EXPECT_EQ(Ask("(user_provider set_state 0)"), 0);
  ASSERT_EQ(Provider().NumData(), 2);
  // Pad 1's profile has 2 saves against a maximum of 2, so its row is inactive; pad 3's has 1 and
  // stays active, which makes row 1 the first active one.
  EXPECT_FALSE(Provider().IsActive(0));
  EXPECT_TRUE(Provider().IsActive(1));
  EXPECT_EQ(Provider().GetFirstActive(), 1);
  EXPECT_EQ(Show(0, "name"), "one");
  // Pads are shown counting from 1, so pad 1 reads "2".
  EXPECT_EQ(Show(0, "pad"), "2");
  EXPECT_EQ(Show(0, "count"), "2");
  EXPECT_EQ(Show(0, "max"), "2");
  EXPECT_EQ(Show(0, "slash"), "/");
  EXPECT_EQ(Show(0, "other"), "untouched");
}

TEST_F(BandUserProviderTest, EverySignedInRowHoldsItsOwnProfilesUser) {
  TheProfileMgr = &mProfiles;
  Provider().SetState(BandUserProvider::kStateSignedIn);
  ASSERT_EQ(Provider().NumUsers(), 2);
  EXPECT_EQ(Provider().GetUser(0), Local(1));
  EXPECT_EQ(Provider().GetUser(1), Local(3));
  DataArrayPtr get = Msg("(user_provider get_user 1)");
  EXPECT_EQ(Provider().Handle(get.Ptr(), true).GetObj(), static_cast<Cvn::Object*>(Local(3)));
  EXPECT_EQ(Show(1, "name"), "three");
  EXPECT_EQ(Show(1, "pad"), "4");
  // The band columns are cleared in this state, not skipped, so no text from an earlier use of the
  // label remains.
  for (const char* slot : {"count", "max", "slash"}) EXPECT_EQ(Show(1, slot), "") << slot;
  // The band limit does not count here: pad 1's full profile is active among the signed-in rows.
  EXPECT_TRUE(Provider().IsActive(0));
  EXPECT_TRUE(Provider().IsActive(1));
  // Another state has no rows.
  Provider().SetState(7);
  EXPECT_EQ(Provider().NumUsers(), 0);
  EXPECT_FALSE(Provider().IsActive(0));
}

}  // namespace
