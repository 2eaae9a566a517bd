// Accomplishments: what each kind of definition answers about a profile (fulfilment, the progress
// shown, sub-entries), reading the definitions (faults refused, a name twice stops the reading),
// the hard-core levels of a count, earning and the check of what a profile fulfils, and a grant
// relayed from another console through the message's bytes: only configured names, only from a
// console of the session.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoryFixture.h"
#include "bandobjects/MeterDisplay.h"
#include "frontend/Accomplishment.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/AccomplishmentPanel.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/PassiveMessenger.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "gameplay/SessionDoubles.h"
#include "platform/Joypad.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"
#include "util/MemStream.h"

namespace {
// Songs s1 to s8 (ids 1 to 8) and the chapter c1 (id 101, three songs) of the story fixture; one
// profile (the profile manager's) for the console's users.
class AccomplishmentTest : public StoryFixture {
 protected:
  AccomplishmentTest() {
    TheAccomplishmentMgr = &mMgr;
    TheBandUserMgr = &mUsers;
    for (int pad = 0; pad < 4; pad++) AssociateUserAndPad(mUsers.GetLocalBandUsers()[size_t(pad)], pad);
    TheFrontEndProfileMgr.Init();
    mProfile = TheFrontEndProfileMgr.TheProfile();
  }
  ~AccomplishmentTest() override {
    TheNetSession = mOldSession;
    TheBandUserMgr = nullptr;
    for (int pad = 0; pad < 4; pad++) JoypadGetPadData(pad)->mConnected = false;
    ResetAllUsersPads();
    TheFrontEndProfileMgr.Terminate();
  }

  // The definitions of the text, read as "accomplishments".
  void Read(const char* defs) {
    DataArray* a = DataReadString(defs);
    mMgr.ClearDefinitions();
    mMgr.ConfigureAccomplishmentData(a->Array(0));
    a->Release();
  }
  const Accomplishment* Def(const char* name) const { return mMgr.GetAccomplishment(Symbol(name)); }
  // A band result of the song: its score and stars.
  void Band(int id, int score, int stars) { mProfile->GetSongStatus()->UpdateSong(id, kScoreBand, score, 3, 2, stars, true); }
  std::vector<std::string> Earned() const {
    std::vector<std::string> out;
    for (Symbol n : mMgr.Names()) {
      if (mProfile->HasAccomplishment(n)) out.push_back(n.Str());
    }
    return out;
  }
  // The local user on the pad, seated and with a remote connected.
  LocalBandUser* Participant(int i) {
    LocalBandUser* u = mUsers.GetLocalBandUsers()[size_t(i)];
    mUsers.SetSlot(u->GetUserGuid(), i);
    JoypadGetPadData(u->GetPadNum())->mConnected = true;
    return u;
  }

  AccomplishmentManager mMgr;
  FrontEndProfile* mProfile = nullptr;
  NetSession* mOldSession = TheNetSession;
};

const char* const kPlayerDefs = R"((accomplishments
   (score_or_streak (accomplishment_type 2) (conditions (max_score 1000000) (max_guitar_streak 500 s1)))
   (zero_goal (accomplishment_type 2) (conditions (most_quillmanias 0) (max_score 100)))
   (stars_s2 (accomplishment_type 2) (conditions (stars 4 s2)))
   (none (accomplishment_type 2) (conditions))))";
}  // namespace

