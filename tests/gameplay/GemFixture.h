// GemFixture: a band of gem players over a chart written here, on a song clock without audio: the
// band fixture's game, rules and seats, the beat matcher's settings (every pad a drum kit's kind
// of controller, so that drums get their fill watcher), the players' script type counting every
// message it is sent in a script variable of the message's name, a recording track display and
// track panel, and a recorder of what the players export.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandFixture.h"
#include "gameplay/ExportLog.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/RecordingBandTrack.h"
#include "script/Msg.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatcher.h"
#include "track/GemTrack.h"
#include "track/TrackPanel.h"
#include "util/MakeString.h"

// Turns each display call into a line of text in a log it borrows. Its band track writes to the
// same log, so the order of calls across both is kept.
class RecordingGemTrackDir : public GemTrackDir {
 public:
  // Two seconds ahead show.
  explicit RecordingGemTrackDir(DisplayLog* log) : mLog(log), mBandTrack(log) { SetTopY(2.0f * YPerSecond()); }
  void KickSwing() override { mLog->Add("kick"); }
  void FillNote(int slot, int velocity) override { mLog->Add(MakeString("fill note %d %d", slot, velocity)); }
  void FillHit(int step) override { mLog->Add(MakeString("fill hit %d", step)); }
  void Mash(int slot) override { mLog->Add(MakeString("mash %d", slot)); }
  void CrashFill() override { mLog->Add("crash"); }
  BandTrack* GetBandTrack() override { return &mBandTrack; }
  DisplayLog* mLog;
  RecordingBandTrack mBandTrack;
};

// Takes the gem calls a player makes on its track and logs them by gem index. The times passed in
// are left out of the entries, so a test that cares when something happened must look at the log
// between polls.
class RecordingGemTrack : public GemTrack {
 public:
  explicit RecordingGemTrack(DisplayLog* log) : mLog(log), mDir(log) {}
  void See(float ms, int gem) override { mLog->Add(MakeString("see %d", gem)); }
  void Hit(float ms, int gem, int flags) override { mLog->Add(MakeString("hit %d flags %d", gem, flags)); }
  void Miss(float ms, int gem, int slot) override { mLog->Add(MakeString("miss %d slot %d", gem, slot)); }
  void Pass(int gem) override { mLog->Add(MakeString("pass %d", gem)); }
  void Ignore(int gem) override { mLog->Add(MakeString("ignore %d", gem)); }
  void SetInCoda(bool on) override { mLog->Add(on ? "in coda" : "out of coda"); }
  void UpdateEffects(int index) override { mLog->Add(MakeString("effects %d", index)); }
  // Keeps only the latest state and logs nothing, so frequent updates do not crowd the entries a
  // test looks for.
  void SetPlayerState(const PlayerState& state) override { mState = state; }
  bool Lefty() const override { return mLefty; }
  GemTrackDir* GetGemTrackDir() override { return &mDir; }
  BandTrack* GetBandTrack() override { return &mDir.mBandTrack; }
  DisplayLog* mLog;
  RecordingGemTrackDir mDir;
  PlayerState mState;
  bool mLefty = false;
};

// Logs the unison, solo and coda-end calls. ConfigureTracks, Reset and Coda do nothing and leave
// no entry, so a test cannot tell from the log whether they were called.
class RecordingTrackPanelDir : public TrackPanelDirBase {
 public:
  explicit RecordingTrackPanelDir(DisplayLog* log) : mLog(log) {}
  void ConfigureTracks() override {}
  void Reset() override {}
  void Coda() override {}
  void UnisonStart() override { mLog->Add("unison start"); }
  void UnisonEnd() override { mLog->Add("unison end"); }
  void UnisonSucceed() override { mLog->Add("unison succeed"); }
  void CodaEnd() override { mLog->Add("coda end"); }
  void SoloEnd(BandTrack*, int bonus, Symbol award) override {
    mLog->Add(MakeString("solo end %d %s", bonus, award.Str()));
  }
  DisplayLog* mLog;
};

class RecordingTrackPanel : public TrackPanel {
 public:
  explicit RecordingTrackPanel(DisplayLog* log) : mLog(log), mDir(log) {}
  // The panel reports its tracks as up from the start, with no intro to play through first.
  int GetState() const override { return kTracksUp; }
  void UnisonPlayerSuccess(Player* p) override { mLog->Add(MakeString("player success %s", p->Name())); }
  void UnisonPlayerFailure(Player* p) override { mLog->Add(MakeString("player failure %s", p->Name())); }
  TrackPanelDirBase* GetDir() override { return &mDir; }
  DisplayLog* mLog;
  RecordingTrackPanelDir mDir;
};

