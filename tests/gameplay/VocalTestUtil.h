// VocalTestUtil: what the vocal tests share: the "scoring" tree with the vocal keys, vocal charts
// written to MIDI and loaded into the song database, a synth whose microphones the test feeds,
// a vocal track display that records what it is shown, and a small world for a vocal player: the
// rules and modes, users seated in a band, a session in game, the game configuration and panel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/MicClientMapper.h"
#include "audio/MicNull.h"
#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayWorld.h"
#include "gameplay/RecordingBandTrack.h"
#include "gameplay/Scoring.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/Zora.h"
#include "math/SongPos.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "track/VocalTrack.h"
#include "util/MakeString.h"

// The rules a vocal player needs: the band's test rules (TestPlayer.h) with the vocal keys at
// difficulties easy to expert (keys in extraVocals come first and so win), a phrase streak whose
// multiplier steps up by one a phrase, vocal star thresholds, tambourine awards (a section hit
// whole pays 100 a gem), a crowd boost of 1 while nobody deploys; the parser's vocal tracks and
// the synth's three microphones.
inline std::string VocalTestConfig(const char* extraVocals = "") {
  const std::string band = kBandScoring;
  const std::string rules = band.substr(band.find("(scoring") + 8);
  return std::string(
             "(beatmatcher (parser (hopo_threshold 170) (low_vocal_pitch 36) (high_vocal_pitch 85)"
             "  (track_mapping (VOCALS vocals) (HARM1 vocals) (HARM2 vocals) (HARM3 vocals))"
             "  (vocal_style_instruments vocals)))"
             "(synth (mics 3))"
             "(story (default_difficulty 3))"
             "(scoring (vocals ") +
         extraVocals +
         "  (slop 100 100 100 100) (pitch_margin 1.0 1.0 1.0 1.0) (phrase_value 1000 1000 1000 1000)"
         "  (pitch_hit_multiplier 1.0 1.0 1.0 1.0) (nonpitch_hit_multiplier 0.5 0.5 0.5 0.5)"
         "  (nonpitch_easy_multiplier 2.0) (vocal_cap_growth 1.0 1.0 1.0 1.0)"
         "  (short_note_threshold_ms 0.0) (short_note_multiplier 1.0 1.0 1.0 1.0)"
         "  (scream_energy_threshold 0.8) (mic_volume_clamp 0.25)"
         "  (rating_thresholds 0.1 0.3 0.5 0.7)"
         "  (freestyle_min_duration 1500.0) (freestyle_pad 250.0)"
         "  (max_detune 2.0) (packet_period 100.0) (track_wrapping_margin 2.0)"
         "  (freestyle_deployment_time 1000.0) (part_score_multiplier 1.0 0.5 0.25)"
         "  (tambourine_energy_drop_threshold 0.2) (tambourine_energy_rise_threshold 0.3)"
         "  (tambourine_window_ticks 100) (tambourine_ms_offset 0) (tambourine_ms_offset_usb 0)"
         "  (tambourine_points 10))"
         "  (streaks (multipliers (default (0 1) (10 2) (20 3) (30 4)) (vocals (0 1) (1 2) (2 3) (3 4)))"
         "    (energy (default (0 0))))"
         "  (star_ratings (band_thresholds ((vocals) 0.5 1.0 2.0))"
         "    (difficulty_thresholds (0 0 0)) (bonus_thresholds 0 0 0) (symbols (bronze silver gold)))"
         "  (solo (tambourine (awards (50 40 tambourine_ok) (100 100 tambourine_perfect))))"
         "  (bonuses (multiplier (1 2 4 6 8)) (crowd_boost (1 1 1 2 2)) (max_bonus 4))" +
         rules;
}

// The player's relays, each counted in a script variable of its name, with their arguments.
inline const char* kVocalHandlers =
    "(player (handlers"
    "  (send_vocal_state ($d $s $f) {set $send_vocal_state {+ $send_vocal_state 1}}"
    "    {set $state_detunes $d} {set $state_singing $s} {set $state_fills $f})"
    "  (send_score_phrase ($r $p $s) {set $send_score_phrase {+ $send_score_phrase 1}}"
    "    {set $scored_rating $r} {set $scored_parts $p} {set $scored_spotlight $s})"
    "  (send_vocal_phrase_over {set $send_vocal_phrase_over {+ $send_vocal_phrase_over 1}})"
    "  (send_update_crowd {set $send_update_crowd {+ $send_update_crowd 1}})"
    "  (send_tambourine_succeeding ($f $p) {set $send_tambourine_succeeding {+ $send_tambourine_succeeding 1}}"
    "    {set $tambourine_flag $f} {set $tambourine_percent $p})"
    "  (send_solo_end ($p $h) {set $send_solo_end {+ $send_solo_end 1}} {set $solo_percent $p}"
    "    {set $solo_hits $h})"
    "  (send_deploy ($saved) {set $send_deploy {+ $send_deploy 1}})"
    "  (send_update_energy {set $send_update_energy {+ $send_update_energy 1}})"
    "  (send_update_score {set $send_update_score {+ $send_update_score 1}})"
    "  (send_streak {set $send_streak {+ $send_streak 1}})"
    "  (tambourine_hit {set $tambourine_hit {+ $tambourine_hit 1}})"
    "  (tambourine_miss {set $tambourine_miss {+ $tambourine_miss 1}})"
    "  (phrase_rating ($r) {set $phrase_rating $r})))";

