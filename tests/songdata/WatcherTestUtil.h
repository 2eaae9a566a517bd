// Helpers of the hit-detection tests: charts placed in milliseconds, a
// parsed song with one player, a stand-in for the beat matcher that answers the watcher's
// questions, a sink that writes every event as a line, and a small script of input steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "math/TempoMap.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/FillInfo.h"
#include "songdata/PhraseList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/SongDataTestUtil.h"
#include "songdata/TrackWatcher.h"
#include "songdata/TrackWatcherParent.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

using Events = std::vector<std::string>;

// Expert gems and markers of one part, placed in song ms. At 187.5 beats a minute a tick is 2/3
// of a millisecond, and every time that is a multiple of 10 ms is exact both as a tick and as a
// time, so that the windows' edges can be tested to the millisecond.
class TestChart {
 public:
  static constexpr int kTempo = 320000;
  static int Tick(int ms) { return ms * 3 / 2; }

  // A gem of every lane of the mask; longer than 106 ms (160 ticks) it has a sustain.
  TestChart& Gem(int ms, int lanes, int length = 50) {
    for (int lane = 0; lane < 5; lane++) {
      if (lanes & (1 << lane)) Note(ms, length, 96 + lane);
    }
    return *this;
  }
  TestChart& Solo(int ms, int length) { return Note(ms, length, 103); }
  // The gems starting in the window are strummed, however close.
  TestChart& ForcedStrum(int ms, int length) { return Note(ms, length, 102); }
  TestChart& Fill(int ms, int length, int lanes = 0x1f) {
    for (int lane = 0; lane < 5; lane++) {
      if (lanes & (1 << lane)) Note(ms, length, 120 + lane);
    }
    return *this;
  }
  TestChart& Note(int ms, int length, int note) {
    mNotes.push_back({Tick(ms), Tick(length), note});
    return *this;
  }
  // The chart as a file with the part under that track name.
  std::vector<uint8_t> Bytes(const char* part) const {
    MidiFileWriter w(480);
    w.AddTrack("tempo").Tempo(0, kTempo);
    MidiTrackWriter& t = w.AddTrack(part);
    for (const NoteAt& n : mNotes) t.Note(n.tick, n.length, 0, n.note);
    return w.Bytes();
  }

 private:
  struct NoteAt {
    int tick, length, note;
  };
  std::vector<NoteAt> mNotes;
};

// The beat matcher's answers: fills from the track's fill info while enabled, solos from its
// phrases, the coda from a start tick. Drum sounds and the button-mashing mode go to the events.
class TestParent : public TrackWatcherParent {
 public:
  float GetNow() const override { return mNow; }
  int GetTick() const override { return int(mSong->GetTempoMap()->TimeToTick(mNow)); }
  float GetWhammyBar() const override { return mWhammy; }
  void SetPitchBend(int track, float semitones, bool external) override { mBends.push_back(semitones); }
  void ResetPitchBend(int track) override { mResets++; }
  bool InFillNow() const override { return InFill(GetTick(), true); }
  bool InFill(int tick, bool includeEnd) const override {
    const FillInfo* f = mSong->GetDrumFillInfo(0);
    return mFillsEnabled && f && f->FillAt(tick, includeEnd);
  }
  bool FillsEnabled(int tick) const override { return mFillsEnabled; }
  bool InSolo(int tick) const override {
    const PhraseList* solos = mSong->GetPhraseList(0, kSoloPhrase);
    return solos && solos->IsTickInPhrase(tick);
  }
  bool InCoda(int tick) const override { return mCodaTick >= 0 && tick >= mCodaTick; }
  bool InCodaFreestyle(int tick, bool includeEnd) const override {
    const FillInfo* f = mSong->GetDrumFillInfo(0);
    return InCoda(tick) && f && f->FillAt(tick, includeEnd);
  }
  void SetButtonMashingMode(bool on) override { mEvents->push_back(on ? "mashing on" : "mashing off"); }
  int GetVelocityBucket(int slot) const override { return mBucket; }
  int GetVirtualSlot(int slot) const override { return slot; }
  void PlayDrum(int slot, bool inFill, float db, Symbol set) override {
    mEvents->push_back(MakeString("drum %d %gdB %s%s", slot, db, set.Str(), inFill ? "" : " not in fill"));
  }

