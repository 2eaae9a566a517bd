// The front end's start-up in its fixed order (its classes, its managers, the front end's label
// and its messages at their codes), and the root panel: its pick of menu music, its sound banks
// (one that cannot load never holds the front end back), its clocks, its post-processing chosen by
// the bottom screen, its muting and its back sound sent to every other console.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "audio/MetaMusic.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "frontend/FrontEndNetMsgs.h"
#include "frontend/MetaPanel.h"
#include "frontend/MetaPerformer.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/NetMessage.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SongMgrServices.h"
#include "math/Rand.h"
#include "render/PostProc.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"

namespace {

std::vector<std::string> Names(const std::vector<MetaPanelClass>& classes) {
  std::vector<std::string> out;
  for (const MetaPanelClass& c : classes) out.push_back(c.mName);
  return out;
}

class MetaPanelStartUp : public testing::Test {
 protected:
  MetaPanelStartUp() : mConfig(("(version \"zora test\") (song_mgr (alt_dir \"songs\"))" + ShippedModesConfig()).c_str()) {}
  void SetUp() override { TheSongMgr->Init(); }
  void TearDown() override {
    TheSongMgr->Terminate();
    GameModeTerminate();
    TheSongMgrServices = SongMgrServices();
    TheProfileMgr = nullptr;
    MetaPerformer::SetCurrent(nullptr);
  }
  ScopedConfig mConfig;
};

}  // namespace

TEST_F(MetaPanelStartUp, RegistersTheFrontEndsClassesAndStartsItsManagersInTheirFixedOrder) {
  // Every class by its name, in the order of the protocol's start-up.
  EXPECT_EQ(Names(MetaPanel::Classes()),
            (std::vector<std::string>{
                "AccomplishmentPanel", "AutoloadScreen", "BandScreen", "BandSelectPanel", "CalibrationPanel",
                "CalibrationWelcomePanel", "ContentLoadingPanel", "CreditsPanel", "DrumTrainerPanel",
                "DrumTrainerLoopPanel", "DrumTutorialPanel", "EventDialogPanel", "FreestylePanel", "GameTimePanel",
                "GuitarTutorialPanel", "H2HEndGamePanel", "HeldButtonPanel", "HelpBarPanel", "LoadingPanel",
                "MatchmakingScreen", "MetaPanel", "MicInputPanel", "MoviePanel", "MultiFocusScreen",
                "MultiSelectListPanel", "NetworkBusyPanel", "NextSongPanel", "PassiveMessagesPanel", "PracticePanel",
                "PreloadPanel", "RetryAudioPanel", "SaveScreen", "SessionFindingPanel", "SessionPanel", "SigninScreen",
                "SongSelectPanel", "SongSyncPanel", "StoreHeldButtonPanel", "StoreMainPanel", "StorePanel",
                "StoreUIPanel", "StoryChapterChallengeSelectPanel", "StoryChapterSongSelectPanel",
                "StoryChapterSetCompletePanel", "StoryChapterListPanel", "StoryMemorabiliaPanel", "StoryMusicPanel",
                "StoryPrizePanel", "StoryMediaPanel", "TexLoadPanel", "TutorialChallenge", "TutorialLesson",
                "TutorialPanel", "VocalsTutorialPanel", "VoiceoverPanel"}));
  // The thirteen managers and providers, then the label, the leaderboard display, the messages
  // and the script functions.
  std::vector<std::string> steps;
  for (const MetaPanelStep& s : MetaPanel::Steps()) steps.push_back(s.mName);
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "GameModeInit", "Achievements::Init", "BandProvider::Init", "PlayerEntryProvider::Init",
                       "SongSortMgr::Init", "FriendsProvider::Init", "MessagingProvider::Init",
                       "TutorialLevelProvider::Init", "SessionMgr::Init", "MemcardMgr::Init", "ProfileMgr::Init",
                       "MetaPerformer::Init", "UploadErrorMgr::Init", "TqLabel::Init",
                       "TqMiniLeaderboardDisplay::Init", "FrontEndNetMsgsInit", "UtlInit"}));

  MetaPanel::Init();
  // Every class built is made by its name, as itself.
  for (const MetaPanelClass& c : MetaPanel::Classes()) {
    if (!c.mFactory) continue;
    std::unique_ptr<Cvn::Object> made(Cvn::Object::NewObject(Symbol(c.mName)));
    ASSERT_NE(made, nullptr) << c.mName;
    EXPECT_STREQ(made->ClassName().Str(), c.mName);
  }
  // The band's label name now makes the front end's label.
  std::unique_ptr<Cvn::Object> label(Cvn::Object::NewObject(Symbol("BandLabel")));
  EXPECT_NE(dynamic_cast<TqLabel*>(label.get()), nullptr);
  // The managers started: the game mode, the profiles, the quick-play set list.
  EXPECT_NE(TheGameMode, nullptr);
  EXPECT_EQ(TheProfileMgr, &TheFrontEndProfileMgr);
  EXPECT_NE(MetaPerformer::Current(), nullptr);
  // The front end's four messages take codes 20 to 23 and make their own class; the song sort's
  // (16 to 18) and the session manager's (19) keep their places whether or not they registered.
  const char* const fourMsgs[] = {"CoattailsAchievementMsg", "BandEventPreviewMsg", "TriggerBackSoundMsg",
                                  "VerifyBuildVersionMsg"};
  for (int code = 20; code <= 23; code++) {
    EXPECT_STREQ(TheNetMessageFactory.EntryName(code), fourMsgs[code - 20]);
    std::unique_ptr<NetMessage> msg(TheNetMessageFactory.CreateNetMessage((unsigned char)code));
    ASSERT_NE(msg, nullptr) << code;
    EXPECT_STREQ(msg->Name(), fourMsgs[code - 20]);
    EXPECT_EQ(msg->ByteCode(), code);
  }
  const char* const held[] = {"SyncSortMsg", "SyncHighlightMsg", "SyncSetlistModeMsg", "KickPlayerMsg"};
  for (int code = 16; code <= 19; code++) {
    EXPECT_STREQ(TheNetMessageFactory.EntryName(code), held[code - 16]);
    EXPECT_EQ(TheNetMessageFactory.GetNetMessageByteCode(held[code - 16]), code);
  }
  // A second start-up (tests) registers nothing twice.
  const int entries = TheNetMessageFactory.NumEntries();
  MetaPanel::Init();
  EXPECT_EQ(TheNetMessageFactory.NumEntries(), entries);
}