inline const char* const kVocalRelayVariables[] = {
    "send_vocal_state", "state_detunes", "state_singing", "state_fills", "send_score_phrase", "scored_rating",
    "scored_parts", "scored_spotlight", "send_vocal_phrase_over", "send_update_crowd", "send_tambourine_succeeding",
    "tambourine_flag", "tambourine_percent", "send_solo_end", "solo_percent", "solo_hits", "send_deploy",
    "send_update_energy", "send_update_score", "send_streak",
    "tambourine_hit", "tambourine_miss", "phrase_rating"};

inline int Relayed(const char* name) { return DataVariable(Symbol(name))->Int(); }

// Every relay the player sent, of any kind.
inline int AllRelays() {
  return Relayed("send_vocal_state") + Relayed("send_score_phrase") + Relayed("send_vocal_phrase_over") +
         Relayed("send_update_crowd") + Relayed("send_tambourine_succeeding") + Relayed("send_solo_end") +
         Relayed("send_deploy") + Relayed("send_update_energy") + Relayed("send_update_score") +
         Relayed("send_streak");
}

inline void ResetRelays() {
  for (const char* v : kVocalRelayVariables) *DataVariable(Symbol(v)) = DataNode(0);
}

// Song time at 120 beats a minute and 480 ticks a beat: 24 ticks are 25 ms.
inline int MsToTicks(float ms) { return int(ms * 24.0f / 25.0f + 0.5f); }
inline SongPos PosAt(float ms) { return SongPos(ms * 480 / 500, ms / 500, 0, 0, 0); }

// One vocal track of a chart, by song milliseconds.
class VocalChartTrack {
 public:
  explicit VocalChartTrack(MidiTrackWriter& t) : mTrack(t) {}
  // A sung note; a lyric ending "#" is spoken, "^" spoken leniently; "+" starts a slide's end.
  VocalChartTrack& Sing(float ms, float durationMs, int pitch, const char* lyric = "la") {
    int tick = MsToTicks(ms);
    mTrack.Lyric(tick, lyric);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, pitch);
    return *this;
  }
  // A phrase the band plays together (the band-energy phrase of the part).
  VocalChartTrack& CommonPhrase(float ms, float durationMs) {
    int tick = MsToTicks(ms);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, 116);
    return *this;
  }
  VocalChartTrack& Phrase(float ms, float durationMs) {
    int tick = MsToTicks(ms);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, 105);
    return *this;
  }
  // A tambourine gem (at a tick of its own).
  VocalChartTrack& TambourineAt(int tick) {
    mTrack.Note(tick, 30, 0, 96);
    return *this;
  }
  // The shown pitch range moves to the next section's over that many seconds.
  VocalChartTrack& RangeShift(float ms, float seconds) {
    mTrack.Text(MsToTicks(ms), 1, MakeString("[range_shift %g]", seconds));
    return *this;
  }
  // The song's tuning from then on, in hundredths of a semitone (-50 to 50).
  VocalChartTrack& PitchOffset(float ms, int cents) {
    mTrack.ControlChange(MsToTicks(ms), 0, 8, cents + 50);
    return *this;
  }

 private:
  MidiTrackWriter& mTrack;
};

// The song database of a chart of vocal tracks, installed as TheSongDB while it lives.
class VocalSong {
 public:
  VocalSong() { mChart.AddTrack("tempo").Tempo(0, 500000); }
  ~VocalSong() {
    if (TheSongDB == mDB.get()) TheSongDB = nullptr;
  }
  VocalChartTrack Track(const char* name) { return VocalChartTrack(mChart.AddTrack(name)); }
  // Parses the chart (three parts when harmony), ending the song at endMs.
  SongDB& Load(float endMs, bool harmony = false) { return LoadChart(mChart.Bytes(), endMs, harmony); }
  // Parses a chart of its own (a MIDI file's bytes) in place of the tracks written here.
  SongDB& LoadChart(const std::vector<uint8_t>& bytes, float endMs, bool harmony) {
    mDB = std::make_unique<SongDB>();
    PlayerTrackConfigList players(1);
    players.SetUseVocalHarmony(harmony);
    DataArray* read = DataReadString("(song (name \"vocals\") (tracks ((vocals))))");
    std::vector<MidiReceiver*> receivers;
    mDB->GetSongData()->Load(read->Array(0), bytes.data(), int(bytes.size()), "vocals.mid", 4, &players, receivers,
                             true, Symbol());
    read->Release();
    DataArray* end = DataReadString("(target end)");
    mEvents.InsertEvent(endMs / 500.0f, endMs / 500.0f, DataNode(end->Array(0), kDataArray), 0);
    end->Release();
    mDB->PostLoad(&mEvents);
    TheSongDB = mDB.get();
    return *mDB;
  }