// The messages the players' type is sent; each counts in the variable of its name, and the last
// arguments of a few are kept.
inline const char* kGemHandlers =
    "(player (handlers"
    "  (send_hit ($streak $score $crowd) {set $send_hit {+ $send_hit 1}} {set $hit_streak $streak}"
    "    {set $hit_score $score} {set $hit_crowd $crowd})"
    "  (send_penalize ($streak $score $crowd) {set $send_penalize {+ $send_penalize 1}} {set $pen_streak $streak})"
    "  (send_update_crowd {set $send_update_crowd {+ $send_update_crowd 1}})"
    "  (send_update_score {set $send_update_score {+ $send_update_score 1}})"
    "  (send_update_energy {set $send_update_energy {+ $send_update_energy 1}})"
    "  (send_streak {set $send_streak {+ $send_streak 1}})"
    "  (send_miss_noises ($on) {set $send_miss_noises {+ $send_miss_noises 1}} {set $miss_noises $on})"
    "  (send_whammy ($v) {set $send_whammy {+ $send_whammy 1}} {set $whammy $v})"
    "  (send_solo_start {set $send_solo_start {+ $send_solo_start 1}})"
    "  (send_solo_hit ($p) {set $send_solo_hit {+ $send_solo_hit 1}} {set $solo_pct $p})"
    "  (send_solo_end ($p $n) {set $send_solo_end {+ $send_solo_end 1}} {set $solo_pct $p} {set $solo_count $n})"
    "  (send_fill ($on) {set $send_fill {+ $send_fill 1}} {set $fill_on $on})"
    "  (send_fill_hit ($s $n $c) {set $send_fill_hit {+ $send_fill_hit 1}})"
    "  (send_coda_hit ($p $s) {set $send_coda_hit {+ $send_coda_hit 1}} {set $coda_points $p})"
    "  (send_finale_hit ($s) {set $send_finale_hit {+ $send_finale_hit 1}})"
    "  (send_hit_last_unison_gem ($p $t) {set $send_hit_last_unison_gem {+ $send_hit_last_unison_gem 1}})"
    "  (send_fail_unison_phrase ($p $t) {set $send_fail_unison_phrase {+ $send_fail_unison_phrase 1}})"
    "  (send_blow_coda {set $send_blow_coda {+ $send_blow_coda 1}})"
    "  (send_hit_last_coda_gem ($p) {set $send_hit_last_coda_gem {+ $send_hit_last_coda_gem 1}})"
    "  (send_enabled_state ($s $t $slot) {set $send_enabled_state {+ $send_enabled_state 1}})"
    "  (send_deploy ($n) {set $send_deploy {+ $send_deploy 1}})"
    "  (send_finished_song {set $send_finished_song {+ $send_finished_song 1}})"
    "  (whammy_start {set $whammy_start {+ $whammy_start 1}})"
    "  (whammy_end {set $whammy_end {+ $whammy_end 1}})"
    "  (annoying_pass {set $annoying_pass {+ $annoying_pass 1}})"
    "  (swingAtHopo {set $swingAtHopo {+ $swingAtHopo 1}})))";

// Every variable that kGemHandlers sets: the counts first, then the last arguments kept. The
// handlers add 1 to what is already there, so each must start at 0; a variable added to the
// handlers belongs here too, or its value carries over into the next test. Both send_solo_hit and
// send_solo_end write solo_pct, so it holds whichever came last.
inline const char* kGemCounters[] = {
    "send_hit", "send_penalize", "send_update_crowd", "send_update_score", "send_update_energy", "send_streak",
    "send_miss_noises", "send_whammy", "send_solo_start", "send_solo_hit", "send_solo_end", "send_fill",
    "send_fill_hit", "send_coda_hit", "send_finale_hit", "send_hit_last_unison_gem", "send_fail_unison_phrase",
    "send_blow_coda", "send_hit_last_coda_gem", "send_enabled_state", "send_deploy", "send_finished_song",
    "whammy_start", "whammy_end", "annoying_pass", "swingAtHopo", "hit_streak", "hit_score", "hit_crowd",
    "pen_streak", "miss_noises", "whammy", "solo_pct", "solo_count", "fill_on", "coda_points"};