TEST_F(AccomplishmentTest, APlayerGoalIsMetByAnyConditionAndShowsTheConditionWithTheHighestRatio) {
  Read(kPlayerDefs);
  const Accomplishment* acc = Def("score_or_streak");
  ASSERT_NE(acc, nullptr);
  AccomplishmentProgress& progress = mProfile->AccessAccomplishmentProgress();
  const struct {
    int score, streak;
    bool fulfilled;
    int shownProgress, shownGoal;
  } kCases[] = {
      {0, 0, false, 0, 1000000},             // a tie keeps the first condition
      {500000, 250, false, 500000, 1000000},  // 0.5 and 0.5: the first again
      {400000, 300, false, 300, 500},         // 0.4 and 0.6
      {1000000, 0, true, 1000000, 1000000},
      {10, 500, true, 500, 500},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.score);
    progress.SetMaxSongScore(c.score);
    progress.SetBestGuitarStreak(Symbol("s1"), c.streak);
    EXPECT_EQ(acc->IsFulfilled(mProfile), c.fulfilled);
    int p = -1, g = -1;
    EXPECT_TRUE(acc->InqProgressValues(mProfile, p, g));
    EXPECT_EQ(p, c.shownProgress);
    EXPECT_EQ(g, c.shownGoal);
  }
  // A goal of 0 is met with nothing done; with nothing done its ratio is none, so the other shows;
  // with any progress its ratio is infinite and it shows.
  const Accomplishment* zero = Def("zero_goal");
  progress.SetMaxSongScore(50);
  EXPECT_TRUE(zero->IsFulfilled(nullptr));
  int p = -1, g = -1;
  zero->InqProgressValues(mProfile, p, g);
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(50, 100));
  progress.SetMostQuillManias(3);
  zero->InqProgressValues(mProfile, p, g);
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(3, 0));
  // Stars of a song never played are 0; once recorded they count.
  const Accomplishment* stars = Def("stars_s2");
  stars->InqProgressValues(mProfile, p, g);
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(0, 4));
  Band(2, 9000, 4);
  EXPECT_TRUE(stars->IsFulfilled(mProfile));
  // Without a profile: progress 0 of the first goal; without conditions, never met and the outputs
  // stay as they were.
  acc->InqProgressValues(nullptr, p, g);
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(0, 1000000));
  EXPECT_FALSE(Def("none")->IsFulfilled(mProfile));
  p = g = 77;
  EXPECT_TRUE(Def("none")->InqProgressValues(mProfile, p, g));
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(77, 77));
}

TEST_F(AccomplishmentTest, ASongListIsDoneWhenEveryEntryMeetsOneConditionAndCountsFromTwoEntries) {
  Read(R"((accomplishments
     (one (accomplishment_type 1) (conditions (complete_song)) (songs s1))
     (two (accomplishment_type 1) (conditions (complete_song) (stars 5)) (songs s1 s2))
     (chapter (accomplishment_type 1) (conditions (stars 5)) (songs c1))
     (flags (accomplishment_type 1) (conditions (flag 6)) (songs s3 s4))
     (empty (accomplishment_type 1) (conditions) (songs))))");
  const Accomplishment* one = Def("one");
  const Accomplishment* two = Def("two");
  int p = -1, g = -1;
  EXPECT_FALSE(one->InqProgressValues(mProfile, p, g)) << "a single song shows no counter";
  ASSERT_NE(one->GetIncrementalSymbols(), nullptr);
  EXPECT_FALSE(one->IsFulfilled(mProfile));
  Band(1, 100, 3);  // completed with three stars: complete_song already holds
  EXPECT_TRUE(one->IsFulfilled(mProfile));
  EXPECT_TRUE(two->InqProgressValues(mProfile, p, g));
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(1, 2));
  EXPECT_FALSE(two->IsFulfilled(mProfile));
  EXPECT_TRUE(two->InqProgressValues(nullptr, p, g));
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(0, 2)) << "no profile: nothing done";
  EXPECT_FALSE(two->IsSymbolEntryFulfilled(nullptr, Symbol("s1")));
  // Five stars a song of the chapter's three: 15 recorded under the chapter.
  const Accomplishment* chapter = Def("chapter");
  Band(101, 5000, 14);
  EXPECT_FALSE(chapter->IsFulfilled(mProfile));
  Band(101, 5000, 15);
  EXPECT_TRUE(chapter->IsFulfilled(mProfile));
  // Flag 6: bit 2 or bit 4.
  const Accomplishment* flags = Def("flags");
  mProfile->GetSongStatus()->SetSongStatusFlag(Symbol("s3"), 2);
  mProfile->GetSongStatus()->SetSongStatusFlag(Symbol("s4"), 1);
  EXPECT_TRUE(flags->IsSymbolEntryFulfilled(mProfile, Symbol("s3")));
  EXPECT_FALSE(flags->IsSymbolEntryFulfilled(mProfile, Symbol("s4")));
  mProfile->GetSongStatus()->SetSongStatusFlag(Symbol("s4"), 4);
  EXPECT_TRUE(flags->IsFulfilled(mProfile));
  EXPECT_TRUE(Def("empty")->IsFulfilled(nullptr)) << "an empty list is done";
}