 private:
  MidiFileWriter mChart{480};
  DataEventList mEvents;
  std::unique_ptr<SongDB> mDB;
};

// A microphone that hands over what the test gives it, at 11025 samples a second.
class FedMic : public MicNull {
 public:
  int16_t* GetBuf(int& samples) override {
    samples = int(mPending.size());
    mHanded.swap(mPending);
    mPending.clear();
    return mHanded.data();
  }
  int GetSampleRate() const override { return 11025; }
  int GetType() const override { return mType; }
  bool IsRunning() const override { return mRunning; }
  void Start() override { mRunning = true; }
  void Stop() override { mRunning = false; }
  int GetDroppedSamples() override {
    int d = mDropped;
    mDropped = 0;
    return d;
  }
  void StartPlayback() override { mPlaying = true; }
  void StopPlayback() override { mPlaying = false; }
  bool IsPlaying() override { return mPlaying; }
  void SetFxSend(FxSend* send) override { mSend = send; }

  std::vector<int16_t> mPending;
  std::vector<int16_t> mHanded;
  int mDropped = 0;
  int mType = 2;
  bool mRunning = true;
  bool mPlaying = false;
  FxSend* mSend = nullptr;
};

// A synth with microphones 0 to 2 plugged in, handed to the clients in order.
class MicSynth : public Synth {
 public:
  MicSynth() {
    TheSynth = this;
    for (auto& m : mMics) m = std::make_unique<FedMic>();
    GetMicClientMapper()->RefreshMics();
  }
  ~MicSynth() override {
    if (TheSynth == this) TheSynth = nullptr;
  }
  Mic* GetMic(int n) override { return n >= 0 && n < 3 ? mMics[size_t(n)].get() : nullptr; }
  bool IsMicConnected(int id) override { return id >= 0 && id < mConnected; }
  int GetNextAvailableMicID() override {
    for (int id = 0; id < mConnected; id++) {
      if (!mCaptured[size_t(id)]) return id;
    }
    return -1;
  }
  void CaptureMic(int id) override { mCaptured[size_t(id)] = true; }
  void ReleaseMic(int id) override { mCaptured[size_t(id)] = false; }
  FedMic* Fed(int n) { return mMics[size_t(n)].get(); }

  int mConnected = 3;

 private:
  std::unique_ptr<FedMic> mMics[3];
  bool mCaptured[3] = {};
};

// The HUD of a vocal track: the band track's log, with the tambourine and the streak's breaks.
class VocalHud : public RecordingBandTrack {
 public:
  explicit VocalHud(DisplayLog* log) : RecordingBandTrack(log) {}
  void SetTambourine(bool on) override { mLog->Add(on ? "tambourine on" : "tambourine off"); }
  void BreakStreak(bool) override { mLog->Add("break streak"); }
};

class RecordingVocalTrackDir : public VocalTrackDir {
 public:
  void ShowPhraseFeedback(int rating, int, int, bool) override { mRatings.push_back(rating); }
  void SpotlightPhraseSuccess() override { mSpotlights++; }
  void CanChat(bool can) override { mChat.push_back(can); }
  void UpdateVocalMeters(bool a, bool b, bool c, bool reset) override {
    mMeters.push_back(int(a) | int(b) << 1 | int(c) << 2 | int(reset) << 3);
  }

  std::vector<int> mRatings;
  int mSpotlights = 0;
  std::vector<bool> mChat;
  std::vector<int> mMeters;  // bit p: part p live; bit 3: the scoring was reset
};

// A vocal track display with the range it shows and the phrase ends it saw.
class RecordingVocalTrack : public VocalTrack {
 public:
  explicit RecordingVocalTrack(int trackNum = 0) : VocalTrack(trackNum), mHud(&mLog) {}
  void Restart(VocalPlayer*, float first, float second) override {
    mRestarts++;
    mFirstEnds[0] = first;
    mFirstEnds[1] = second;
  }
  void RebuildHUD() override { mRebuilds++; }
  void OnPhraseComplete(float next, float following, int points) override { mPhrasePoints.push_back(points); }
  float GetBottomDisplayPitch() const override { return mBottom; }
  float GetTopDisplayPitch() const override { return mTop; }
  void SetVocalStyle(int style) override { mStyle = style; }
  VocalTrackDir* GetVocalTrackDir() override { return &mDir; }
  BandTrack* GetBandTrack() override { return &mHud; }

