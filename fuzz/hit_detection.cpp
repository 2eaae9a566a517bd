// Fuzz target: any sequence of input and song control given to a track watcher of any kind on a
// guitar or a drum track (swings of any slot, fret changes, hammer-ons, polls, jumps, autoplay,
// sync offsets, a coda, fills on and off, controller changes), and joypad messages of any shape
// to the controllers. Traps when an event names a gem the track does not have.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/TempoMap.h"
#include "midi/MidiWriter.h"
#include "platform/Joypad.h"
#include "platform/System.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/FillInfo.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/TrackWatcher.h"
#include "songdata/TrackWatcherParent.h"
#include "support/FuzzEnv.h"

namespace {
// Loads a generated chart once per process and keeps it for all inputs, while the clock, the track
// watcher and the joypad controller are made anew. On the stepping path Parent holds the clock and
// answers the watcher's questions from it, the loop moves that clock and calls the watcher, and
// CheckingSink checks the gem numbers in the watcher's events against the track's count. The other
// path feeds messages to a controller with no watcher at all. Both rely on the configuration
// Song's constructor installs, so the song is fetched before the paths part.
const char* kConfig =
    "(joypad (controllers (none (detect (type 0))) (drum (detect (type 23)) (pad_shift_button 10)"
    "  (cymbal_shift_button 3)) (guitar (detect (type 22)) (traditional_whammy_val 1))) (button_meanings (none)))"
    "(beatmatcher"
    "  (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (DRUMS drum)) (drum_style_instruments drum))"
    "  (watcher (slop 100) (cheat_error 7) (autoplay_accuracy 90))"
    "  (controllers (beatmatch_controller_mapping (guitar guitar) (gamepad joypad) (drum joypad)"
    "    (padguitar joypad_guitar) (keyboard none)))"
    "  (controller (guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4)) (force_mercury 8) (shift_button 0))"
    "    (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4)) (velocity_pressures (1 5) (2 4)))"
    "    (padguitar (slots (6 0) (5 1)))))";

const UserGuid kGuitarist(1, 0, 0, 0), kDrummer(2, 0, 0, 0);
// Only the two low bits count, so a whole plan byte may be passed: 0x36 gives index 2, the drum
// type.
Symbol Type(int i) {
  static const Symbol sTypes[] = {"guitar", "gamepad", "drum", "keyboard"};
  return sTypes[i & 3];
}

void Expect(bool ok) {
  if (!ok) __builtin_trap();
}

// Both parts: chords, hammer-ons, sustains, a solo and fills; the drums with pads on one tick.
std::vector<uint8_t> Chart() {
  // At 480 ticks a beat and 500000 microseconds a beat, one beat lasts half a second, so tick 480
  // falls at 500 ms.
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (const char* name : {"PART GUITAR", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(name);
    // The gaps run 120, 180, 240 and repeat, putting notes at 480, 600, 780, 1020 and so on; they
    // fall on both sides of the configured hopo_threshold of 170.
    for (int i = 0, tick = 480; i < 60; i++, tick += 120 + (i % 3) * 60) {
      t.Note(tick, i % 7 == 0 ? 400 : 40, 0, 96 + i % 5);
      // The offset of 2 within a cycle of 5 can't land on the first note's pitch, so this makes a
      // two-note chord: i = 1 gives 97 and 99.
      if (i % 4 == 1) t.Note(tick, 40, 0, 96 + (i + 2) % 5);
    }
    // This note spans ticks 2400 to 4320, the same range that Parent::InSolo has written into it;
    // change both together.
    t.Note(2400, 1920, 0, 103);
    t.Note(5760, 960, 0, 120);
    t.Note(5760, 960, 0, 124);
  }
  return w.Bytes();
}

struct Song {
  Song() : players(2) {
    // The configuration must be in place first, because the joypad setup on the next line looks up
    // its section.
    FuzzConfig(kConfig);
    JoypadInitCommon(SystemConfig("joypad"));
    // The track numbers 0 and 1 follow the order of the tracks in Chart and in the song's
    // metadata, and the entry point picks its track and user by them.
    players.AddConfig(kGuitarist, 0, Symbol("guitar"), 3, 0, false);
    players.AddConfig(kDrummer, 1, Symbol("drum"), 3, 1, false);
    std::vector<uint8_t> bytes = Chart();
    DataArray* meta = DataReadString("(song (name \"fuzz\") (tracks ((guitar) (drum))))");
    std::vector<MidiReceiver*> receivers;
    song.Load(meta->Array(0), bytes.data(), int(bytes.size()), "fuzz.mid", 4, &players, receivers, true, Symbol());
    meta->Release();
  }
  PlayerTrackConfigList players;
  SongData song;
};

// Built on the first call and deliberately not deleted, so later inputs skip the chart parsing.
// Whatever an input does to the song would carry over to the next.
Song& TheSong() {
  static Song* sSong = new Song;
  return *sSong;
}

class Parent : public TrackWatcherParent {
 public:
  float GetNow() const override { return mNow; }
  // The tick is worked out from mNow through the song's tempo map at each call, so moving mNow is
  // enough to move the fill, solo and coda answers with it.
  int GetTick() const override { return int(TheSong().song.GetTempoMap()->TimeToTick(mNow)); }
  float GetWhammyBar() const override { return mWhammy; }
  void SetPitchBend(int, float, bool) override {}
  void ResetPitchBend(int) override {}
  bool InFillNow() const override { return InFill(GetTick(), true); }
  bool InFill(int tick, bool end) const override { return mFills && Fills()->FillAt(tick, end); }
  bool FillsEnabled(int) const override { return mFills; }
  bool InSolo(int tick) const override { return tick >= 2400 && tick <= 4320; }
  bool InCoda(int tick) const override { return mCoda >= 0 && tick >= mCoda; }
  // Unlike InFill, this doesn't look at mFills: a coda still reports its freestyle section when
  // the plan has turned fills off.
  bool InCodaFreestyle(int tick, bool end) const override { return InCoda(tick) && Fills()->FillAt(tick, end); }
  void SetButtonMashingMode(bool) override {}
  int GetVelocityBucket(int) const override { return 3; }
  int GetVirtualSlot(int slot) const override { return slot; }
  void PlayDrum(int, bool, float, Symbol) override {}
  const FillInfo* Fills() const { return TheSong().song.GetDrumFillInfo(mTrack); }

  int mTrack = 0;
  float mNow = 0;
  float mWhammy = 0;
  bool mFills = true;
  int mCoda = -1;
};

// Every gem an event names must be one of the track's.
class CheckingSink : public BeatMatchSink {
 public:
  explicit CheckingSink(int gems) : mGems(gems) {}
  void Check(int gem) const { Expect(gem >= 0 && gem < mGems); }
  void SeeGem(int, float, int gem) override { Check(gem); }
  void Hit(int, float, int gem, bool, bool) override { Check(gem); }
  // A miss may carry -1, but only on a track with no gems; otherwise the index must be a real one,
  // as for the other events.
  void Miss(int, int, float, int gem) override { Expect(gem >= -1 && gem < mGems && (gem >= 0 || mGems == 0)); }
  void Pass(int, float, int gem, bool) override { Check(gem); }
  void Ignore(int, float, int gem, const UserGuid&) override { Check(gem); }
  void ImplicitGem(int, float, int gem, const UserGuid&) override { Check(gem); }
  void SwingAtHopo(int, float, int gem) override { Check(gem); }
  void Hopo(int, float, int gem) override { Check(gem); }
  void ReleaseGem(int, float, int gem, float) override { Check(gem); }

 private:
  int mGems;
};

// The rest of the input as joypad messages: a length, then kinds and values of its elements.
void Messages(const uint8_t* data, size_t size, bool drum) {
  LocalUser user;
  AssociateUserAndPad(&user, 0);
  JoypadData& pad = *JoypadGetPadData(0);
  pad.mConnected = true;
  pad.mType = drum ? 23 : 22;
  BeatMatchControllerSink sink;
  // The first byte serves twice: its bit 0 is the last argument here, and the loop below reads it
  // again as the first message's length. User and sink are declared earlier, so they outlive the
  // controller.
  std::unique_ptr<BeatMatchController> c(NewController(
      &user, SystemConfig("beatmatcher", "controller", drum ? "drum" : "guitar"), &sink, false, size > 0 && data[0] & 1));
  if (c) c->SetDrum(drum);
  size_t at = 0;
  while (c && at < size) {
    int n = data[at++] % 8;
    DataArray* msg = new DataArray(n);
    // If the input ends inside a message, the message keeps its announced length and the remaining
    // nodes stay as the array was created.
    for (int i = 0; i < n && at < size; i++, at++) {
      uint8_t b = data[at];
      switch (b & 3) {
        // The two low bits choose the kind and the rest the value, from -8 to 55: 0x2C has kind 0
        // and gives 11 - 8 = 3.
        case 0: msg->Node(i) = DataNode(int(b >> 2) - 8); break;
        case 1: msg->Node(i) = DataNode(static_cast<Cvn::Object*>(&user)); break;
        case 2: msg->Node(i) = DataNode(Symbol(b & 4 ? "button_down" : "button_up")); break;
        default: msg->Node(i) = DataNode(float(b) / 7); break;
      }
    }
    // Buttons depend on the message length alone, and the newly pressed ones are a subset of those
    // held: length 1 holds 0x1234567 and newly presses 0x45; length 0 holds none.
    pad.mButtons = n * 0x1234567u;
    pad.mNewPressed = pad.mButtons & 0x55;
    c->Handle(msg, false);
    // The slots asked for run from -2 to 5, so negative ones are tried too.
    c->GetVelocityBucket(n - 2);
    c->GetVirtualSlot(n - 2);
    msg->Release();
  }
  // The controller goes before the pads are reset, while the user it was made with still exists.
  c.reset();
  ResetAllUsersPads();
}
}  // namespace

// Byte 0: bits 0-1 the controller type, bit 2 the drum track, bit 3 fills off, bits 4-6 a coda
// from that beat of the song (0: none), bit 7 joypad messages instead. Then two bytes a step: the
// operation and its slot, and the milliseconds to wait before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  Song& s = TheSong();
  uint8_t plan = data[0];
  bool drumTrack = plan & 4;
  if (plan & 0x80) {
    Messages(data + 1, size - 1, drumTrack);
    return 0;
  }
  int track = drumTrack ? 1 : 0;
  const UserGuid& user = drumTrack ? kDrummer : kGuitarist;
  Parent parent;
  parent.mTrack = track;
  parent.mFills = !(plan & 8);
  // Ticks, at 480 a beat: plan 0x30 gives 3 * 480 = 1440. Zero bits give -1, which InCoda reads as
  // no coda.
  parent.mCoda = plan >> 4 & 7 ? (plan >> 4 & 7) * 480 : -1;
  CheckingSink sink(s.song.GetGemList(track)->NumGems());
  TrackWatcher watcher(track, s.song.GetTrackInfo(track)->mIsDrum, user, track, Type(plan), &s.song, &parent,
                       SystemConfig("beatmatcher", "watcher"), nullptr);
  watcher.AddSink(&sink);
  watcher.SetIsCurrentTrack(true);
  watcher.Jump(0);
  int type = plan & 3;
  // A step needs both its bytes; a single byte left at the end is ignored.
  for (size_t at = 1; at + 1 < size; at += 2) {
    uint8_t op = data[at], wait = data[at + 1];
    // Slots run from -2 to 13, well outside the five the configuration names.
    int slot = (op >> 4) - 2;
    // The clock moves before the operation. Swings and fret changes are passed no time, so the
    // parent's clock is where the new time shows.
    parent.mNow += wait;
    float now = parent.mNow;
    switch (op & 15) {
      case 0: watcher.Poll(now); break;
      case 1: watcher.Swing(slot, true, false); break;
      case 2: watcher.Swing(slot, true, true); break;
      case 3: watcher.Swing(slot, false, false); break;
      case 4: watcher.Swing(slot, false, true); break;
      case 5: watcher.FretButtonDown(slot); break;
      case 6: watcher.FretButtonUp(slot); break;
      case 7: watcher.NonStrumSwing(slot, true); break;
      case 8: watcher.NonStrumSwing(slot, false); break;
      case 9:
        // Replaces the time just advanced, and may go backward: a wait byte of 200 jumps to 8000
        // ms, which is tick 7680.
        parent.mNow = float(wait) * 40;
        watcher.Jump(parent.mNow);
        break;
      case 10:
        type = (type + 1) % 4;
        watcher.ReplaceImpl(Type(type));
        break;
      case 11: watcher.SetCheating(slot & 1); break;
      case 12: watcher.SetSyncOffset(float(slot * 9)); break;
      // Only a high nibble of 2 gives slot 0 and disables the watcher; the other fifteen enable
      // it.
      case 13: watcher.Enable(slot != 0); break;
      case 14: parent.mWhammy = float(slot) / -10; break;
      default:
        watcher.SetAutoplayError(slot * 3);
        watcher.SetAutoplayCoda(slot & 2);
        break;
    }
  }
  return 0;
}
