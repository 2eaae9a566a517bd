// The band's users: settings and what they send, reset, the synchronised form byte for byte and
// its refusals, the connected instrument, the script messages and properties.
#include "support/NoticeCatcher.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/ProfileMgr.h"
#include "SeatingFixture.h"

namespace {

using BandUserTest = Seating;

// Uses the session double as the record of what a user sends: mUpdates counts the sends per user
// and mMasks gathers their bits. The repeated track type counts twice, while of the three UI state
// calls only the change to 5 is sent, which makes 3.
TEST_F(BandUserTest, SettersSendTheSettingsEveryTimeButTheUIStateOnlyWhenItChanges) {
  LocalBandUser* u = Local(0);
  LocalBandUser* outsider = Local(1);
  Join(u);
  u->SetTrackType(kTrackGuitar);
  u->SetTrackType(kTrackGuitar);
  EXPECT_EQ(mSession.mUpdates[u], 2);
  u->SetNetUIState(BandUser::kDefaultNetUIState);
  u->SetNetUIState(5);
  u->SetNetUIState(5);
  EXPECT_EQ(mSession.mUpdates[u], 3);
  EXPECT_EQ(mSession.mMasks[u], BandUser::kSettingsMask);
  u->SetReadyToLoad(true);
  Seat(u, 2);
  EXPECT_EQ(mSession.mMasks[u], BandUser::kSettingsMask | BandUser::kReadyMask | BandUser::kSlotMask);
  EXPECT_EQ(u->GetOriginalSlot(), 2);
  // Nothing goes out for a user the session does not have, and a remote user's slot is not sent.
  outsider->SetDifficulty(kDifficultyHard);
  Join(Remote(0));
  Seat(Remote(0), 1);
  // Asks with count() because indexing the map would itself create an entry for the user.
  EXPECT_EQ(mSession.mUpdates.count(outsider), 0u);
  EXPECT_EQ(mSession.mUpdates.count(Remote(0)), 0u);
  EXPECT_EQ(Remote(0)->GetOriginalSlot(), 1);
}

// A reset must undo the settings and the seating without telling the session, and a remote user
// must come out of it with a new identity.
TEST_F(BandUserTest, ResetUnseatsWithoutSendingAndARemoteUserTakesANewGuid) {
  LocalBandUser* u = Local(0);
  u->SetDifficulty(kDifficultyExpert);
  u->SetTrackType(kTrackDrum);
  u->SetControllerType(kControllerDrum);
  u->SetAutoplay(true);
  Seat(u, 1);
  // Joins only after the settings and the seat are in place, so that mUpdates stays empty unless
  // the reset itself sends something.
  Join(u);
  u->Reset();
  EXPECT_EQ(mSession.mUpdates.count(u), 0u);
  EXPECT_EQ(u->GetDifficulty(), kDifficultyMedium);  // the configuration's default
  EXPECT_EQ(u->GetTrackType(), kTrackNone);
  EXPECT_EQ(u->GetControllerType(), kControllerNone);
  EXPECT_FALSE(u->GetAutoplay());
  EXPECT_EQ(u->GetSlot(), -1);
  EXPECT_EQ(u->GetOriginalSlot(), -1);
  EXPECT_FALSE(u->IsSittingOutFromMissingPart());

  RemoteBandUser* r = Remote(0);
  // Kept as a copy, since the reset changes the user's own guid and the old one is needed for the
  // lookup afterwards.
  UserGuid old = r->GetUserGuid();
  Seat(r, 0);
  r->Reset();
  EXPECT_NE(r->GetUserGuid(), old);
  EXPECT_EQ(TheBandUserMgr->GetBandUser(old, false), nullptr);
  EXPECT_FALSE(TheBandUserMgr->IsSlotParticipating(0));
}

// Saves a local user, compares the bytes, loads them into a remote user and saves that one again.
// The second save has to give the same bytes, which shows that no field is lost or moved on the
// way.
TEST_F(BandUserTest, TheSynchronisedFormIsByteExactAndARemoteUserReadsItBack) {
  LocalBandUser* u = Local(2);
  u->SetMachineID(7);
  u->SetDifficulty(kDifficultyHard);
  u->SetTrackType(kTrackBass);
  u->SetPreferredScoreType(kScoreHarmony);
  u->SetControllerType(kControllerGuitar);
  u->SetNetUIState(6);
  u->SetReadyToLoad(true);
  Seat(u, 3);
  MemStream out;
  u->SyncSave(out, 0xFFF);
  String name = u->UserName();
  // Integers go high byte first: the machine ID 7 is 0, 0, 0, 7. The name follows its four-byte
  // length and has no terminator. The single length byte filled in here holds only for names
  // shorter than 256 characters.
  std::vector<uint8_t> expected = {0, 0, 0, 7, 0, 0, 0, uint8_t(name.length())};
  expected.insert(expected.end(), name.c_str(), name.c_str() + name.length());
  // difficulty, track, score type, controller, UI state, career score (no profile: 0), icon,
  // original slot, ready
  const uint8_t rest[] = {2, 1, 4, 1, 6, 0, 0, 0, 0, 0, 3, 1};
  expected.insert(expected.end(), rest, rest + sizeof(rest));
  EXPECT_EQ(Bytes(out), expected);

  RemoteBandUser* r = Remote(1);
  MemStream in;
  in.Write(out.Buffer(), out.BufferSize());
  // Writing leaves the position at the end, so the stream must be wound back before it is read.
  in.Seek(0, BinStream::kSeekBegin);
  r->SyncLoad(in, 0xFFF);
  EXPECT_EQ(r->GetMachineID(), 7);
  EXPECT_EQ(r->UserName(), name);
  EXPECT_EQ(r->GetDifficulty(), kDifficultyHard);
  EXPECT_EQ(r->GetTrackType(), kTrackBass);
  EXPECT_EQ(r->GetPreferredScoreType(), kScoreHarmony);
  EXPECT_EQ(r->GetControllerType(), kControllerGuitar);
  EXPECT_EQ(r->GetNetUIState(), 6);
  EXPECT_EQ(r->GetOriginalSlot(), 3);
  EXPECT_TRUE(r->IsReadyToLoad());
  MemStream again;
  r->SyncSave(again, 0xFFF);
  EXPECT_EQ(Bytes(again), expected);

  // Each part only under its own bits; a slot of -1 travels as 0xFF and reads back as -1.
  TheBandUserMgr->ClearSlot(u->GetUserGuid());
  // The reset brings the original slot to -1; clearing the seat alone is not what this part of the
  // form sends.
  u->Reset();
  MemStream slotOnly;
  u->SyncSave(slotOnly, BandUser::kSlotMask);
  std::vector<uint8_t> bytes = Bytes(slotOnly);
  // The machine ID and the name go out whatever the mask: 4 + 4 bytes and the name, then the one
  // byte of the slot.
  ASSERT_EQ(bytes.size(), 8 + name.length() + 1);
  EXPECT_EQ(bytes.back(), 0xFF);
  slotOnly.Seek(0, BinStream::kSeekBegin);
  r->SyncLoad(slotOnly, BandUser::kSlotMask);
  // The remote user still had slot 3 from the full form, so -1 can only come from this read.
  EXPECT_EQ(r->GetOriginalSlot(), -1);
  EXPECT_FALSE(r->IsSittingOutFromMissingPart());
}

// All the values are checked before any is stored. With "slot 4" the difficulty, track and
// controller have been read and are valid, yet the user must keep its old ones.
TEST_F(BandUserTest, AFormWithAValueOutOfRangeOrCutShortIsRefusedWhole) {
  RemoteBandUser* r = Remote(0);
  r->SetMachineID(3);
  struct Case {
    const char* what;
    // Laid out as one byte each for difficulty, track, score type, controller and UI state, four
    // for the career score, then icon, slot and ready. Each row but the last spoils one value; the
    // last ends inside the career score.
    std::vector<uint8_t> band;  // after the user part
  } cases[] = {
      {"difficulty 4", {4, 1, 4, 1, 6, 0, 0, 0, 9, 2, 3, 1}},
      {"track type 5", {2, 5, 4, 1, 6, 0, 0, 0, 9, 2, 3, 1}},
      {"score type 7", {2, 1, 7, 1, 6, 0, 0, 0, 9, 2, 3, 1}},
      {"controller 4", {2, 1, 4, 4, 6, 0, 0, 0, 9, 2, 3, 1}},
      {"slot 4", {2, 1, 4, 1, 6, 0, 0, 0, 9, 2, 4, 1}},
      {"slot -2", {2, 1, 4, 1, 6, 0, 0, 0, 9, 2, 0xFE, 1}},
      {"cut short", {2, 1, 4, 1, 6, 0, 0}},
  };
  for (const Case& c : cases) {
    MemStream s;
    s << int32_t(5) << String("peer");
    s.Write(c.band.data(), int(c.band.size()));
    s.Seek(0, BinStream::kSeekBegin);
    // Made anew for each form, so that the count of 1 belongs to that form alone.
    NoticeCatcher notices;
    r->SyncLoad(s, 0xFFF);
    EXPECT_EQ(notices.Count(), 1) << c.what;
    EXPECT_EQ(r->GetDifficulty(), kDifficultyMedium) << c.what;
    EXPECT_EQ(r->GetTrackType(), kTrackNone) << c.what;
    EXPECT_EQ(r->GetControllerType(), kControllerNone) << c.what;
    EXPECT_EQ(r->GetCurrentInstrumentCareerScore(), 0) << c.what;
    EXPECT_EQ(r->GetOriginalSlot(), -1) << c.what;
    EXPECT_FALSE(r->IsReadyToLoad()) << c.what;
  }
}

TEST_F(BandUserTest, TheConnectedInstrumentComesFromThePadsTypeAndNoneWithoutAJoypad) {
  LocalBandUser* u = Local(0);
  // The chosen controller type and the connected one are separate: this choice of guitar neither
  // stands in for a missing joypad nor wins over the drum kit plugged in below.
  u->SetControllerType(kControllerGuitar);
  EXPECT_EQ(u->ConnectedControllerType(), kControllerNone);
  Connect(0, 23);
  EXPECT_EQ(u->ConnectedControllerType(), kControllerDrum);
  Connect(0, 22);
  EXPECT_EQ(u->ConnectedControllerType(), kControllerGuitar);
  DataArrayPtr sym = Msg("(u connected_controller_sym)");
  EXPECT_EQ(u->Handle(sym.Ptr(), true).Sym(), Symbol("guitar"));
  // The career score waits for the content refresh and a profile.
  EXPECT_EQ(u->GetCurrentInstrumentCareerScore(), 0);
}

// The players' profiles: one, for the user on pad 1, with career scores and an icon level.
struct OneProfile : public ProfileMgr, public Profile, public SongStatusMgr {
  // The one user with a profile; the lookups by user compare against it and give null for others.
  LocalBandUser* mUser = nullptr;
  GameplayOptions mOptions;
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser* u) override { return u == mUser ? &mOptions : nullptr; }
  Profile* GetSaveData(LocalBandUser* u) override { return u == mUser ? this : nullptr; }
  Profile* GetProfile(LocalUser* u) override { return u == mUser ? this : nullptr; }
  std::vector<Profile*> GetSignedIn() override { return {this}; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool) override { users.push_back(mUser); }
  int GetMaxBands() const override { return 2; }
  // The method is const but has to hand out a changeable pointer to this same object, hence the
  // cast.
  SongStatusMgr* GetSongStatusMgr() const override { return const_cast<OneProfile*>(this); }
  int GetHardcoreIconLevel() const override { return 2; }
  int NumProgressSaves() const override { return 1; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return mUser; }
  // Above zero for the score types, so a career score of 0 in the test means that this was not
  // consulted.
  int GetTotalScore(ScoreType type, int) const override { return 1000 + type; }
};