  RecordingVocalTrackDir mDir;
  DisplayLog mLog;
  VocalHud mHud;
  int mRestarts = 0;
  float mFirstEnds[2] = {0, 0};
  int mRebuilds = 0;
  std::vector<int> mPhrasePoints;
  float mBottom = 0, mTop = 0;
  int mStyle = -1;
};

// A vocal player whose state tests may set directly.
class VocalPlayerProbe : public VocalPlayer {
 public:
  using VocalPlayer::VocalPlayer;
  using Player::mEnabledState;
  using Player::mEnableTime;
  using Player::mNet;
  using VocalPlayer::FinishTambourineFrame;
  using VocalPlayer::mInSection;
  using VocalPlayer::mReturnTime;
  using VocalPlayer::mSeparateParts;
  // The help popups asked for, shown or withdrawn.
  void PopupHelp(Symbol help, bool show) override { mPopups.push_back(show); }
  std::vector<bool> mPopups;
};

// A world for one vocal player: the gameplay world of the configuration given, over the relay
// handlers and the shipped modes with moreModes; users seated on vocals, local ones members of
// the session; a band to which players are added.
class VocalWorld : public GameplayWorld {
 public:
  explicit VocalWorld(const std::string& config = VocalTestConfig(), const std::string& moreModes = "")
      : GameplayWorld(kVocalHandlers + config + ShippedModesConfig(moreModes)) {
    ResetRelays();
  }
  ~VocalWorld() { DropPlayers(); }

  void SetMode(const char* mode) { TheGameMode->SetMode(Symbol(mode)); }
  // The band and its players go (before what they hold, such as microphone analyses, goes).
  void DropPlayers() {
    delete mBand;
    mBand = nullptr;
    mPlayer = nullptr;
  }

  // Local user i (or remote user i) on vocals (the song's track) in the slot, at the difficulty; a
  // local user joins the session.
  BandUser* Seat(int slot = 0, int difficulty = 3, bool remote = false, int index = -1, int track = 0) {
    int i = index >= 0 ? index : slot;
    BandUser* u = remote ? static_cast<BandUser*>(mUsers.GetRemoteBandUsers()[size_t(i)])
                         : static_cast<BandUser*>(mUsers.GetLocalBandUsers()[size_t(i)]);
    u->SetTrackType(kTrackVocals);
    u->SetDifficulty(Difficulty(difficulty));
    mUsers.SetSlot(u->GetUserGuid(), slot);
    if (!remote) mSession.mMembers.insert(u);
    TheGameConfig->GetTrackConfigs()->AddConfig(u->GetUserGuid(), track, u->GetTrackSym(), u->GetDifficulty(), slot,
                                                remote);
    return u;
  }

  void MoveTo(BandUser* user, int slot) {
    mUsers.ClearSlot(user->GetUserGuid());
    mUsers.SetSlot(user->GetUserGuid(), slot);
  }

  // A vocal player of the band for the user (none: a player alone), with the user's track
  // recording what it is shown when withTrack; added to the band, which owns it.
  VocalPlayerProbe& MakePlayer(BandUser* user, int singers, bool withTrack = true, BeatMaster* clock = nullptr,
                               int track = 0) {
    if (!mBand) mBand = new Zora(false, 0);
    auto* p = new VocalPlayerProbe(user, clock, mBand, track, mBand->GetBand(), singers);
    mBand->AddPlayer(p);
    if (user && withTrack) user->SetTrack(&mTrack);
    mPlayer = p;
    return *p;
  }
  // The seated local user 0 at the difficulty, and its player after the song loaded: parts,
  // track, started.
  VocalPlayerProbe& SingerOnStage(int singers, int difficulty = 3) {
    VocalPlayerProbe& p = MakePlayer(Seat(0, difficulty), singers);
    p.PostLoad();
    p.HookupTrack();
    p.Start();
    return p;
  }
  // One frame of the player at a song time; the ratings shown this frame, -2 when no phrase
  // ended (a phrase not rated shows -1).
  int Frame(float ms) {
    size_t seen = mTrack.mDir.mRatings.size();
    mPlayer->Poll(ms, PosAt(ms));
    return mTrack.mDir.mRatings.size() > seen ? mTrack.mDir.mRatings.back() : -2;
  }

  Zora* mBand = nullptr;
  RecordingVocalTrack mTrack;
  VocalPlayerProbe* mPlayer = nullptr;
};
