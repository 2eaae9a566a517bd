// Fuzz target: what a peer relays to this console's copy of its vocal player: records of a byte
// (which message) and three 32-bit integers (big-endian), each handled and followed by a frame of
// the copy, whose two singers sing two harmony parts with a tambourine section between. Whatever
// is taken keeps every singer within a full detune of its part and every meter within 0 to 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/FuzzEnv.h"
#include "track/VocalTrack.h"

namespace {
// Kept equal to max_detune in kConfig; changing one alone makes the pitch check too strict or too
// loose.
constexpr float kMaxDetune = 2.0f;
constexpr float kFrameMs = 1000.0f / 60;

const char* kConfig =
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define DIFF_SYMBOLS (easy medium hard expert)\n"
    "(story (default_difficulty 3))"
    "(beatmatcher (parser (hopo_threshold 170) (low_vocal_pitch 36) (high_vocal_pitch 85)"
    "  (track_mapping (HARM1 vocals) (HARM2 vocals) (HARM3 vocals)) (vocal_style_instruments vocals)))"
    "(scoring"
    "  (vocals (slop 100 100 100 100) (pitch_margin 1 1 1 1) (phrase_value 1000 1000 1000 1000)"
    "    (pitch_hit_multiplier 1 1 1 1) (nonpitch_hit_multiplier 1 1 1 1) (nonpitch_easy_multiplier 1)"
    "    (vocal_cap_growth 1 1 1 1) (short_note_threshold_ms 0) (short_note_multiplier 1 1 1 1)"
    "    (scream_energy_threshold 0.8) (mic_volume_clamp 0.3) (rating_thresholds 0.2 0.45 0.65 0.8)"
    "    (freestyle_min_duration 1500) (freestyle_pad 250) (max_detune 2.0) (packet_period 100)"
    "    (track_wrapping_margin 2) (freestyle_deployment_time 1000) (part_score_multiplier 1 0.5 0.25)"
    "    (tambourine_energy_drop_threshold 0.2) (tambourine_energy_rise_threshold 0.3)"
    "    (tambourine_window_ticks 100) (tambourine_ms_offset 0) (tambourine_ms_offset_usb 0)"
    "    (tambourine_points 10))"
    "  (crowd (3 (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "      (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "      (free_ride 0.0)))"
    "    (save_level 0.5) (time_to_return_from_brink 2.0) (vocals_to_return_from_brink 3.0)"
    "    (crowd_loss_per_sec 0.1))"
    "  (band_energy (deploy_beats 4) (deploy_bonus 0) (spotlight_phrase 0.25) (deploy_threshold 0.5)"
    "    (save_energy 0.25)))";

// The message byte picks a name by remainder, so reordering or adding names changes what saved
// inputs do. With sixteen names the high bit drops out: 0x05 and 0x85 both pick
// remote_phrase_over, leaving that bit free to choose the time step.
const char* const kMessages[] = {
    "remote_vocal_state",       "remote_score_phrase", "remote_tambourine_succeeding", "remote_solo_end",
    "remote_vocal_energy",      "remote_phrase_over",  "remote_hit",                   "remote_penalize",
    "remote_hit_last_coda_gem", "remote_blow_coda",    "get_singer_autoplay_part",     "rotate_singer_autoplay_part",
    "get_hit_percentage",       "get_num_phrases",     "enable_part_scoring",          "get_practice_hit_percentage"};

// Traps rather than asserts, so a broken rule stops the run in every build mode.
void Expect(bool ok) {
  if (!ok) __builtin_trap();
}

// At 480 ticks a beat and 500 ms a beat a millisecond is 0.96 ticks, so 1200 ms gives 1152. The
// added half rounds to nearest, for times of zero or more.
int MsTicks(float ms) { return int(ms * 0.96f + 0.5f); }

// Two parts over three phrases; the second phrase is the lead's tambourine section.
std::vector<uint8_t> Chart() {
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (int part = 0; part < 2; part++) {
    MidiTrackWriter& t = w.AddTrack(part == 0 ? "PART HARM1" : "PART HARM2");
    // Each phrase lasts 2000 ms and ends where the next begins: 960 + 1920 ticks is 2880, the tick
    // of 3000 ms.
    for (float ms : {1000.0f, 3000.0f, 5000.0f}) t.Note(MsTicks(ms), MsTicks(2000), 0, 105);
    // Sung notes start 200 ms into the first and third phrases only, leaving the second free for
    // the tambourine. The parts sit four semitones apart, at 60 and 64.
    for (float ms : {1200.0f, 5200.0f}) {
      t.Lyric(MsTicks(ms), "la");
      t.Note(MsTicks(ms), MsTicks(1200), 0, 60 + 4 * part);
    }
    if (part == 0) {
      // Six hits from 3200 to 4450 ms, all inside the phrase that runs from 3000 to 5000.
      for (int i = 0; i < 6; i++) t.Note(MsTicks(3200 + 250 * float(i)), 30, 0, 96);
    }
  }
  return w.Bytes();
}

// The user, the player's song data and TheSongDB hold addresses of members, so a Copy must stay
// where it was built and outlive their use.
struct Copy {
  Copy() {
    FuzzConfig(kConfig);
    TheBandUserMgr = new BandUserMgr;
    user = TheBandUserMgr->GetRemoteBandUsers()[0];
    user->SetTrackType(kTrackVocals);
    user->SetTrack(&track);
    PlayerTrackConfigList players(1);
    players.SetUseVocalHarmony(true);
    std::vector<uint8_t> bytes = Chart();
    DataArray* meta = DataReadString("(song (name \"fuzz\") (tracks ((vocals))))");
    std::vector<MidiReceiver*> receivers;
    db.GetSongData()->Load(meta->Array(0), bytes.data(), int(bytes.size()), "fuzz.mid", 4, &players, receivers, true,
                           Symbol());
    meta->Release();
    DataArray* end = DataReadString("(target end)");
    events.InsertEvent(16.0f, 16.0f, DataNode(end->Array(0), kDataArray), 0);
    end->Release();
    db.PostLoad(&events);
    TheSongDB = &db;
    player = new VocalPlayer(user, nullptr, nullptr, 0, nullptr, 2);
    player->PostLoad();
    player->HookupTrack();
    player->Start();
  }

  SongDB db;
  DataEventList events;
  VocalTrack track;
  BandUser* user;
  VocalPlayer* player;
};

// Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would overflow a signed int. FF FF FF FE reads as -2.
int32_t ReadInt(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  // Built on the first input and kept for the whole process, as loading the song each time would
  // be slow. Later inputs rely on Restart to begin from the same state.
  static Copy* sCopy = new Copy;
  VocalPlayer& p = *sCopy->player;
  p.Restart();
  float ms = 900;
  // A trailing piece shorter than 13 bytes is ignored, and 64 records is the limit. Without jumps
  // those reach only about 1967 ms, still in the first phrase, so the 400 ms steps are what bring
  // in the later ones.
  for (size_t at = 0; at + 13 <= size && at < 13 * 64; at += 13) {
    const char* name = kMessages[data[at] % (sizeof(kMessages) / sizeof(kMessages[0]))];
    Message msg(Symbol(name), ReadInt(data + at + 1), ReadInt(data + at + 5), ReadInt(data + at + 9));
    p.Handle(msg, false);
    // The frame moves on by a frame or jumps ahead, as the high bit of the message byte says.
    ms += data[at] & 0x80 ? 400.0f : kFrameMs;
    // Ticks and beats are derived from the same clock and must agree with the chart's tempo: 1000
    // ms is tick 960 and beat 2.
    p.Poll(ms, SongPos(ms * 0.96f, ms / 500, 0, 0, 0));
    for (int s = 0; s < p.NumSingers(); s++) {
      const Singer* singer = p.GetSinger(s);
      const float pitch = singer->GetFramePitch();
      if (pitch == 0.0f) continue;
      const VocalNoteList* lead = p.GetPart(0)->NoteList();
      const float target = lead ? lead->PitchAt(ms) : 0.0f;
      // A NaN is not equal to zero, so it gets past the skip above; this catches it even when
      // there is no target to compare with.
      Expect(!std::isnan(pitch));
      // A zero target, which a missing note list also gives, leaves no distance to measure. The
      // extra 0.001 allows for float rounding.
      if (target != 0.0f) Expect(std::fabs(pitch - target) <= kMaxDetune + 1e-3f);
    }
    for (int i = 0; i < p.NumParts(); i++) {
      const float fill = p.FramePhraseMeterFrac(i);
      // A NaN fails both comparisons, so it traps here too.
      Expect(fill >= 0.0f && fill <= 1.0f);
    }
    Expect(p.GetScore() >= 0);
  }
  return 0;
}