  SongData* mSong = nullptr;
  Events* mEvents = nullptr;
  float mNow = 0;
  float mWhammy = 0;
  bool mFillsEnabled = true;
  int mCodaTick = -1;
  int mBucket = 0;
  std::vector<float> mBends;
  int mResets = 0;
};

// Every event as a line with its gem and time, e.g. "hit 1 @1100 hopo", "miss 0 slot 2 @990".
class RecordingSink : public BeatMatchSink {
 public:
  void SeeGem(int track, float ms, int gem) override {
    if (mSeen) Add(MakeString("seen %d @%g", gem, ms));
  }
  void Hit(int track, float ms, int gem, bool hopo, bool tapped) override {
    Add(MakeString("hit %d @%g%s%s", gem, ms, hopo ? " hopo" : "", tapped ? " tapped" : ""));
  }
  void Miss(int track, int slot, float ms, int gem) override { Add(MakeString("miss %d slot %d @%g", gem, slot, ms)); }
  void Pass(int track, float ms, int gem, bool current) override {
    Add(MakeString("pass %d @%g%s", gem, ms, current ? "" : " off track"));
  }
  void Ignore(int track, float ms, int gem, const UserGuid&) override { Add(MakeString("ignore %d @%g", gem, ms)); }
  void ImplicitGem(int track, float ms, int gem, const UserGuid&) override {
    Add(MakeString("implicit %d @%g", gem, ms));
  }
  void FilteredWhammyBar(float value) override { mWhammy.push_back(value); }
  void SwingAtHopo(int track, float ms, int gem) override { Add(MakeString("swingAtHopo %d @%g", gem, ms)); }
  void Hopo(int track, float ms, int gem) override { Add(MakeString("hopo %d @%g", gem, ms)); }
  void ReleaseGem(int track, float ms, int gem, float left) override {
    Add(MakeString("release %d @%g left %g", gem, ms, left));
  }
  void FillSwing(int track, int hits, int slot, int tick, bool hitsGem, bool completion) override {
    // The tick as the chart's ms.
    Add(MakeString("fill %d slot %d @%d%s%s", hits, slot, tick * 2 / 3, hitsGem ? " gem" : "",
                   completion ? " completion" : ""));
  }
  void FillReset() override { Add("fill reset"); }
  void FillComplete(int hits, int endTick) override {
    Add(MakeString("fill complete %d end @%d", hits, endTick * 2 / 3));
  }

  void Add(const std::string& line) { mEvents->push_back(line); }
  Events* mEvents = nullptr;
  bool mSeen = false;
  std::vector<float> mWhammy;
};

// The judging settings of the tests, with more watcher keys when given (ahead of the defaults,
// which they replace), and the controller
// kinds: "guitar", "gamepad" (a joypad watcher off drums), "drum" and "keyboard" (no watcher).
inline std::string WatcherConfig(const char* watcher = "") {
  return MakeString(
      "(beatmatcher"
      " (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (DRUMS drum)) (drum_style_instruments drum))"
      " (watcher %s (slop 100))"
      " (audio (drum_sample_attenuation 6) (drum_velocity_to_db (-30 0 -3 -6 -9 -12 -15)))"
      " (controllers (beatmatch_controller_mapping (guitar guitar) (padguitar joypad_guitar) (gamepad joypad)"
      "   (drum joypad) (keyboard none))))",
      watcher);
}

// A named script of steps and the events it must make.
struct WatcherCase {
  const char* name;
  const char* steps;
  Events events;
};

// One player on the song's one track, watched by a watcher of the controller type.
class WatcherTest : public testing::Test {
 protected:
  static inline const UserGuid kPlayer{7, 0, 0, 0};