TEST(MetaPanelMusic, APickNeverRepeatsTheLastThreeOfFourOrMorePiecesAndNothingIsPickedFromTheKeyAlone) {
  SeedRand(77);
  const struct {
    int count;  // the music array's size: its key, then the pieces
    bool checked;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, true}, {6, true}, {9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    MetaPanel panel;
    std::vector<int> picks;
    for (int i = 0; i < 300; i++) picks.push_back(panel.PickLoopIndex(c.count));
    if (c.count < 2) {
      // Nothing but the key: no piece, and no empty range drawn from.
      EXPECT_TRUE(std::all_of(picks.begin(), picks.end(), [](int p) { return p == -1; }));
      continue;
    }
    EXPECT_TRUE(std::all_of(picks.begin(), picks.end(), [&](int p) { return p >= 1 && p < c.count; }));
    // Every piece comes up.
    for (int piece = 1; piece < c.count; piece++) {
      EXPECT_NE(std::find(picks.begin(), picks.end(), piece), picks.end()) << piece;
    }
    bool repeated = false;
    for (size_t i = 1; i < picks.size(); i++) {
      for (size_t back = 1; back <= 3 && back <= i; back++) repeated = repeated || picks[i] == picks[i - back];
    }
    EXPECT_EQ(repeated, !c.checked);
    if (c.checked) {
      std::vector<int> last(picks.end() - 3, picks.end());
      std::vector<int> recent = panel.RecentPicks();
      std::sort(last.begin(), last.end());
      std::sort(recent.begin(), recent.end());
      EXPECT_EQ(recent, last);
    } else {
      EXPECT_EQ(panel.RecentPicks(), (std::vector<int>{-1, -1, -1}));
    }
  }
}

// ---- The panel over the front end -----------------------------------------------------------------

