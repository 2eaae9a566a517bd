// Fuzz target: a song's audio description of any shape (as a downloaded song's metadata could
// hold) loaded by the song audio for four players, then any sequence of hit-detection events,
// mix events, song-clock events, mix controls and polls on any track, gem and slot.
//
// Input: the description's script text, a zero byte, then events of four bytes each: what,
// track, gem or slot, value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "audio/Synth.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/MasterAudio.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/FuzzEnv.h"
#include "support/SongAudioConfig.h"

namespace {

// Each of the three parts gets 40 notes 240 ticks apart, cycling pitches 96 to 100. Every fifth
// note lasts 600 ticks, so it still sounds when the next two start, but ends before its own pitch
// returns 1200 ticks later.
std::vector<uint8_t> Chart() {
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (const char* name : {"PART GUITAR", "PART BASS", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(name);
    for (int i = 0; i < 40; i++) t.Note(480 + 240 * i, i % 5 == 0 ? 600 : 40, 0, 96 + i % 5);
  }
  return w.Bytes();
}

// The configuration and the synth are made on the first input and kept for all later ones.
void Setup() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  FuzzConfig(SongAudioConfig(true, "(odd (7 (40 -1) 2))").c_str());
  Synth::RegisterClasses();
  TheSynth = new Synth;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  // Without a zero byte the whole input is script text and no events run.
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t textSize = end ? size_t(end - data) : size;
  std::string text(reinterpret_cast<const char*>(data), textSize);
  DataArray* read = DataReadBuffer(text.data(), int(text.size()), "fuzz", kDataReadDataOnly);
  if (!read) return 0;
  // desc may point inside read, so read must stay held until the song and the audio are gone.
  DataArray* desc = read->Size() > 0 && read->Type(0) == kDataArray ? read->Array(0) : read;

  PlayerTrackConfigList players(4);
  const char* parts[] = {"guitar", "guitar", "drum", "vocals"};
  for (int i = 0; i < 4; i++) players.AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), -1, Symbol(parts[i]), 3, i, i == 3);
  // The chart is the same for every input; only the description and the events vary.
  static const std::vector<uint8_t> sChart = Chart();
  {
    // This scope destroys the audio, then the song, before the last fader poll and the release of
    // read.
    SongData song;
    std::vector<MidiReceiver*> receivers;
    song.Load(desc, sChart.data(), int(sChart.size()), "fuzz.mid", 4, &players, receivers, true, Symbol());
    MasterAudio audio(SystemConfig("beatmatcher", "audio"), 4, nullptr, &song);
    audio.SetLevels(desc->FindArray(Symbol("levels"), false));
    audio.SetHeadToHead(textSize % 2 == 1);
    audio.Load(desc, &players);
    audio.Jump(0.0f);
    audio.Play();
    static const char* const kMixes[] = {"drums0", "drums1", "odd", "drums1 1 2", "odd 3 0 99", "nosuch 1", ""};
    // A trailing event of fewer than four bytes is dropped.
    for (size_t i = textSize + 1; end && i + 4 <= size; i += 4) {
      // The remainder keeps its sign, so track runs from -7 to 7: byte 0x85 is -123 and gives -3.
      // n runs from -128 to 127.
      int track = int(int8_t(data[i + 1])) % 8, n = int(int8_t(data[i + 2])), v = data[i + 3];
      // Times reach 10200 ms, just short of the last note's start at tick 9840, which is 10250 ms.
      float ms = float(v) * 40.0f;
      // Players were added with ids 1 to 4, so 0 names none of them.
      UserGuid user(uint32_t(v % 5), 0, 0, 0);
      switch (data[i] % 20) {
        case 0: audio.Hit(track, ms, n, false, false); break;
        case 1: audio.Miss(track, 0, ms, n); break;
        case 2: audio.Pass(track, ms, n, v & 1); break;
        case 3: audio.SeeGem(track, ms, n); break;
        case 4: audio.ReleaseGem(track, ms, n, float(v) - 100.0f); break;
        case 5: audio.Ignore(track, ms, n, user); break;
        case 6: audio.Capturing(track, v & 1); break;
        case 7: audio.ChangeTrack(user, n % 8, track); break;
        case 8: audio.FillSwing(track, n, n, n, v & 1, false); break;
        // The 7 must match the number of entries in kMixes.
        case 9: audio.HandleSubmix(track, kMixes[size_t(v) % 7]); break;
        case 10: audio.ActivePlayersChanged(ms, v & 3); break;
        case 11: audio.SetButtonMashingMode(track, v & 1); break;
        case 12: audio.SetAutoOn(track, v & 1); break;
        case 13: v & 1 ? audio.FadeOutDrums(track) : audio.RestoreDrums(track); break;
        // Speeds run from 0.5 to about 2.49.
        case 14: audio.SetSpeed(track, user, 0.5f + float(v) / 128.0f); break;
        case 15: audio.ResetSlipTrack(track, v & 1); break;
        case 16: audio.MuteAllTracks(); break;
        // The effect runs from -1 to 1; v = 5 gives 1 with the flag set.
        case 17: audio.SetFX(track, FXCore(v % 3 - 1), v & 4); break;
        case 18: audio.Jump(ms); break;
        default:
          FaderTask::PollAll();
          audio.Poll();
          break;
      }
    }
  }
  // Fader tasks are shared across inputs, so they are polled once more after the audio is
  // destroyed.
  FaderTask::PollAll();
  read->Release();
  return 0;
}