TEST_F(AccomplishmentTest, ATrainerListCountsLessonsAndBeatsAtTheirLevel) {
  Read(R"((accomplishments
     (school (accomplishment_type 4) (conditions (complete_lesson) (complete_beat 2)) (entries lesson_a beat_a beat_b))))");
  const Accomplishment* school = Def("school");
  int p = -1, g = -1;
  EXPECT_TRUE(school->InqProgressValues(mProfile, p, g));
  EXPECT_EQ(std::make_pair(p, g), std::make_pair(0, 3));
  mProfile->SetLessonComplete(Symbol("lesson_a"));
  mProfile->SetBeatComplete(Symbol("beat_a"), 1);
  mProfile->SetBeatComplete(Symbol("beat_b"), 3);
  school->InqProgressValues(mProfile, p, g);
  EXPECT_EQ(p, 2) << "beat_a is below level 2";
  EXPECT_FALSE(school->IsFulfilled(mProfile));
  mProfile->SetBeatComplete(Symbol("beat_a"), 2);
  EXPECT_TRUE(school->IsFulfilled(mProfile));
  EXPECT_FALSE(school->IsSymbolEntryFulfilled(nullptr, Symbol("lesson_a")));
}

TEST_F(AccomplishmentTest, ReadingRefusesFaultyDefinitionsAndStopsAtANameDefinedTwice) {
  NoticeCatcher notices;
  Read(R"((accomplishments
     (a (accomplishment_type 0) (reveal_prereq z) (show_best_after_earn 1))
     (unknown (accomplishment_type 2) (conditions (max_fame 10)))
     (untyped (conditions))
     (nine (accomplishment_type 9))
     (no_songs (accomplishment_type 1) (conditions (complete_song)))
     (b (accomplishment_type 3))
     (c (accomplishment_type 4) (conditions (complete_beat 1)) (entries x y))
     (b (accomplishment_type 0))
     (d (accomplishment_type 0))))");
  std::vector<std::string> names;
  for (Symbol n : mMgr.Names()) names.push_back(n.Str());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(notices.Saw("unknown condition max_fame"));
  EXPECT_TRUE(notices.Saw("untyped"));
  EXPECT_TRUE(notices.Saw("not 0 to 4"));
  EXPECT_TRUE(notices.Saw("it has no songs"));
  EXPECT_TRUE(notices.Saw("b is defined twice"));
  const Accomplishment* a = Def("a");
  EXPECT_EQ(a->GetIndex(), 1);
  EXPECT_EQ(Def("b")->GetIndex(), 6) << "the index is the place in the array";
  EXPECT_EQ(a->GetRevealPrereq(), Symbol("z"));
  EXPECT_TRUE(a->ShowBestAfterEarn());
  EXPECT_EQ(a->GetDescription(), Symbol("a_desc"));
  EXPECT_EQ(a->GetHowToDescription(), Symbol("a_howto"));
  EXPECT_EQ(a->GetIconGrayArt(), String("a_gray"));
  EXPECT_EQ(Def("b")->GetRevealPrereq(), Symbol());
  EXPECT_FALSE(Def("b")->ShowBestAfterEarn());
}