namespace {

// The shell's screens with a meta panel, the configuration's menu music and the two banks of the
// test's choosing.
class MetaPanelShell : public ShellTest {
 protected:
  MetaPanelShell() {
    REGISTER_OBJ_FACTORY(MetaPanel);
    REGISTER_OBJ_FACTORY(SynthDir);
    REGISTER_OBJ_FACTORY(Fader);
    REGISTER_OBJ_FACTORY(RndPostProc);
  }
  void UseConfig(const std::string& extra) {
    // The configuration before goes first: it gives back the fixture's as it goes.
    mExtra.reset();
    mExtra = std::make_unique<ScopedConfig>((std::string(kShellTestConfig) + ShippedModesConfig(kShellTestModes) + extra).c_str(),
                                            "config/shell.dta");
  }
  // A sound bank's scene, a SynthDir holding the music's level fader when asked.
  void SaveBank(const char* file, bool withFader) {
    SynthDir* dir = new SynthDir;
    dir->SetName(FileGetBase(file), dir);
    if (withFader) (new Fader)->SetName("background_music_level.fade", dir);
    std::filesystem::create_directories(std::filesystem::path(mDisc.File(file)).parent_path());
    EXPECT_TRUE(DirLoader::SaveObjects(file, dir)) << file;
    delete dir;
  }
  MetaPanel* MakeMeta() {
    MetaPanel* meta = Make<MetaPanel>("meta_panel");
    return meta;
  }
  // Loads the panel as a screen's first reference would, until it counts as loaded (or the bound).
  bool LoadFully(MetaPanel* meta) {
    meta->CheckLoad();
    for (int i = 0; i < 200; i++) {
      if (meta->CheckIsLoaded()) return true;
      Frame();
    }
    return false;
  }
  std::unique_ptr<ScopedConfig> mExtra;
};

}  // namespace

TEST_F(MetaPanelShell, ABankThatCannotLoadIsToldOfAndNeverHoldsTheFrontEndBack) {
  const struct {
    const char* banks;
    const char* notice;  // null: none
    bool metaLoaded, shellLoaded;
  } cases[] = {
      {"(sound (banks (meta \"sfx/meta.vesk\") (shell \"sfx/shell.vesk\")))", nullptr, true, true},
      {"(sound (banks (meta \"sfx/meta.vesk\")))", "no sound bank \"shell\"", true, false},
      {"(sound (banks (meta \"sfx/meta.vesk\") (shell \"sfx/never_written.vesk\")))", "gave no directory", true,
       false},
      {"(sound (banks (meta \"sfx/meta.vesk\") (shell \"sfx/shell.png\")))", "cannot be loaded", true, false},
  };
  SaveBank("sfx/meta.vesk", false);
  SaveBank("sfx/shell.vesk", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banks);
    UseConfig(std::string("(synth (metamusic (enabled 0)))") + c.banks);
    MetaPanel* meta = MakeMeta();
    NoticeCatcher notices;
    ASSERT_TRUE(LoadFully(meta));
    EXPECT_EQ(meta->MetaBank() != nullptr, c.metaLoaded);
    EXPECT_EQ(meta->ShellBank() != nullptr, c.shellLoaded);
    if (c.notice) {
      EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    } else {
      EXPECT_EQ(notices.Count(), 0) << notices.Last();
    }
    // Disabled music still answers meta_music with its idle object.
    EXPECT_EQ(meta->Handle(Message(Symbol("meta_music")), true).GetObj(), meta->Music());
    EXPECT_NE(meta->Music(), nullptr);
    meta->CheckUnload();
    EXPECT_EQ(meta->MetaBank(), nullptr);
    EXPECT_EQ(meta->Handle(Message(Symbol("meta_music")), true).GetObj(), nullptr);
  }
}

