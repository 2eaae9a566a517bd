// Fuzz target: charts of any bytes parsed into a song with its event parsers, at once or a poll at
// a time, with or without harmonies, separate parts and extra players, in English or Japanese;
// then the queries a game makes and the parsers sent over the song. Traps when loading does not
// end or a gem list falls out of order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/FuzzEnv.h"

namespace {
const char* kConfig =
    "(system (language (supported (eng jpn)) (default eng)))"
    "(katakana (ka \"\xE3\x82\xAB\") (n \"\xE3\x83\xB3\"))"
    "(beatmatcher"
    "  (parser (hopo_threshold 170)"
    "    (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum) (VOCALS vocals) (HARM1 vocals) (HARM2 vocals)"
    "      (HARM3 vocals))"
    "    (drum_style_instruments drum) (vocal_style_instruments vocals))"
    "  (audio (submixes (drums0 (0 0 0 0 0))))"
    "  (midi_parsers {new MidiParser events_parser events} {new MidiParser spots spots}"
    "    {new MidiParser drum_gems drum_gems}))"
    "(objects (MidiParser (types"
    "  (events (track_name EVENTS) (text {$this add_message $mp.data}) (lyric {$this add_message said $mp.data}))"
    "  (spots (track_name VENUE) (compress 1) (midi {$this add_message $mp.data}) (text {$this add_message $mp.val})"
    "    (idle {$this insert_idle dark 0.25 0.1 0.1}))"
    "  (drum_gems (track_name 'PART DRUMS') (inverted 1)"
    "    (gem {if {$this has_space 0.5 0.5} {$this add_message_se {$this get_start {$this get index}} $mp.end"
    "      $mp.lowest_bit {$this prev_val} {$this next_val}}})))))";

DataArray* Config() {
  static DataArray* sConfig = DataReadString(kConfig);
  return sConfig;
}

DataArray* Song() {
  static DataArray* sSong = DataReadString("(song (name \"fuzz\") (tracks ((guitar) (bass) (drum) (vocals))))");
  return sSong->Array(0);
}

void Expect(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

// The plan byte: bit 1 loads a poll at a time, bit 2 with vocal harmony, bit 3 without separate
// parts, bits 4-5 the number of guitar players, bit 6 in Japanese; the rest is the chart.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  uint8_t plan = data[0];
  DataArray* saved = SystemConfig();
  if (saved) saved->AddRef();
  SetSystemConfig(Config());
  if (plan & 64) SetSystemLanguage("jpn", false);
  TheTaskMgr.Init();
  {
    int guitarists = (plan >> 4) & 3;
    PlayerTrackConfigList players(guitarists + 1);
    players.SetUseVocalHarmony(plan & 4);
    for (int i = 0; i < guitarists; i++) {
      players.AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), i, Symbol("guitar"), i % 4, i, false);
    }
    players.AddConfig(UserGuid(9, 0, 0, 0), guitarists, Symbol("vocals"), 3, guitarists, false);
    SongData parsed;
    parsed.SetSeparateParts(!(plan & 8));
    MidiParserMgr mgr(&parsed);
    std::vector<MidiReceiver*> receivers{&mgr};
    bool polled = plan & 2;
    parsed.Load(Song(), data + 1, int(size - 1), "fuzz.mid", 4, &players, receivers, !polled, Symbol());
    // Each poll reads or finishes a pass of a few passes over the bytes.
    for (size_t polls = 0; polled && !parsed.Poll(); polls++) Expect(polls < 8 * (size + 16));
    mgr.FinishLoad();

    for (int t = 0; t < parsed.NumTracks(); t++) {
      for (int d = 0; d < 4; d++) {
        const GameGemList* gems = parsed.GetGemListByDiff(t, d);
        for (int i = 1; gems && i < gems->NumGems(); i++) Expect(!(gems->GetGem(i) < gems->GetGem(i - 1)));
      }
      parsed.EnableGems(t, 0, 1e6f);
      parsed.RecalculateGemTimes(t);
    }
    for (int i = 0; i < parsed.NumVocalNoteLists(); i++) {
      VocalNoteList* list = parsed.GetVocalNoteList(i);
      list->PitchAt(1000);
      list->NextNote(500);
      list->HasNoteInRange(0, 4000);
      list->CapLastFreestyleSection(60000);
    }
    parsed.CalcSongPos(12345);
    for (float beat = -1; beat < 400; beat += 7.5f) {
      TheTaskMgr.SetSecondsAndBeat(beat / 2, beat, false);
      mgr.Poll();
    }
    mgr.Reset(960);
    mgr.Poll();
  }
  TheTaskMgr.Terminate();
  if (plan & 64) SetSystemLanguage("eng", false);
  SetSystemConfig(saved);
  if (saved) saved->Release();
  return 0;
}
