// The voice-over panels and the loading panel: choosing a clip's file (the configuration's list, a
// song's own sound, the stream extension, a path that leaves its song's folder), a downloaded
// song's clip waiting for its content, playing and fading; the retry panel's settled voice-over;
// the loading panel's rule table for a tip or a voice-over, the audio chance, the loading scene,
// the recorded date and the hold of the screen change with its skip.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/BinkClip.h"
#include "audio/Faders.h"
#include "frontend/ContextChecker.h"
#include "frontend/shell/LoadingPanel.h"
#include "frontend/shell/VoiceoverPanel.h"
#include "gameplay/ContentSongs.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "platform/ContentMgr.h"
#include "render/Text.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "util/LoadMgr.h"
#include "util/Locale.h"

namespace {

// Tips and voice-overs, the loading scenes, the audio chance 0.2 to 0.8 over 1 to 5 clips; the
// panel types count the skip offers and the retry's settled voice-overs.
const char* kLoadingConfig = R"(
(objects
   (Object (types)) (PanelDir (types)) (UILabel (types))
   (VoiceoverPanel (types (plain)))
   (RetryAudioPanel (types (retry (handle_audio_finished {set $audio_finished {+ $audio_finished 1}}))))
   (LoadingPanel
      (types
         (loading (max_audio_block_time 4000) (show_skip {set $skip_offers {+ $skip_offers 1}}))
         (untimed (show_skip {set $skip_offers {+ $skip_offers 1}})))))
(tips (tip_frets) (tip_strum) (tip_drums (weight 5)))
(voiceovers (vo_hello "sfx/vo/hello.vogg") (vo_crowd "sfx/vo/crowd.bik") (vo_tail "sfx/vo/tail.voggextra")
   (vo_nofile 7) (vo_missing "sfx/vo/missing.vogg"))
(vo_loading_context (vo_hello) (vo_crowd) (vo_tail))
(vo_retry_context (vo_crowd))
(tip_loading_screen_context (screen_tip))
(audio_loading_screen_context (screen_audio))
(loading_screens (screen_tip "ui/loading/tip.vesk") (screen_audio "ui/loading/audio.vesk"))
(loading_min_audio_chance 0.2)
(loading_max_audio_chance 0.8)
(loading_min_clips 1)
(loading_max_clips 5)
(voiceover_fade_duration 500)
(vo_quiet -6.0)
)";

// A content manager whose mounts answer from a set; the test mounts and fails contents itself.
class VoContentMgr : public ContentMgr {
 public:
  bool MountContent(Symbol name) override { return mMounted.count(name.Str()) != 0; }
  std::set<std::string> mMounted;
};

// A session whose members may be on other consoles.
class VoSession : public SessionDouble {
 public:
  bool IsLocal() const override { return mLocal; }
  bool mLocal = true;
};