TEST_F(MetaPanelShell, TheMusicIsOneOfTheConfiguredPiecesAndTakesTheBanksLevelFader) {
  UseConfig(
      "(synth (use_null_synth 1) (mics 2) (mute 0)"
      "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
      "  (metamusic (fade_time 1.0) (volume 0.0) (play_from_memory 1) (music (menu_a) (menu_b))))"
      "(sound (banks (meta \"sfx/meta.vesk\") (shell \"sfx/shell.vesk\")))");
  SaveBank("sfx/meta.vesk", false);
  SaveBank("sfx/shell.vesk", true);
  TheSynth = new Synth;
  TheSynth->Init();
  MetaPanel* meta = MakeMeta();
  ASSERT_TRUE(LoadFully(meta));
  ASSERT_NE(meta->Music(), nullptr);
  EXPECT_TRUE(meta->Music()->Loaded());
  // The shell bank's fader, found among the synth's banks.
  ASSERT_EQ(meta->Music()->ExtraFaders().size(), 1);
  EXPECT_STREQ((*meta->Music()->ExtraFaders().begin())->Name(), "background_music_level.fade");
  // The platform's HOME menu mutes the music over a second and unmutes it again.
  meta->Handle(Message(Symbol("xmp_state_changed"), 1), true);
  EXPECT_TRUE(meta->MusicMuted());
  EXPECT_TRUE(meta->Music()->MuteFader()->IsFading());
  meta->Handle(Message(Symbol("xmp_state_changed"), 0), true);
  EXPECT_FALSE(meta->MusicMuted());
  meta->CheckUnload();
  TheSynth->Terminate();
  delete TheSynth;
  TheSynth = nullptr;
  FaderTask::PollAll();
}

TEST_F(MetaPanelShell, TheGameClocksFollowTheUIClockAndThePostProcessingTheBottomScreen) {
  MakeShell();
  UseConfig("(synth (metamusic (enabled 0))) (sound (banks (meta \"sfx/meta.vesk\") (shell \"sfx/meta.vesk\")))");
  SaveBank("sfx/meta.vesk", false);
  MetaPanel* meta = MakeMeta();
  ASSERT_TRUE(LoadFully(meta));
  Goto(mScreenMain);
  // Entering: the seconds clock jumps to the UI clock, the beat to 0; each poll a beat a second.
  TheTaskMgr.SetUISeconds(12.5f, false);
  meta->Enter();
  EXPECT_FLOAT_EQ(TheTaskMgr.Time(kTaskSeconds), 12.5f);
  EXPECT_FLOAT_EQ(TheTaskMgr.Beat(), 0.0f);
  TheTaskMgr.SetUISeconds(14.0f, false);
  meta->Poll();
  EXPECT_FLOAT_EQ(TheTaskMgr.Time(kTaskSeconds), 14.0f);
  EXPECT_FLOAT_EQ(TheTaskMgr.Beat(), 14.0f);

  // The bottom screen's panels name post-processing: the last active one wins.
  auto* first = Make<RndPostProc>("first.pp");
  auto* second = Make<RndPostProc>("second.pp");
  mMain->LoadedDir()->SetProperty(Symbol("postprocess"), DataNode(static_cast<Cvn::Object*>(first)));
  meta->UpdatePostProc();
  EXPECT_EQ(RndPostProc::Current(), first);
  mBackground->LoadedDir()->SetProperty(Symbol("postprocess"), DataNode(static_cast<Cvn::Object*>(second)));
  meta->UpdatePostProc();
  EXPECT_EQ(RndPostProc::Current(), second);
  // A value that is no post-processing counts for nothing.
  mBackground->LoadedDir()->SetProperty(Symbol("postprocess"), DataNode(static_cast<Cvn::Object*>(mMain)));
  meta->UpdatePostProc();
  EXPECT_EQ(RndPostProc::Current(), first);
  // A screen pushed over it changes nothing; a bottom screen that names none selects none.
  mUI.PushScreen(mScreenOptions);
  Settle();
  meta->UpdatePostProc();
  EXPECT_EQ(RndPostProc::Current(), first);
  mUI.PopScreen(nullptr);
  Settle();
  Goto(mScreenBare);
  meta->UpdatePostProc();
  EXPECT_EQ(RndPostProc::Current(), nullptr);
  meta->CheckUnload();
}

TEST_F(MetaPanelShell, TheBackSoundGoesReliablyToEveryOtherConsole) {
  MetaPanel* meta = MakeMeta();
  EXPECT_EQ(meta->Handle(Message(Symbol("send_back_sound_msg_to_all")), true).Int(), 0);
  ASSERT_EQ(mSession.mSent.size(), 1u);
  EXPECT_EQ(mSession.mSent[0].to, nullptr);
  EXPECT_EQ(mSession.mSent[0].name, "TriggerBackSoundMsg");
  EXPECT_EQ(mSession.mSent[0].type, kReliablePacket);
  EXPECT_TRUE(mSession.mSent[0].bytes.empty());
}