TEST_F(BandUserTest, AProfilesOptionsWinAndItsCareerScoreGoesWithTheConnectedInstrument) {
  OneProfile profiles;
  profiles.mUser = Local(1);
  TheProfileMgr = &profiles;
  // Asked twice to show that a user without a profile keeps one options object of its own and is
  // not given a new one at each call.
  EXPECT_EQ(Local(0)->GetGameplayOptions(), Local(0)->GetGameplayOptions());
  EXPECT_NE(Local(0)->GetGameplayOptions(), &profiles.mOptions);
  EXPECT_EQ(Local(1)->GetGameplayOptions(), &profiles.mOptions);
  EXPECT_EQ(Local(1)->GetCurrentHardcoreIconLevel(), 2);
  EXPECT_EQ(Local(0)->GetCurrentHardcoreIconLevel(), 0);
  // No content manager has finished a refresh here: no career score yet.
  EXPECT_EQ(Local(1)->GetCurrentInstrumentCareerScore(), 0);
  // The profiles live on this test's stack, so the global must let go of them before the function
  // returns.
  TheProfileMgr = nullptr;
}

TEST_F(BandUserTest, TheIconFollowsTheControllerWithoutATrackAndTheTrackOtherwise) {
  FrontEndServices saved = TheFrontEndServices;
  // Each stub answers with its own letter, so the letter in the result tells which service was
  // asked.
  TheFrontEndServices.fontCharFromTrackType = [](TrackType t, int) { return t == kTrackVocals ? "V" : "T"; };
  TheFrontEndServices.fontCharFromControllerType = [](ControllerType, int) { return "C"; };
  TheFrontEndServices.fontCharForHarmonyMics = [](int, int) { return "H"; };
  LocalBandUser* u = Local(0);
  EXPECT_EQ(u->GetTrackIcon(), String("C"));
  u->SetTrackType(kTrackVocals);
  // No player, no song: the plain vocal icon.
  EXPECT_EQ(u->GetTrackIcon(), String("V"));
  TheFrontEndServices = saved;
  // The track is still vocals; with the saved services back there is no character for it and the
  // icon is empty.
  EXPECT_EQ(u->GetTrackIcon(), String(""));
}