class LoadingPanelTest : public testing::Test {
 protected:
  LoadingPanelTest()
      : mConfig((std::string(kLoadingConfig) +
                 ShippedModesConfig("(static_tips (parent_mode quickplay) (use_static_tip 1) (the_static_tip tip_static))"))
                    .c_str()),
        mOldContent(TheContentMgr),
        mOldSongs(TheSongMgr),
        mOldMode(TheGameMode),
        mOldSession(TheNetSession) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    REGISTER_OBJ_FACTORY(BinkClip);
    REGISTER_OBJ_FACTORY(Fader);
    REGISTER_OBJ_FACTORY(RndText);
    REGISTER_OBJ_FACTORY(PanelDir);
    REGISTER_OBJ_FACTORY(UILabel);
    TheContentMgr = &mContent;
    mContent.SetState(ContentMgr::kDone);
    TheSongMgr = &mSongs;
    TheGameMode = &mMode;
    mMode.SetMode(Symbol("quickplay"));
    TheNetSession = &mSession;
    MetaPerformer::SetCurrent(&mSet);
    DataArray* songs = DataReadString(
        "(disc (song_id 1) (song (name \"songs/disc/disc\")) (date_recorded \"1994-06-21\")"
        "   (loading_sounds \"vo_a.vogg\" \"vo_b.vogg\"))"
        "(plain (song_id 2) (song (name \"songs/plain/plain\")))"
        "(bought (song_id 3) (song (name \"songs/bought/bought\")) (loading_sounds \"vo_dl.vogg\"))"
        "(sly (song_id 4) (song (name \"songs/sly/sly\")) (loading_sounds \"../../../sfx/vo/hello.vogg\"))");
    mSongs.AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mSongs.mContents = {{"bought", "HOST/009"}};
    mSet.mSong = Symbol("disc");
    DataArray* texts = DataReadString(
        "(tip_frets \"Hold the fret, then strum.\") (date_format_long_month \"Recorded %Y-%m-%d\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
    for (const char* v : {"skip_offers", "audio_finished"}) *DataVariable(Symbol(v)) = DataNode(0);
    for (const char* file : {"sfx/vo/hello.bik", "sfx/vo/crowd.bik", "sfx/vo/tail.bik", "songs/disc/vo_a.bik",
                             "songs/disc/vo_b.bik", "songs/bought/vo_dl.bik"}) {
      mDisc.Write(file, "voice");
    }
  }
  ~LoadingPanelTest() override {
    mPanels.clear();
    TheLocale.Terminate();
    for (const char* v : {"force_loading_tip", "force_loading_audio", "cheat.loading_tip_mode", "cheat.loading_tip_index"}) {
      *DataVariable(Symbol(v)) = DataNode(0);
    }
    MetaPerformer::SetCurrent(nullptr);
    TheNetSession = mOldSession;
    TheGameMode = mOldMode;
    TheSongMgr = mOldSongs;
    TheContentMgr = mOldContent;
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
  }

  template <class T>
  T* Make(const char* type) {
    auto* p = new T;
    p->SetType(Symbol(type));
    mPanels.emplace_back(p);
    return p;
  }
  // A loading panel whose scene (tip.lbl, date.lbl) is held in memory.
  LoadingPanel* Loading(const char* type = "loading") {
    LoadingPanel* p = Make<LoadingPanel>(type);
    auto* dir = new PanelDir;
    dir->SetName("loading", dir);
    for (const char* name : {"tip.lbl", "date.lbl"}) (new UILabel)->SetName(name, dir);
    p->SetLoadedDir(dir, false);
    return p;
  }
  static UILabel* Label(LoadingPanel* p, const char* name) { return p->LoadedDir()->Find<UILabel>(name, false); }
  // The clip's file below the disc root.
  static std::string ClipFile(VoiceoverPanel* p) {
    std::string f = p->Clip()->GetFile().c_str();
    const std::string root = FilePath::sRoot.c_str();
    return f.compare(0, root.size(), root) == 0 ? f.substr(root.size() + (f.size() > root.size() && f[root.size()] == '/')) : f;
  }
  static void Var(const char* name, const DataNode& v) { *DataVariable(Symbol(name)) = v; }
  static int VarInt(const char* name) { return DataVariable(Symbol(name))->Int(); }
  // Loads finished, as a frame's poll leaves them.
  static void LoadFiles() {
    for (int i = 0; i < 50 && !TheLoadMgr.Loading().empty(); i++) TheLoadMgr.Poll();
  }

  ScopedConfig mConfig;
  TempDisc mDisc;
  VoContentMgr mContent;
  ContentSongs mSongs;
  GameMode mMode;
  PerformerDouble mSet;
  VoSession mSession;
  ContentMgr* mOldContent;
  SongMgr* mOldSongs;
  GameMode* mOldMode;
  NetSession* mOldSession;
  std::vector<std::unique_ptr<Cvn::Object>> mPanels;
};

}  // namespace

