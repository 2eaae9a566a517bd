// Fuzz target: a band of gem players (a local guitarist and bassist, and the copy of another
// console's drummer) over a song with chords, sustains, a unison, a solo, a fill and a big ending,
// sent any script message with any arguments (the relayed "remote_" messages among them, with
// peer-given numbers), any beat matcher event naming gems in and out of the track, frames of the
// song, and the game's lifecycle calls. Every input starts from a restarted band. Traps when a
// gem's state leaves its bits or a count leaves its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gameplay/GemBand.h"
#include "midi/MidiWriter.h"
#include "script/Msg.h"
#include "support/FuzzEnv.h"

namespace {
constexpr int kBeat = 480;

// The names the gem player and its bases answer, and a few nobody does.
const char* kMessages[] = {
    "disable_fills_deploy_band_energy", "enable_fills_deploy_band_energy", "set_whammystarpowerenabled",
    "set_mercuryswitchenabled", "reset_coda_points", "score", "percent_hit", "percent_hit_gems",
    "percent_hit_gems_practice", "get_gem_count", "get_gem_result", "get_gem_is_sustained", "on_game_over",
    "disable_controller", "num_stars", "star_rating", "win", "lose", "enable_fills", "disable_fills",
    "are_fills_forced", "force_fill", "toggle_no_fills", "set_fill_audio", "set_alternate_fill_mapping",
    "auto_play", "set_auto_play", "set_auto_play_error", "remote_hit", "remote_penalize", "remote_coda_hit",
    "remote_whammy", "remote_fill", "remote_fill_hit", "remote_hit_last_coda_gem", "remote_blow_coda",
    "remote_solo_start", "remote_solo_hit", "remote_solo_end", "remote_guitar_fx", "remote_finale_hit",
    "remote_miss_noises", "on_start_starpower", "on_stop_starpower", "on_new_track", "refresh_track_buttons",
    "update_guitar_fx", "in_freestyle_section", "get_notes_hit_fraction", "print_hopo_stats",
    "remote_hit_last_unison_gem", "remote_fail_unison_phrase", "remote_enabled_state", "remote_deploy",
    "remote_update_energy", "remote_already_saved", "remote_update_score", "remote_update_crowd", "remote_streak",
    "fail", "enter_coda", "set_band_energy", "deploy_if_possible", "enable_swings", "reset_controller",
    "popup_help", "nobody_answers_this"};

std::vector<uint8_t> Chart() {
  MidiFileWriter w(kBeat);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (const char* part : {"PART GUITAR", "PART BASS", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(part);
    for (int i = 0; i < 40; i++) {
      int tick = 2 * kBeat + i * 240;
      t.Note(tick, i % 6 == 0 ? 600 : 60, 0, 96 + i % 5);
      if (i % 4 == 1) t.Note(tick, 60, 0, 96 + (i + 2) % 5);
    }
    t.Note(4 * kBeat, 2 * kBeat, 0, 116);
    t.Note(8 * kBeat, 4 * kBeat, 0, 103);
    for (int lane = 0; lane < 5; lane++) t.Note(14 * kBeat, 2 * kBeat, 0, 120 + lane);
    for (int lane = 0; lane < 5; lane++) t.Note(24 * kBeat, 4 * kBeat, 0, 120 + lane);
    t.Note(29 * kBeat, 60, 0, 96);
  }
  return w.Bytes();
}

GemBand& TheBand() {
  static GemBand* sBand = new GemBand({{kTrackGuitar, false}, {kTrackBass, false}, {kTrackDrum, true}},
                                      "(guitar) (bass) (drum)", Chart(), {{24.0f, "coda"}, {32.0f, "end"}});
  return *sBand;
}

// An argument from a byte: an integer around the ranges that matter, a float (some of them no
// number or infinite), a symbol, or the user object.
DataNode Arg(uint8_t b, Cvn::Object* user) {
  switch (b & 3) {
    case 0: return DataNode(int(b >> 2) - 8);
    case 1: return DataNode(int(int8_t(b)) * 1000003);
    case 2: {
      static const float kFloats[] = {0.0f, 0.5f, -1.0f, 1.0f, 1e30f, -1e30f, NAN, INFINITY};
      return DataNode(kFloats[(b >> 2) & 7]);
    }
    default: return b & 4 ? DataNode(user) : DataNode(Symbol("guitar"));
  }
}
}  // namespace

// Byte 0: the tick the song starts from (times 16). Then steps of three bytes: the operation
// (bits 0-1 the player, bits 2-3 the kind: message, event, frame, lifecycle; the rest its
// choice), and two bytes of arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  GemBand& b = TheBand();
  b.Restart();
  float ms = 0;
  for (size_t at = 1; at + 2 < size; at += 3) {
    uint8_t op = data[at], x = data[at + 1], y = data[at + 2];
    GemPlayer* p = b.mPlayers[size_t((op & 3) % 3)];
    int n = p->NumGemStates();
    int gem = int(x % (n + 3)) - 1;  // -1, every gem, and two past the last
    float when = ms + float(y);
    int choice = op >> 4;
    switch (op >> 2 & 3) {
      case 0: {
        Message msg{Symbol(kMessages[(x + (choice << 8)) % std::size(kMessages)])};
        for (int i = 0; i < (choice & 3); i++) msg->Insert(msg->Size(), Arg(uint8_t(y + i * 77), p->GetUser()));
        p->Handle(msg, false);
        break;
      }
      case 1:
        switch (choice) {
          case 0: p->SeeGem(p->GetTrackNum(), when, gem); break;
          case 1: p->Hit(p->GetTrackNum(), when, gem, y & 1, y & 2); break;
          case 2: p->Miss(p->GetTrackNum(), y % 7 - 1, when, gem); break;
          case 3: p->Pass(p->GetTrackNum(), when, gem, y & 1); break;
          case 4: p->Ignore(p->GetTrackNum(), when, gem, p->GetUserGuid()); break;
          case 5: p->ImplicitGem(p->GetTrackNum(), when, gem, p->GetUserGuid()); break;
          case 6: p->ReleaseGem(p->GetTrackNum(), when, gem, float(y)); break;
          case 7: p->Hopo(p->GetTrackNum(), when, gem); break;
          case 8: p->FillSwing(p->GetTrackNum(), y % 9 - 1, y % 7 - 1, x * 40, y & 8, y & 16); break;
          case 9: p->FillComplete(y % 9, x * 40); break;
          case 10: p->FillReset(); break;
          case 11: p->FilteredWhammyBar(float(y) / 128 - 1); break;
          case 12: p->MercurySwitch(y & 1, when); break;
          case 13: p->Swing(p->GetTrackNum(), y % 7 - 1, when, y & 1, y & 2); break;
          case 14: p->FretButtonDown(y % 7 - 1, when); break;
          default: p->SwingAtHopo(p->GetTrackNum(), when, gem); break;
        }
        break;
      case 2:
        ms += float(x) * 4;
        b.Poll(ms);
        break;
      default:
        switch (choice & 7) {
          case 0: p->Jump(float(x) * 50, y & 1); break;
          case 1: p->SetPaused(y & 1); break;
          case 2: p->EnterCoda(); break;
          case 3: p->SetEnabledState(EnabledState(y % kNumEnabledStates), p->GetUser()); break;
          case 4: p->ResetGemStates(float(x) * 50); break;
          case 5: p->SetAutoplay(y & 1); break;
          case 6: b.mBand->CheckCoda(TheSongDB->GetSongData()->CalcSongPos(float(x) * 100)); break;
          default: b.mBand->Restart(); break;
        }
        break;
    }
    for (int g = 0; g < n; g++) FuzzCheck((p->GemState(g) & ~GemPlayer::kGemStateBits) == 0);
    FuzzCheck(p->GetCodaPoints() >= 0);
    FuzzCheck(p->GetFillHitCount() >= -1);
    FuzzCheck(p->GetGuitarFxIndex() >= -1);
  }
  return 0;
}