TEST_F(AccomplishmentTest, LevelsStopAtTheFirstThresholdTheCountFallsShortOf) {
  const struct {
    const char* rewards;
    int count, level;
  } kCases[] = {
      {"(r (b (a 0) (b 10) (c 25) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 9, 0},
      {"(r (b (a 0) (b 10) (c 25) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 10, 1},
      {"(r (b (a 0) (b 10) (c 25) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 49, 2},
      {"(r (b (a 0) (b 10) (c 25) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 60, 3},
      {"(r (b (a 0) (b 10) (c 5) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 7, 0},
      {"(r (b (a 0) (b 10) (c 5) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 12, 2},
      {"(r (b (a 5) (b 10) (c 25) (d 50)) (i (a 0) (b 0) (c 0) (d 0)))", 2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.rewards) + " " + std::to_string(c.count));
    DataArray* r = DataReadString(c.rewards);
    mMgr.ConfigureAccomplishmentRewardData(r->Array(0));
    r->Release();
    EXPECT_EQ(mMgr.GetLeaderboardHardcoreStatus(c.count), c.level);
    EXPECT_EQ(mMgr.GetIconHardCoreStatus(c.count), 3) << "the icon's thresholds are all 0";
  }
  EXPECT_EQ(mMgr.GetIconNameForHardCoreStatus(4), String());
}

TEST_F(AccomplishmentTest, TheCheckGrantsWhatIsFulfilledOnceAndAnUnknownNameIsNeverEarned) {
  Read(R"((accomplishments
     (played_s1 (accomplishment_type 1) (conditions (complete_song)) (songs s1))
     (starred_s1 (accomplishment_type 2) (conditions (stars 3 s1)))
     (starred_s2 (accomplishment_type 2) (conditions (stars 3 s2)))
     (by_name (accomplishment_type 0))))");
  // The passive messages' panel, where the notices queue.
  PassiveMessagesPanel panel;
  panel.SetName("passive_messages_panel", ObjectDir::sMainDir);
  PassiveMessenger messenger;
  LocalBandUser* user = Participant(0);
  Band(1, 5000, 4);
  mMgr.CheckForFinishedAccomplishmentsForUser(user);
  EXPECT_EQ(Earned(), (std::vector<std::string>{"played_s1", "starred_s1"}));
  ASSERT_EQ(panel.Queue().size(), 2u);
  EXPECT_EQ(panel.Queue()[0]->Sym(1), Symbol("played_s1"));
  EXPECT_EQ(panel.Queue()[1]->Sym(1), Symbol("starred_s1"));
  EXPECT_TRUE(mProfile->IsDirty());
  mMgr.CheckForFinishedAccomplishmentsForUser(user);
  EXPECT_EQ(panel.Queue().size(), 2u) << "nothing more the second time";
  // By name: a script's earn of a configured name; an unknown name and a user who is no local
  // band user earn nothing.
  NoticeCatcher notices;
  DataArray* read = DataReadString("(acc_mgr earn_accomplishment 0 by_name)");
  DataArray* earn = read->Array(0);
  earn->Node(2) = DataNode(static_cast<Cvn::Object*>(user));
  EXPECT_EQ(mMgr.Handle(earn, true).Int(), 0);
  earn->Node(3) = DataNode(Symbol("made_up"));
  mMgr.Handle(earn, true);
  earn->Node(2) = DataNode(static_cast<Cvn::Object*>(&panel));
  earn->Node(3) = DataNode(Symbol("starred_s2"));
  EXPECT_EQ(mMgr.Handle(earn, true).Int(), 0);
  read->Release();
  EXPECT_EQ(Earned(), (std::vector<std::string>{"played_s1", "starred_s1", "by_name"}));
  EXPECT_FALSE(mProfile->HasAccomplishment(Symbol("made_up")));
  EXPECT_TRUE(notices.Saw("made_up is not configured"));
  panel.SetName(nullptr, nullptr);
}

TEST_F(AccomplishmentTest, ARelayedGrantIsTakenOnlyFromASessionMemberAndOnlyForAConfiguredName) {
  Read("(accomplishments (by_name (accomplishment_type 0)) (other (accomplishment_type 3)))");
  TheFrontEndServices.earnAccomplishmentForAllParticipants = EarnRelayedAccomplishment;
  SessionDouble session;
  TheNetSession = &session;
  Participant(0);
  // The sending console: the grant goes to all as a reliable message.
  mMgr.EarnAccomplishmentForAllRemoteParticipants(Symbol("by_name"));
  ASSERT_EQ(session.mSent.size(), 1u);
  EXPECT_EQ(session.mSent[0].name, "AccomplishmentMsg");
  EXPECT_EQ(session.mSent[0].type, kReliablePacket);
  // The receiving console reads it from its bytes, as from station 5.
  RemoteBandUser* peer = mUsers.GetRemoteBandUsers()[0];
  peer->SetMachineID(5);
  auto arrive = [&](const std::vector<char>& bytes, int station) {
    AccomplishmentMsg msg;
    MemStream s(false);
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    msg.Load(s);
    ASSERT_EQ(msg.Refused(), nullptr);
    msg.SetSender(station);
    msg.Dispatch();
  };
  auto bytesOf = [](const char* name) {
    AccomplishmentMsg msg{Symbol(name)};
    MemStream s(false);
    msg.Save(s);
    return std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize());
  };
  NoticeCatcher notices;
  arrive(session.mSent[0].bytes, 5);
  EXPECT_TRUE(Earned().empty()) << "station 5 has no player in the session";
  EXPECT_TRUE(notices.Saw("from station 5 is refused"));
  session.mMembers.insert(peer);
  arrive(bytesOf("made_up"), 5);
  EXPECT_TRUE(notices.Saw("made_up, which is not configured"));
  arrive(bytesOf("by_name"), 7);
  EXPECT_TRUE(Earned().empty()) << "a station of no member";
  arrive(session.mSent[0].bytes, 5);
  EXPECT_EQ(Earned(), (std::vector<std::string>{"by_name"}));
  EXPECT_FALSE(mProfile->HasAccomplishment(Symbol("made_up")));
  TheFrontEndServices.earnAccomplishmentForAllParticipants = nullptr;
}

TEST_F(AccomplishmentTest, EveryParticipantSignedInWithAControllerEarnsTheBandsGrant) {
  Read("(accomplishments (band (accomplishment_type 3)))");
  // Two seated, one of them without a controller: the first earns (the console's one profile).
  Participant(0);
  LocalBandUser* unplugged = Participant(1);
  JoypadGetPadData(unplugged->GetPadNum())->mConnected = false;
  mMgr.EarnAccomplishmentForAllParticipants(Symbol("band"));
  EXPECT_EQ(Earned(), (std::vector<std::string>{"band"}));
  // Nobody seated: nobody earns.
  mUsers.ResetSlots();
  mProfile->DeleteAll(false);
  mMgr.EarnAccomplishmentForAllParticipants(Symbol("band"));
  EXPECT_TRUE(Earned().empty());
}

namespace {
// The slots of a row by name, as a list's look names them.
class RowSlots {
 public:
  RowSlots() {
    for (const char* n : {"name", "description", "best_score", "check", "other"}) {
      auto* proto = new UIListLabel;
      proto->SetName(n, &mDir);
      auto* slot = new UIListLabel;
      slot->ResourceCopy(proto);
      mMade.push_back(proto);
      mMade.push_back(slot);
      mSlots.push_back(slot);
    }
  }
  ~RowSlots() {
    for (Cvn::Object* o : mMade) delete o;
  }
  UIListLabel* Slot(const char* n) const {
    for (UIListLabel* s : mSlots) {
      if (s->Matches(n)) return s;
    }
    return nullptr;
  }

 private:
  ObjectDir mDir;
  std::vector<Cvn::Object*> mMade;
  std::vector<UIListLabel*> mSlots;
};

const char* const kPanelDefs = R"((accomplishments
   (open_a (accomplishment_type 0))
   (hidden (accomplishment_type 0) (reveal_prereq key))
   (key (accomplishment_type 0))
   (songs (accomplishment_type 1) (conditions (complete_song)) (songs s1 s2 s3))
   (best (accomplishment_type 2) (show_best_after_earn 1) (conditions (max_score 2000000)))
   (solo (accomplishment_type 1) (conditions (complete_song)) (songs s1))
   (secret_songs (accomplishment_type 1) (reveal_prereq key) (conditions (complete_song)) (songs s1 s2))))";
}  // namespace

TEST_F(AccomplishmentTest, ThePanelListsUnearnedFirstThenNotSecretThenByIndex) {
  Read(kPanelDefs);
  auto order = [&](const FrontEndProfile* p) {
    AccomplishmentProvider rows(&mMgr, p, nullptr);
    std::vector<std::string> out;
    for (Symbol n : rows.Names()) out.push_back(n.Str());
    return out;
  };
  // No profile: nothing earned; those with a prerequisite are secret and go last.
  EXPECT_EQ(order(nullptr), (std::vector<std::string>{"open_a", "key", "songs", "best", "solo", "hidden", "secret_songs"}));
  mProfile->EarnAccomplishment(Symbol("best"));
  mProfile->EarnAccomplishment(Symbol("open_a"));
  EXPECT_EQ(order(mProfile),
            (std::vector<std::string>{"key", "songs", "solo", "hidden", "secret_songs", "open_a", "best"}));
  // The prerequisite earned reveals both: they sort among the unearned ones not secret.
  mProfile->EarnAccomplishment(Symbol("key"));
  EXPECT_FALSE(IsAccomplishmentSecret(Def("hidden"), mProfile));
  EXPECT_EQ(order(mProfile),
            (std::vector<std::string>{"hidden", "songs", "solo", "secret_songs", "open_a", "key", "best"}));
  EXPECT_TRUE(IsAccomplishmentSecret(Def("secret_songs"), nullptr)) << "without a profile nothing is earned";
  EXPECT_FALSE(IsAccomplishmentSecret(Def("songs"), nullptr)) << "nor secret without a prerequisite";
}

TEST_F(AccomplishmentTest, APanelRowShowsItsTextsMeterAndStateAndTheEntriesTheirMarks) {
  Read(kPanelDefs);
  RowSlots slots;
  UILabel label;
  MeterDisplay meter;
  auto text = [&](const AccomplishmentProvider& rows, Symbol name, const char* slot) {
    label.SetTextToken(Symbol("untouched"));
    rows.Text(0, rows.DataIndex(name), slots.Slot(slot), &label);
    return std::string(label.TextToken().Str());
  };
  mProfile->EarnAccomplishment(Symbol("best"));
  mProfile->AccessAccomplishmentProgress().SetMaxSongScore(1234567);
  Band(1, 100, 3);
  AccomplishmentProvider rows(&mMgr, mProfile, nullptr);
  // A secret row: the secret title and text, no meter.
  EXPECT_EQ(text(rows, Symbol("hidden"), "name"), "accomplishment_secret_title");
  EXPECT_EQ(text(rows, Symbol("hidden"), "description"), "accomplishment_secret_desc");
  rows.Custom(0, rows.DataIndex(Symbol("secret_songs")), nullptr, &meter);
  EXPECT_FALSE(meter.Showing());
  // Not earned: its title and how-to; a list of three shows its counter; the row is disabled.
  EXPECT_EQ(text(rows, Symbol("songs"), "name"), "songs");
  EXPECT_EQ(text(rows, Symbol("songs"), "description"), "songs_howto");
  EXPECT_EQ(text(rows, Symbol("songs"), "best_score"), "");
  rows.Custom(0, rows.DataIndex(Symbol("songs")), nullptr, &meter);
  EXPECT_TRUE(meter.Showing());
  EXPECT_TRUE(meter.ShowText());
  EXPECT_EQ(std::make_pair(meter.CurrentValue(), meter.MaxValue()), std::make_pair(1, 3));
  EXPECT_EQ(rows.ComponentStateOverride(0, rows.DataIndex(Symbol("songs")), UIComponent::kFocused), UIComponent::kDisabled);
  // One song: no meter.
  rows.Custom(0, rows.DataIndex(Symbol("solo")), nullptr, &meter);
  EXPECT_FALSE(meter.Showing());
  // Earned with its best shown: the description, the best with its separators, the meter without
  // its text, the list's own state.
  EXPECT_EQ(text(rows, Symbol("best"), "description"), "best_desc");
  EXPECT_EQ(text(rows, Symbol("best"), "best_score"), "accomplishment_bestscore");
  rows.Custom(0, rows.DataIndex(Symbol("best")), nullptr, &meter);
  EXPECT_TRUE(meter.Showing());
  EXPECT_FALSE(meter.ShowText());
  EXPECT_EQ(rows.ComponentStateOverride(0, rows.DataIndex(Symbol("best")), UIComponent::kFocused), UIComponent::kFocused);
  EXPECT_EQ(text(rows, Symbol("best"), "other"), "");
  // The entries: two or more listed, each marked done or not; a secret one lists none.
  AccomplishmentEntryProvider entries;
  const Accomplishment* songs = Def("songs");
  entries.Set(songs, mProfile, songs->GetIncrementalSymbols());
  ASSERT_EQ(entries.NumData(), 3);
  entries.Text(0, 0, slots.Slot("check"), &label);
  EXPECT_STREQ(label.Icon().c_str(), "+");
  entries.Text(0, 1, slots.Slot("check"), &label);
  EXPECT_STREQ(label.Icon().c_str(), "i");
  entries.Set(Def("solo"), mProfile, Def("solo")->GetIncrementalSymbols());
  EXPECT_EQ(entries.NumData(), 0) << "a single entry is not listed";
  entries.Set(Def("secret_songs"), mProfile, nullptr);
  EXPECT_EQ(entries.NumData(), 0);
}