TEST_F(LoadingPanelTest, AVoiceOverSymbolChoosesItsFileFromTheListOrItsSongAndPlaysItsBinkStream) {
  const struct {
    const char* symbol;
    const char* file;  // empty: nothing was chosen
  } kCases[] = {
      {"vo_hello", "sfx/vo/hello.bik"},                   // the stream extension
      {"vo_crowd", "sfx/vo/crowd.bik"},                   // unchanged without it
      {"vo_tail", "sfx/vo/tail.bik"},                     // what follows it is dropped
      {"ctx|disc|loading_sounds|1", "songs/disc/vo_b.bik"},  // the song's own sound
      {"ctx|disc|loading_sounds|9", ""},                  // no such sound
      {"ctx|sly|loading_sounds|0", ""},                   // a sound that leaves its song's folder
      {"ctx|disc|loading_sounds", ""},                    // not the song form
      {"vo_unknown", ""},
      {"vo_nofile", ""},
  };
  NoticeCatcher notices;
  for (const auto& c : kCases) {
    VoiceoverPanel* p = Make<VoiceoverPanel>("plain");
    p->SetVoiceoverSymbol(Symbol(c.symbol));
    EXPECT_EQ(ClipFile(p), c.file) << c.symbol;
    EXPECT_EQ(p->Pending(), *c.file != 0) << c.symbol;
    if (!*c.file) continue;
    EXPECT_FALSE(p->Clip()->IsReadyToPlay()) << "preloaded: " << c.symbol;
    LoadFiles();
    EXPECT_TRUE(p->IsLoaded()) << c.symbol;
    EXPECT_FALSE(p->Pending()) << "loaded: " << c.symbol;
  }
  EXPECT_TRUE(notices.Saw("leaves the song's folder"));
}

TEST_F(LoadingPanelTest, PlayBeforeTheClipHasLoadedOnlyMarksItPendingAndLeavingCancelsTheLoad) {
  VoiceoverPanel* p = Make<VoiceoverPanel>("plain");
  p->SetVoiceoverSymbol(Symbol("vo_hello"));
  p->PlayVoiceover();
  EXPECT_TRUE(p->Pending());
  EXPECT_FALSE(p->IsPlaying());
  LoadFiles();
  p->Poll();
  EXPECT_FALSE(p->Pending()) << "the update clears pending";
  EXPECT_FALSE(p->IsPlaying()) << "without starting the clip";
  p->PlayVoiceover();
  EXPECT_TRUE(p->IsPlaying());
  // Leaving a playing clip fades it over the configured time.
  p->Enter();
  p->Exit();
  EXPECT_TRUE(p->Clip()->FadeFader()->IsFading());
  EXPECT_FLOAT_EQ(p->Clip()->FadeFader()->GetTargetDb(), -96.0f);
  // Leaving one still loading cancels it: no file is left to load.
  VoiceoverPanel* q = Make<VoiceoverPanel>("plain");
  q->SetVoiceoverSymbol(Symbol("vo_crowd"));
  q->Enter();
  q->Exit();
  EXPECT_FALSE(q->Pending());
  EXPECT_TRUE(q->Clip()->GetFile().empty() || ClipFile(q).empty());
  EXPECT_FALSE(q->Clip()->FadeFader()->IsFading());
  // The volume offset is the configuration's value under the symbol.
  q->Handle(Message(Symbol("set_volume_offset_symbol"), Symbol("vo_quiet")), true);
  EXPECT_FLOAT_EQ(q->VolumeFader()->mVal, -6.0f);
}

TEST_F(LoadingPanelTest, ADownloadedSongsVoiceOverWaitsForItsContentAndAFailedOneSettlesWithoutAFile) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "mounts");
    VoiceoverPanel* p = Make<VoiceoverPanel>("plain");
    p->SetVoiceoverSymbol(Symbol("ctx|bought|loading_sounds|0"));
    EXPECT_TRUE(p->WaitingForContent());
    EXPECT_EQ(p->AwaitedContent(), Symbol("HOST/009"));
    EXPECT_TRUE(ClipFile(p).empty()) << "nothing loads before the mount";
    LoadFiles();
    EXPECT_FALSE(p->Settled());
    // Another content's news changes nothing.
    p->ContentMounted("HOST/010", "dlc/HOST/010");
    p->ContentFailed("HOST/010");
    EXPECT_TRUE(p->WaitingForContent());
    if (fails) {
      NoticeCatcher notices;
      p->ContentFailed("HOST/009");
      EXPECT_TRUE(p->Failed());
      EXPECT_TRUE(p->Settled());
      EXPECT_TRUE(ClipFile(p).empty());
      EXPECT_TRUE(notices.Saw("did not mount"));
      continue;
    }
    p->ContentMounted("HOST/009", "dlc/HOST/009");
    EXPECT_FALSE(p->WaitingForContent());
    EXPECT_EQ(ClipFile(p), "songs/bought/vo_dl.bik");
    LoadFiles();
    EXPECT_TRUE(p->IsLoaded());
    EXPECT_TRUE(p->Settled());
  }
}