inline float SentFloat(const char* v) { return DataVariable(v)->Float(); }

// A test seats its users through the band fixture, calls LoadGems, then ShowTracks if it needs the
// display, and moves the song with PollAt or PollThrough. What the players did is then read from
// the script variables, mDisplay and mExports.
class GemFixture : public BandFixture {
 protected:
  GemFixture() {
    // The song audio makes its faders by class.
    Synth::RegisterClasses();
    // Script variables are global and outlive a fixture, so the counts of an earlier test are
    // wiped here.
    for (const char* v : kGemCounters) *DataVariable(v) = DataNode(0);
    *DataVariable("drum_fill_type") = DataNode(0);
    // This mode exists only in the text GemConfig adds. mGemConfig, a member, is already installed
    // when the constructor's body runs.
    TheGameMode->SetMode("gem_test");
  }
  // The panel and tracks are members, destroyed after this body, while the users belong to the
  // base fixture and live longer. The links are therefore cut first, or they would point at
  // destroyed objects.
  ~GemFixture() override {
    SetTrackPanel(nullptr);
    for (BandUser* u : mSeated) u->SetTrack(nullptr);
    // The players and their beat matchers go with the game, before the song clock.
    delete TheGame;
    TheGame = nullptr;
    mMaster.reset();
    *DataVariable("drum_fill_type") = DataNode(0);
  }

  // The band fixture's rules (or with shipped, the game's own) and beat matcher, and the rest.
  static std::string GemConfig(bool shipped = false) {
    std::string band = kBandScoring;
    // Everything before this marker is scoring, everything from it on is the beat matcher's. The
    // marker must be present in kBandScoring: without it the second substr below throws.
    size_t at = band.find("(beatmatcher");
    std::string scoring = shipped ? ShippedScoringConfig() : band.substr(0, at);
    std::string beatmatcher = band.substr(at);
    // Puts text straight after the first match, inside the list that the match opens. When there
    // is no match the text stays as it was, without a word, so a renamed section loses its
    // settings silently.
    auto insert = [](std::string& text, const char* after, const char* what) {
      size_t i = text.find(after);
      if (i != std::string::npos) text.insert(i + std::string(after).size(), what);
    };
    // The shipped rules go in unaltered; only the band fixture's shorter ones are filled out with
    // what gem players need.
    if (!shipped) {
      insert(scoring, "(star_power", " (fills 1) (whammy_speed 3.0) (whammy_timeout 0.15) (crash_fill_ready_hits 4)");
      // The trailing space keeps the match off longer names that merely begin with crowd.
      insert(scoring, "(crowd ",
             " (drum_slot_weights (default_weights drums0) (drums0 (0.5 1 1 1 1)) (drums1 (1 1 1 1 1)))");
    }
    insert(beatmatcher, "(beatmatcher",
           " (audio (multiplayer_scale 0.5) (multiplayer_attenuation 3.0) (multiplayer_common_attenuation 3.0)"
           "   (background_attenuation 0.0) (drum_sample_attenuation 0.0) (submixes (drums0 (0 0 0 0 0)))"
           "   (auto_miss_sound_timeout_seconds 1) (auto_miss_sound_timeout_gems 2)"
           "   (auto_miss_sound_timeout_gems_remote 3))"
           " (watcher (slop 100) (cheat_error 0) (autoplay_accuracy 100) (pitch_bend_range 1)"
           "   (ms_to_full_pitch_bend 1000) (can_switch_tracks 0))"
           " (controllers (beatmatch_controller_mapping (drum joypad)))"
           " (controller (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4))))");
    // The macros lead, so that they are defined before the rest of the text is read.
    return std::string(kBandMacros) +
           ShippedModesConfig("(gem_test (parent_mode quickplay) (disable_guitar_fx 1))"
                              " (gem_tutorial (parent_mode tutorial) (disable_guitar_fx 1))"
                              " (gem_fx (parent_mode quickplay) (enable_whammy 0))") +
           scoring + beatmatcher + kGemHandlers + "(joypad (controller_mapping (none drum)) (instrument_mapping (none 3)))";
  }

