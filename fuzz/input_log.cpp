// Fuzz target: any text as a beat-match input log, read, checked against a small song and, when
// taken, replayed frame by frame into a guitarist's and a drummer's beat matchers, with a jump
// into the middle on the way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/BeatMatcher.h"
#include "songdata/Playback.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/FuzzEnv.h"

namespace {
// Replays a parsed log through the global TheBeatMatchPlayback beside two beat matchers that share
// one song. Band is built once and kept, so each input must bring the matchers back to the start
// and unload the log when it is done. Within a frame the playback is polled before the guitar and
// the drums, all with the same time.
const char* kConfig =
    "(beatmatcher"
    "  (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (DRUMS drum)) (drum_style_instruments drum))"
    "  (watcher (slop 100))"
    "  (audio (drum_sample_attenuation 0))"
    "  (mercury_switch_filter (low_pass_filter (sensitivity 0.5) (on_threshold 0.6) (off_threshold 0.3)))"
    "  (controllers (beatmatch_controller_mapping (guitar guitar) (drum joypad))))";

const UserGuid kGuitarist(1, 0, 0, 0), kDrummer(2, 0, 0, 0);

std::vector<uint8_t> Chart() {
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (const char* name : {"PART GUITAR", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(name);
    // Single notes 240 ticks, or 250 ms, apart, from tick 480 (500 ms) to tick 6000 (6250 ms).
    for (int i = 0, tick = 480; i < 24; i++, tick += 240) t.Note(tick, 40, 0, 96 + i % 5);
    t.Note(3840, 960, 0, 120);
  }
  return w.Bytes();
}

struct Band {
  Band() : players(2) {
    FuzzConfig(kConfig);
    players.AddConfig(kGuitarist, 0, Symbol("guitar"), 3, 0, false);
    players.AddConfig(kDrummer, 1, Symbol("drum"), 3, 1, false);
    // The matchers take the song's address before it is loaded; the song is declared ahead of them
    // and so outlives them.
    guitar = std::make_unique<BeatMatcher>(kGuitarist, 0, 2, Symbol("guitar"), &song, nullptr,
                                           SystemConfig("beatmatcher"), nullptr);
    drums = std::make_unique<BeatMatcher>(kDrummer, 1, 2, Symbol("drum"), &song, nullptr,
                                          SystemConfig("beatmatcher"), nullptr);
    std::vector<uint8_t> bytes = Chart();
    DataArray* meta = DataReadString("(song (name \"fuzz\") (tracks ((guitar) (drum))))");
    std::vector<MidiReceiver*> receivers;
    song.Load(meta->Array(0), bytes.data(), int(bytes.size()), "fuzz.mid", 4, &players, receivers, true, Symbol());
    meta->Release();
    drums->SetTrack(1);
  }
  PlayerTrackConfigList players;
  SongData song;
  std::unique_ptr<BeatMatcher> guitar, drums;
};

Band& TheBand() {
  static Band* sBand = new Band;
  return *sBand;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Band& b = TheBand();
  // The input has no closing zero, so it is copied into a string; a zero byte inside it ends the
  // text early.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!TheBeatMatchPlayback.LoadText(text.c_str(), "fuzz.rec")) return 0;
  bool fits = TheBeatMatchPlayback.CheckSong(b.song);
  // A log refused by the song check must no longer count as loaded.
  if (!fits && TheBeatMatchPlayback.Loaded()) __builtin_trap();
  // Replay it whether or not it fits, as a game given the log before its song would.
  TheBeatMatchPlayback.LoadText(text.c_str(), "fuzz.rec");
  b.guitar->Jump(0);
  b.drums->Jump(0);
  TheBeatMatchPlayback.Jump(0);
  // At 60 frames a second, 400 frames reach 6650 ms, just past the last note.
  for (int frame = 0; frame < 400; frame++) {
    float ms = frame * 1000.0f / 60;
    if (frame == 200) {
      // The frame clock isn't turned back: after the jump to 1000 ms, this frame's polls pass
      // about 3333 ms, crossing the stretch between in one step.
      TheBeatMatchPlayback.Jump(1000);
      b.guitar->Jump(1000);
      b.drums->Jump(1000);
    }
    TheBeatMatchPlayback.Poll(ms);
    b.guitar->Poll(ms);
    b.drums->Poll(ms);
  }
  TheBeatMatchPlayback.Unload();
  return 0;
}