TEST_F(LoadingPanelTest, TheRetryPanelTellsItsScriptOnceItsVoiceOverHasSettledAndLetsItPlayOn) {
  RetryAudioPanel* p = Make<RetryAudioPanel>("retry");
  p->Load();
  // Streamed from its file, it plays at once and has settled.
  EXPECT_EQ(ClipFile(p), "sfx/vo/crowd.bik");
  EXPECT_TRUE(p->IsPlaying());
  EXPECT_TRUE(p->IsLoaded());
  EXPECT_TRUE(p->IsLoaded());
  EXPECT_EQ(VarInt("audio_finished"), 1);
  p->Enter();
  p->Exit();
  p->Unload();
  EXPECT_FALSE(p->Clip()->FadeFader()->IsFading()) << "it never fades";
  EXPECT_TRUE(p->IsPlaying());
  // With nothing to draw the script hears at once, and again after the next load only.
  ScopedConfig none(("(vo_retry_context)" + std::string(kLoadingConfig) + ShippedModesConfig()).c_str());
  RetryAudioPanel* q = Make<RetryAudioPanel>("retry");
  q->Load();
  q->IsLoaded();
  q->IsLoaded();
  EXPECT_EQ(VarInt("audio_finished"), 2);
  q->Load();
  q->IsLoaded();
  EXPECT_EQ(VarInt("audio_finished"), 3);
}

TEST_F(LoadingPanelTest, TheRulesChooseATipOrAVoiceOverInTheirOrder) {
  const struct {
    const char* what;
    const char* forceTip;
    const char* forceAudio;
    int mode, index;
    const char* gameMode;
    const char* tip;    // "*": any tip of the list
    const char* audio;  // "*": any voice-over of the context
  } kCases[] = {
      {"a forced tip before all", "tip_forced", "vo_crowd", 3, 0, "static_tips", "tip_forced", ""},
      {"a forced voice-over", "", "vo_crowd", 1, 0, "static_tips", "", "vo_crowd"},
      {"mode 1: a random tip", "", "", 1, 0, "static_tips", "*", ""},
      {"mode 2: the tip at the index", "", "", 2, 1, "quickplay", "tip_strum", ""},
      {"mode 3: a random voice-over", "", "", 3, 0, "quickplay", "", "*"},
      {"mode 4: the voice-over at the index", "", "", 4, 2, "quickplay", "", "vo_tail"},
      {"mode 4 past the list: a tip", "", "", 4, 9, "quickplay", "*", ""},
      {"mode 5: the song's own", "", "", 5, 0, "quickplay", "", "ctx|disc|loading_sounds|0"},
      {"mode 5 past its sounds: the last", "", "", 5, 7, "quickplay", "", "ctx|disc|loading_sounds|1"},
      {"the mode's static tip", "", "", 0, 0, "static_tips", "tip_static", ""},
  };
  const std::set<std::string> tips = {"tip_frets", "tip_strum", "tip_drums"};
  const std::set<std::string> vos = {"vo_hello", "vo_crowd", "vo_tail"};
  for (const auto& c : kCases) {
    Var("force_loading_tip", *c.forceTip ? DataNode(Symbol(c.forceTip)) : DataNode(0));
    Var("force_loading_audio", *c.forceAudio ? DataNode(Symbol(c.forceAudio)) : DataNode(0));
    Var("cheat.loading_tip_mode", DataNode(c.mode));
    Var("cheat.loading_tip_index", DataNode(c.index));
    mMode.SetMode(Symbol(c.gameMode));
    LoadingPanel* p = Loading();
    p->Handle(Message(Symbol("initialize")), true);
    const std::string tip = p->Tip().Str(), audio = p->Audio().Str();
    if (std::string(c.tip) == "*") {
      EXPECT_EQ(tips.count(tip), 1u) << c.what << ": " << tip;
    } else {
      EXPECT_EQ(tip, c.tip) << c.what;
    }
    if (std::string(c.audio) == "*") {
      EXPECT_EQ(vos.count(audio), 1u) << c.what << ": " << audio;
    } else {
      EXPECT_EQ(audio, c.audio) << c.what;
    }
    // A voice-over starts loading its file at once.
    EXPECT_EQ(p->Pending(), !audio.empty()) << c.what;
  }
  // Mode 5 for a song without loading sounds shows a tip.
  Var("cheat.loading_tip_mode", DataNode(5));
  mMode.SetMode(Symbol("quickplay"));
  mSet.mSong = Symbol("plain");
  LoadingPanel* p = Loading();
  p->Initialize();
  EXPECT_EQ(tips.count(p->Tip().Str()), 1u);
  EXPECT_TRUE(p->Audio().Null());
}