  // The game and a band of gem players for the seated users, then the chart with the events.
  void LoadGems(const std::vector<std::string>& events, const char* tracks = "(guitar) (drum)") {
    // This comes first because the steps below use the song database and the game.
    BeginSong(tracks);
    std::vector<Symbol> names = TrackNames(tracks);
    mMaster = std::make_unique<BeatMaster>(TheSongDB->GetSongData(), int(mSeated.size()));
    mBand = new Zora(false, 0);
    for (BandUser* u : mSeated) {
      // The track number is the place of the user's track in the song's list: with "(guitar)
      // (drum)" a guitarist gets 0 and a drummer 1. A user whose track is not listed stays at 0,
      // and of repeated names the last one wins.
      int track = 0;
      for (size_t t = 0; t < names.size(); t++) {
        if (names[t] == u->GetTrackSym()) track = int(t);
      }
      auto* p = new GemPlayer(u, mMaster.get(), mBand, track, mBand->GetBand());
      mBand->AddPlayer(p);
      // These are borrowed pointers, kept in the order of mSeated; ShowTracks pairs the two lists
      // by index.
      mGems.push_back(p);
    }
    TheGame->AddBand(mBand);
    TheGame->PopulatePlayerLists();
    LoadChart(events, tracks);
    // Tracks are set and PostLoad is run only now, when the chart is in and there are gems to
    // find.
    for (GemPlayer* p : mGems) {
      p->SetTrack(p->GetTrackNum());
      p->PostLoad();
    }
    mBand->Restart();
    for (GemPlayer* p : mGems) p->Start();
    // The recorder is attached after the start, so it holds only what play itself exports and
    // nothing from loading or restarting.
    mExports = std::make_unique<ExportLog>();
    for (GemPlayer* p : mGems) p->AddSink(mExports.get());
  }

  // The track display up, and every seated user's track linked.
  void ShowTracks() {
    // LoadGems must have run before this, since mGems is indexed by seat and would otherwise be
    // empty.
    SetTrackPanel(&mPanel);
    for (size_t i = 0; i < mSeated.size(); i++) {
      mTracks.push_back(std::make_unique<RecordingGemTrack>(&mDisplay));
      mSeated[i]->SetTrack(mTracks.back().get());
      mGems[i]->HookupTrack();
    }
    // Drops whatever the hookup logged, so a test's entries begin with its own first action.
    mDisplay.Clear();
  }

  // The position is worked out from the loaded song data, so it means something only after
  // LoadGems.
  SongPos PosAt(float ms) const { return TheSongDB->GetSongData()->CalcSongPos(ms); }
  // The band's frame at a song time: players (and their beat matchers), performer, ending.
  void PollAt(float ms) { mBand->Poll(ms, PosAt(ms)); }
  // Polls at fromMs and then every step, 60 a second by default. The end is polled only if a step
  // lands on it: 0 to 1000 by 300 polls 0, 300, 600 and 900. Follow with PollAt where the exact
  // end matters.
  void PollThrough(float fromMs, float toMs, float stepMs = 1000.0f / 60) {
    for (float ms = fromMs; ms <= toMs; ms += stepMs) PollAt(ms);
  }
  // The player's time moved on without its beat matcher: for events a test sends itself.
  void Advance(GemPlayer* p, float ms) { p->Player::Poll(ms, PosAt(ms)); }
  float GemMs(GemPlayer* p, int gem) const { return TheSongDB->GetGem(p->GetTrackNum(), gem).GetMs(); }

  // Sends the first list in the text and ignores any others. The outer array owns that message, so
  // it is released only after Handle has returned.
  DataNode Send(Cvn::Object* o, const char* text) {
    DataArray* read = DataReadString(text);
    DataNode r = o->Handle(read->Array(0), true);
    read->Release();
    return r;
  }

  // Declared first so that it is destroyed last: the tracks, panel and exports below go while the
  // configuration is still installed.
  ScopedConfig mGemConfig{GemConfig().c_str()};
  std::unique_ptr<BeatMaster> mMaster;
  std::vector<GemPlayer*> mGems;
  std::unique_ptr<ExportLog> mExports;
  // Must stay above mPanel and mTracks, which keep pointers to it and so have to be destroyed
  // before it.
  DisplayLog mDisplay;
  RecordingTrackPanel mPanel{&mDisplay};
  std::vector<std::unique_ptr<RecordingGemTrack>> mTracks;
};
