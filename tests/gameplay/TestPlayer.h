// TestPlayer: a player for tests and benchmarks, supplying what an instrument player would, its
// song time set by its caller; its type counts the messages it relays in script variables of
// their names. Beside it, a small scoring tree whose numbers the tests count with.
#pragma once

#include <string>

#include "gameplay/Player.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/SongDB.h"

// A full meter lasts four beats; a deploy needs half of it and a save costs a quarter.
inline const char* kBandScoring =
    "(scoring"
    "  (star_power (recharge_rate 0) (star_phrase 0.25) (common_phrase 0.25) (fill_boost 0) (whammy_rate 0.034)"
    "    (ready_level 0.5) (multiplier 2) (crowd_boost 0))"
    "  (points (guitar (head 25) (tail 12)) (drum (head 25) (tail 0)) (bass (head 25) (tail 12)) (vocals (head 0) (tail 0)))"
    "  (error_class (good 60) (perfect 30))"
    "  (streaks (multipliers (default (0 1) (10 2) (20 3) (30 4)) (bass (0 1) (10 2) (20 3) (30 4) (40 5) (50 6))"
    "    (multi (0 1) (10 2) (20 3) (30 4))) (energy (default (0 0))))"
    "  (unison_phrase (reward 1) (penalty 1))"
    "  (crowd"
    "    (0 (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "        (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.0)))"
    "    (1 (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "        (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.0)))"
    "    (2 (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "        (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.0)))"
    "    (3 (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "        (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.0)))"
    "    (save_level 0.5) (time_to_return_from_brink 2.0) (vocals_to_return_from_brink 3.0)"
    "    (crowd_loss_per_sec 0.1) (multiplayer_lose_level 0.25)"
    "    (weights (1 (1.0)) (2 (0.75 0.25)) (3 (0.5 0.3 0.2)) (4 (0.4 0.3 0.2 0.1))))"
    "  (star_ratings (band_thresholds ((guitar) 0.5 1.0 2.0) ((drum) 0.5 1.0 2.0) ((drum guitar) 0.5 1.0 2.0)"
    "    ((bass drum guitar) 0.5 1.0 2.0))"
    "    (difficulty_thresholds (0 0 0)) (bonus_thresholds 0 0 0) (symbols (bronze silver gold)))"
    "  (solo (guitar (awards (50 10 ok) (100 100 perfect)) (reward 1) (penalty 1)))"
    "  (band_energy (deploy_beats 4) (deploy_bonus 0) (spotlight_phrase 0.25) (deploy_threshold 0.5) (save_energy 0.25))"
    "  (bonuses (multiplier (1 2 4 6 8)) (crowd_boost (0 1 1 2 2)) (max_bonus 4))"
    "  (coda (point_rate 200.0))"
    "  (tug_of_war (max_delta 100 100 100 100) (tie_window 10 10 10 10)))"
    "(beatmatcher (parser (hopo_threshold 170)"
    "  (track_mapping (GUITAR guitar) (DRUMS drum) (BASS bass)) (drum_style_instruments drum)))";

// Each define ends in its own newline because the two adjacent literals join into one string;
// without it the second directive would run on from the first line.
inline const char* kBandMacros =
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define DIFF_SYMBOLS (easy medium hard expert)\n";