TEST_F(BandUserTest, SetMessagesTakeAnIntegerOrASymbolOrAStringAndPropertiesTheirPaths) {
  LocalBandUser* u = Local(0);
  // The rows run in order on one user. The float row relies on this: it expects the bass that the
  // row before it has set, while the unknown name after it does replace the track, with none.
  struct Case {
    const char* msg;
    int track;
  } cases[] = {{"(u set_track_type 3)", kTrackVocals},
               {"(u set_track_type drum)", kTrackDrum},
               {"(u set_track_type \"bass\")", kTrackBass},
               {"(u set_track_type 1.5)", kTrackBass},  // a float sets nothing
               {"(u set_track_type keys)", kTrackNone}};
  for (const Case& c : cases) {
    DataArrayPtr m = Msg(c.msg);
    // The message counts as handled, with 1, even when the value sets nothing.
    EXPECT_EQ(u->Handle(m.Ptr(), true).Int(), 1) << c.msg;
    EXPECT_EQ(u->GetTrackType(), c.track) << c.msg;
  }
  DataArrayPtr diff = Msg("(u set_difficulty expert)");
  u->Handle(diff.Ptr(), true);
  DataArrayPtr get = Msg("(u get_difficulty_sym)");
  EXPECT_EQ(u->Handle(get.Ptr(), true).Sym(), Symbol("expert"));
  // The local user's pad, through LocalUser; the user's name, through BandUser.
  DataArrayPtr pad = Msg("(u get_pad_num)");
  EXPECT_EQ(u->Handle(pad.Ptr(), true).Int(), 0);
  DataArrayPtr slot = Msg("(u get_slot_num)");
  EXPECT_EQ(u->Handle(slot.Ptr(), true).Int(), -1);

  // Any number other than 0 turns the flag on, and it reads back as 1, not as the 2 that was set.
  u->SetProperty(Symbol("autoplay"), DataNode(2));
  EXPECT_TRUE(u->GetAutoplay());
  u->SetProperty(Symbol("previous_award"), DataNode("gold"));
  EXPECT_EQ(u->GetPreviousAward(), Symbol("gold"));
  EXPECT_EQ(u->Property(Symbol("autoplay"), true)->Int(), 1);
}

}  // namespace