  // The chart is a guitar part, or a drum part for a drum controller.
  void Load(const TestChart& chart, const char* controller = "guitar", const char* watcher = "") {
    mWatcher.reset();
    mConfig.reset();  // the old one puts back the tree it replaced first
    mConfig = std::make_unique<ScopedConfig>(WatcherConfig(watcher).c_str());
    bool drums = std::string(controller) == "drum";
    mSong = std::make_unique<SongData>();
    mPlayers = std::make_unique<PlayerTrackConfigList>(1);
    mPlayers->AddConfig(kPlayer, 0, Symbol(drums ? "drum" : "guitar"), 3, 0, false);
    std::vector<uint8_t> bytes = chart.Bytes(drums ? "PART DRUMS" : "PART GUITAR");
    DataArrayPtr meta = Array(drums ? "(song (name \"t\") (tracks ((drum))))" : "(song (name \"t\") (tracks ((guitar))))");
    std::vector<MidiReceiver*> receivers;
    mSong->Load(meta.Ptr(), bytes.data(), int(bytes.size()), "t.mid", 4, mPlayers.get(), receivers, true, Symbol());
    ASSERT_EQ(mSong->NumTracks(), 1);
    mParent = TestParent();
    mSink = RecordingSink();
    mParent.mSong = mSong.get();
    mParent.mEvents = &mEvents;
    mSink.mEvents = &mEvents;
    Watch(controller);
  }
  // A fresh watcher on the loaded song.
  void Watch(const char* controller) {
    mWatcher = std::make_unique<TrackWatcher>(0, mSong->GetTrackInfo(0)->mIsDrum, kPlayer, 0, Symbol(controller),
                                              mSong.get(), &mParent, SystemConfig("beatmatcher", "watcher"), nullptr);
    mWatcher->AddSink(&mSink);
    mWatcher->SetIsCurrentTrack(true);
    mWatcher->Jump(0);
    mEvents.clear();
  }

  // Runs steps such as "down 0 @950, strum 0 @1000, poll @1101" and gives the events they made.
  // Each step first makes its time the frame's. Steps: poll, jump, strum S, bounce S (a forgiven
  // strum), tap S and hit S (a swing that is no strum), echo S (a forgiven one), down S, up S,
  // hammer S, pull S, whammy V. A swing not taken adds "not taken".
  Events Run(const std::string& steps) {
    mEvents.clear();
    std::stringstream in(steps);
    std::string step;
    while (std::getline(in, step, ',')) {
      char op[16] = {};
      float value = 0, ms = 0;
      if (std::sscanf(step.c_str(), " %15s %f @%f", op, &value, &ms) == 3) {
      } else if (std::sscanf(step.c_str(), " %15s @%f", op, &ms) == 2) {
      } else {
        ADD_FAILURE() << "bad step: " << step;
        continue;
      }
      std::string o = op;
      int slot = int(value);
      mParent.mNow = ms;
      bool taken = true;
      if (o == "poll") {
        mWatcher->Poll(ms);
      } else if (o == "jump") {
        mWatcher->Jump(ms);
      } else if (o == "strum" || o == "bounce") {
        taken = mWatcher->Swing(slot, true, o == "bounce");
      } else if (o == "tap" || o == "hit" || o == "echo") {
        taken = mWatcher->Swing(slot, false, o == "echo");
      } else if (o == "down") {
        mWatcher->FretButtonDown(slot);
      } else if (o == "up") {
        mWatcher->FretButtonUp(slot);
      } else if (o == "hammer" || o == "pull") {
        mWatcher->NonStrumSwing(slot, o == "hammer");
      } else if (o == "whammy") {
        mParent.mWhammy = value;
      } else {
        ADD_FAILURE() << "bad step: " << step;
      }
      if (!taken) mEvents.push_back("not taken");
    }
    Events out;
    out.swap(mEvents);
    return out;
  }

  // Each case on a fresh load of the chart.
  void Check(const TestChart& chart, const char* controller, std::initializer_list<WatcherCase> cases,
             const char* watcher = "", float syncOffset = 0) {
    for (const WatcherCase& c : cases) {
      Load(chart, controller, watcher);
      mWatcher->SetSyncOffset(syncOffset);
      EXPECT_EQ(Run(c.steps), c.events) << c.name;
    }
  }

  // Sets a script variable for the life of the test.
  void SetVariable(const char* name, int value) {
    mVariables.push_back({DataVariable(name), *DataVariable(name)});
    *DataVariable(name) = DataNode(value);
  }
  void TearDown() override {
    for (auto v = mVariables.rbegin(); v != mVariables.rend(); ++v) *v->first = v->second;
    mWatcher.reset();
  }

  std::unique_ptr<ScopedConfig> mConfig;
  std::unique_ptr<SongData> mSong;
  std::unique_ptr<PlayerTrackConfigList> mPlayers;
  TestParent mParent;
  RecordingSink mSink;
  Events mEvents;
  std::unique_ptr<TrackWatcher> mWatcher;
  std::vector<std::pair<DataNode*, DataNode>> mVariables;
};