TEST_F(LoadingPanelTest, TheAudioChanceClimbsWithTheVoiceOversThatFit) {
  EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(0), 0.0f);
  EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(1), 0.2f);
  EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(3), 0.5f);
  EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(5), 0.8f);
  EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(10), 0.8f);
  // Three voice-overs fit: about half the loadings speak, the others show a tip.
  SeedRand(11);
  int spoken = 0;
  for (int i = 0; i < 2000; i++) spoken += LoadingPanel::RandomAudioRule();
  EXPECT_NEAR(spoken / 2000.0, 0.5, 0.05);
  // Equal bounds divide by nothing: the least chance holds.
  {
    ScopedConfig equal(
        "(loading_min_clips 2) (loading_max_clips 2) (loading_min_audio_chance 0.3) (loading_max_audio_chance 0.9)");
    EXPECT_FLOAT_EQ(LoadingPanel::AudioChance(3), 0.3f);
  }
  // No voice-over fits: always a tip.
  ScopedConfig none(("(vo_loading_context)" + std::string(kLoadingConfig) + ShippedModesConfig()).c_str());
  for (int i = 0; i < 50; i++) EXPECT_FALSE(LoadingPanel::RandomAudioRule());
}

TEST_F(LoadingPanelTest, EnteringShowsTheTipOrTheRecordedDateAndTheSceneMatchesTheChoice) {
  Var("cheat.loading_tip_mode", DataNode(2));
  LoadingPanel* tip = Loading();
  tip->Initialize();
  EXPECT_EQ(tip->Handle(Message(Symbol("choose_loading_screen")), true).ForceSym(), Symbol("ui/loading/tip.vesk"));
  EXPECT_TRUE(tip->IsLoaded());
  tip->Enter();
  EXPECT_EQ(Label(tip, "tip.lbl")->Text(), String("Hold the fret, then strum."));
  EXPECT_EQ(Label(tip, "date.lbl")->Text(), String(""));

  Var("cheat.loading_tip_mode", DataNode(4));
  LoadingPanel* vo = Loading();
  vo->Initialize();
  EXPECT_EQ(vo->Handle(Message(Symbol("choose_loading_screen")), true).ForceSym(), Symbol("ui/loading/audio.vesk"));
  EXPECT_FALSE(vo->IsLoaded()) << "its file is still loading";
  LoadFiles();
  EXPECT_TRUE(vo->IsLoaded());
  // Not before the content refresh is done.
  mContent.SetState(ContentMgr::kDiscovering);
  EXPECT_FALSE(vo->IsLoaded());
  mContent.SetState(ContentMgr::kDone);
  vo->Enter();
  EXPECT_TRUE(vo->IsPlaying());
  EXPECT_EQ(Label(vo, "date.lbl")->Text(), String("Recorded 1994-06-21"));
  EXPECT_TRUE(Label(vo, "tip.lbl")->TextToken().Null());
  // A song without a recorded date shows none (not a zero date) in place of the last one.
  mSet.mSong = Symbol("plain");
  vo->Handle(Message(Symbol("update_recorded_date")), true);
  EXPECT_EQ(Label(vo, "date.lbl")->Text(), String(""));
}

