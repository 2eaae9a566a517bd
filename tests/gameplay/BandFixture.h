// BandFixture: a game around a band of test players: the rules (a small scoring tree, the shipped
// modes), the user manager with seated users, a session in game with no leader and a set list
// whose rules tests choose, the game configuration, panel and mode, and a game whose song
// database holds a chart written here.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayWorld.h"
#include "gameplay/Player.h"
#include "gameplay/Scoring.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/Zora.h"
#include "gameplay/TestPlayer.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "util/MakeString.h"

class BandFixture : public testing::Test, protected GameplayWorld {
 protected:
  BandFixture() : GameplayWorld(ShippedModesConfig() + kBandScoring) {
    ResetSent();
    mChart.AddTrack("tempo").Tempo(0, 500000);  // 120 beats a minute: a beat is 500 ms
  }

  // Seats local user i (or remote user i) in a slot on an instrument at expert.
  BandUser* Seat(int slot, TrackType track, bool remote = false, int index = -1) {
    int i = index >= 0 ? index : slot;
    BandUser* u = remote ? static_cast<BandUser*>(mUsers.GetRemoteBandUsers()[size_t(i)])
                         : static_cast<BandUser*>(mUsers.GetLocalBandUsers()[size_t(i)]);
    u->SetTrackType(track);
    u->SetDifficulty(kDifficultyExpert);
    mUsers.SetSlot(u->GetUserGuid(), slot);
    mSeated.push_back(u);
    return u;
  }

  // The game over the chart as it stands, with the events (beat name ...); each seated user plays
  // the song's track of its instrument.
  void LoadSong(const std::vector<std::string>& events, const char* tracks = "(guitar) (drum)") {
    BeginSong(tracks);
    LoadChart(events, tracks);
  }

  // The game, its song database told who plays which of the tracks; the chart is not read yet.
  void BeginSong(const char* tracks) {
    TheGame = new Game(Game::BandsByHand());
    PlayerTrackConfigList* configs = TheGameConfig->GetTrackConfigs();
    configs->Reset();
    std::vector<Symbol> names = TrackNames(tracks);
    for (BandUser* u : mSeated) {
      int track = -1;
      for (size_t t = 0; t < names.size(); t++) {
        if (names[t] == u->GetTrackSym()) track = int(t);
      }
      configs->AddConfig(u->GetUserGuid(), track, u->GetTrackSym(), u->GetDifficulty(), u->GetSlot(), !u->IsLocal());
    }
    TheSongDB->PreLoad(configs);
  }

  // The chart as it stands read into the game's song, then the events.
  void LoadChart(const std::vector<std::string>& events, const char* tracks) {
    std::vector<MidiReceiver*> receivers;
    std::vector<uint8_t> bytes = mChart.Bytes();
    DataArray* song = DataReadString(MakeString("(song (name \"band\") (tracks (%s)))", tracks));
    TheSongDB->GetSongData()->Load(song->Array(0), bytes.data(), int(bytes.size()), "band.mid", 4,
                                   TheGameConfig->GetTrackConfigs(), receivers, true, Symbol());
    song->Release();
    for (const std::string& e : events) {
      DataArray* a = DataReadString(("(" + e + ")").c_str());
      DataArray* msg = DataReadString(MakeString("(target %s)", e.substr(e.find(' ') + 1).c_str()));
      float beat = a->Array(0)->Float(0);
      mEvents.InsertEvent(beat, beat, DataNode(msg->Array(0), kDataArray), mEvents.Size());
      a->Release();
      msg->Release();
    }
    TheSongDB->PostLoad(&mEvents);
  }

  // The instruments of a song's track list, in order.
  static std::vector<Symbol> TrackNames(const char* tracks) {
    std::vector<Symbol> names;
    DataArray* read = DataReadString(MakeString("(%s)", tracks));
    DataArray* list = read->Array(0);
    for (int i = 0; i < list->Size(); i++) names.push_back(list->Array(i)->Sym(0));
    read->Release();
    return names;
  }

  // A band of a test player for every seated user, in the order seated.
  Zora* MakeBand(int cap = 4) {
    mBand = new Zora(false, 0);
    for (BandUser* u : mSeated) {
      const PlayerTrackConfig* c = TheGameConfig->GetTrackConfigs()->GetConfigByUserGuid(u->GetUserGuid());
      auto* p = new TestPlayer(u, mBand, c ? c->GetCurrentTrack() : 0, cap);
      mBand->AddPlayer(p);
      mPlayers.push_back(p);
    }
    TheGame->AddBand(mBand);
    TheGame->PopulatePlayerLists();
    return mBand;
  }

  // The band at a song time: its players, its performer, its bonus level.
  void PollBand(float ms) {
    for (TestPlayer* p : mPlayers) p->mSongMs = ms;
    mBand->Poll(ms, SongPos(ms * 480 / 500, ms / 500, 0, 0, 0));
  }

  std::vector<BandUser*> mSeated;
  MidiFileWriter mChart{480};
  DataEventList mEvents;
  Zora* mBand = nullptr;
  std::vector<TestPlayer*> mPlayers;
};