// The player's surroundings are cut down to constants and empty hooks, so a poll runs the base
// Player's own logic with no track, audio or clock behind it. What varies is held in the three
// fields at the end: the song time, the autoplay flag and the multiplier cap.
class TestPlayer : public Player {
 public:
  // The default cap of 4 equals the top of the default streak table in kBandScoring, reached at a
  // streak of 30. The bass table there goes on to 6 at a streak of 50, so a test of those steps
  // has to pass a higher cap.
  TestPlayer(BandUser* user, Zora* band, int track, int cap = 4) : Player(user, band, track), mCap(cap) {
    // Each relay the player sends counts in a script variable of its name.
    DataArray* handlers = DataReadString(
        "(player"
        "  (send_update_score {set $send_update_score {+ $send_update_score 1}})"
        "  (send_update_energy {set $send_update_energy {+ $send_update_energy 1}})"
        "  (send_enabled_state ($state $tick $slot) {set $send_enabled_state {+ $send_enabled_state 1}}"
        "    {set $last_state $state} {set $last_saver_slot $slot})"
        "  (send_already_saved {set $send_already_saved {+ $send_already_saved 1}})"
        "  (send_deploy ($saved) {set $send_deploy {+ $send_deploy 1}} {set $last_saved $saved})"
        "  (send_streak {set $send_streak {+ $send_streak 1}})"
        "  (send_finished_song {set $send_finished_song {+ $send_finished_song 1}})"
        "  (save_player {set $save_player {+ $save_player 1}}))");
    // The reader returns an array of the expressions it parsed, so the (player ...) block is its
    // element 0, not the array itself.
    SetTypeDef(handlers->Array(0));
    // Released only now, since the block handed over above is reached through this array.
    handlers->Release();
  }

  bool IsReady() const override { return true; }
  void Start() override {}
  // Holds the time of the last PollAt, or 0 before the first; nothing advances it between polls.
  float GetSongMs() const override { return mSongMs; }
  void PollTrack() override {}
  void PollAudio() override {}
  void SetPaused(bool) override {}
  void SetRealtime(bool) override {}
  void SetMusicSpeed(float) override {}
  // Leaves mSongMs alone, so after a jump GetSongMs still gives the old time until the next
  // PollAt.
  void Jump(float, bool) override {}
  void SetAutoplay(bool on) override { mAutoplay = on; }
  bool IsAutoplay() const override { return mAutoplay; }
  void HookupTrack() override {}
  void UnHookTrack() override {}
  void EnableFills(float) override {}
  void DisableFills() override {}
  // Stays false even after EnableFills, which keeps nothing.
  bool FillsEnabled(int) override { return false; }
  // The cap is read here, so a change to mCap counts only once this has run again.
  void ConfigureBehavior() override { mBehavior.SetMaxMultiplier(mCap); }
  // The three maxima fall back to 0 when no song database exists, so a test can use the player
  // without loading a song.
  int GetBaseMaxPoints() const override { return TheSongDB ? TheSongDB->GetBaseMaxPoints(GetUserGuid()) : 0; }
  int GetBaseMaxStreakPoints() const override {
    return TheSongDB ? TheSongDB->GetBaseMaxStreakPoints(GetUserGuid()) : 0;
  }
  int GetBaseBonusPoints() const override { return TheSongDB ? TheSongDB->GetBaseBonusPoints(GetUserGuid()) : 0; }
  float GetNotesHitFraction() override { return 0; }

  // The player's poll at a song time, its position from the song's tempo.
  void PollAt(float ms) {
    // Set before the poll so that a GetSongMs call made during it agrees with the time passed in.
    mSongMs = ms;
    // The conversion is fixed at 500 ms and 480 ticks a beat and consults no tempo map: 1250 ms
    // gives tick 1200 and beat 2.5. The last three arguments stay 0 at every time.
    Poll(ms, SongPos(ms * 480 / 500, ms / 500, 0, 0, 0));
  }

  float mSongMs = 0;
  bool mAutoplay = false;
  int mCap;
};

// The count a relay handler kept.
inline int Sent(const char* message) { return DataVariable(message)->Int(); }

// The script variables are global: they outlast a player, and two players in one test add to the
// same counts. Call this before the part of a test that counts. A 0 in last_state may also be a
// state that was sent, so look at the send_enabled_state count to tell whether one came.
inline void ResetSent() {
  // A variable added to the constructor's handlers needs its name here too, or its value carries
  // over into the next count.
  for (const char* v : {"send_update_score", "send_update_energy", "send_enabled_state", "send_already_saved",
                        "send_deploy", "send_streak", "send_finished_song", "save_player", "last_state",
                        "last_saver_slot", "last_saved"}) {
    *DataVariable(v) = DataNode(0);
  }
}