TEST_F(LoadingPanelTest, TheChangeIsHeldWhileTheVoiceOverSpeaksUntilItsTimeOrASkipInALocalSessionOnly) {
  Var("cheat.loading_tip_mode", DataNode(4));
  struct Case {
    const char* what;
    bool local;
    const char* type;
    int pressAt;    // the frame after which a button is pressed (0: before the exit too), -1 never
    int heldUntil;  // the first frame not held
  } kCases[] = {
      {"to the block time", true, "loading", -1, 3},
      {"a press before the offer does nothing; one after it ends the hold", true, "loading", 1, 1},
      {"a session with other consoles never holds", false, "loading", -1, 0},
      {"no block time: the hold ends at once", true, "untimed", -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    mSession.mLocal = c.local;
    Var("skip_offers", DataNode(0));
    LoadingPanel* p = Loading(c.type);
    p->Initialize();
    LoadFiles();
    ASSERT_TRUE(p->IsLoaded());
    p->Enter();
    EXPECT_EQ(p->GetSkipState(), LoadingPanel::kNoSkip);
    ASSERT_TRUE(p->IsPlaying());
    // Every button is taken; before the offer it asks for nothing.
    if (c.pressAt >= 0) { EXPECT_EQ(p->Handle(Message(Symbol("button_down")), true).Int(), 1); }
    p->Exit();
    EXPECT_FALSE(p->Clip()->FadeFader()->IsFading()) << "no fade at the exit";
    int frame = 0;
    for (; frame < 10 && p->Exiting(); frame++) {
      // A second and a half of the clock a frame: the 4 s run out in the fourth.
      OSAdvanceClock(OS_TIMER_CLOCK * 3 / 2);
      if (frame + 1 == c.pressAt) p->Handle(Message(Symbol("button_down")), true);
    }
    EXPECT_EQ(frame, c.heldUntil);
    EXPECT_FALSE(p->Exiting());
    EXPECT_EQ(VarInt("skip_offers"), 1) << "offered once";
    p->Unload();
    EXPECT_TRUE(p->Clip()->FadeFader()->IsFading()) << "the fade is the unload's";
  }
}

TEST_F(LoadingPanelTest, AnEmptyTipListOrAMissingVoiceOverFileIsToldAndTheLoadingGoesOn) {
  {
    ScopedConfig empty(("(tips) (vo_loading_context)" + std::string(kLoadingConfig) + ShippedModesConfig()).c_str());
    NoticeCatcher notices;
    LoadingPanel* p = Loading();
    p->Initialize();
    EXPECT_TRUE(p->Tip().Null());
    EXPECT_TRUE(p->Audio().Null());
    EXPECT_TRUE(notices.Saw("no loading tip or voice-over fits"));
    EXPECT_TRUE(p->IsLoaded());
    p->Enter();
    p->Exit();
    EXPECT_FALSE(p->Exiting());
  }
  Var("force_loading_audio", DataNode(Symbol("vo_missing")));
  NoticeCatcher notices;
  LoadingPanel* p = Loading();
  p->Initialize();
  LoadFiles();
  EXPECT_TRUE(p->IsLoaded()) << "a file that is not there has loaded all it will";
  p->Enter();
  EXPECT_TRUE(notices.Saw("could not be read"));
  // Nothing is left to wait for once the clip has had its poll.
  p->Clip()->SynthPoll();
  p->Exit();
  EXPECT_FALSE(p->Exiting());
}

// A voice-over whose file is there but is no stream: told, and the song is not held back by it.
TEST_F(LoadingPanelTest, ADamagedVoiceOverFileIsToldAndTheLoadingGoesOn) {
  mDisc.Write("sfx/vo/crowd.bik", std::string("BIKi\x01\0\0\0", 8) + "not a stream past its magic");
  Var("force_loading_audio", DataNode(Symbol("vo_crowd")));
  NoticeCatcher notices;
  LoadingPanel* p = Loading();
  p->Initialize();
  LoadFiles();
  EXPECT_TRUE(p->IsLoaded());
  p->Enter();
  for (int i = 0; i < 10; i++) p->Clip()->SynthPoll();
  EXPECT_TRUE(notices.Saw("sfx/vo/crowd.bik could not be read"));
  EXPECT_FALSE(p->IsPlaying()) << "a stream that cannot be read says nothing";
  p->Exit();
  EXPECT_FALSE(p->Exiting());
}
