// GemBand: a band of gem players over a chart, set up once for the fuzz target and the benchmarks
// (which keep it for the whole run): the shipped rules and modes with the beat matcher's
// settings, users seated in a session in game with no leader, the game mode "quickplay", the
// game, its song clock without audio, and a player for each seat.
#pragma once

#include <string>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Scoring.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/Zora.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/BeatMaster.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/SourceData.h"
#include "util/MakeString.h"

inline const char* kGemBandConfig =
    "(beatmatcher"
    "  (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum))"
    "    (drum_style_instruments drum))"
    "  (audio (multiplayer_scale 0.5) (multiplayer_attenuation 3.0) (multiplayer_common_attenuation 3.0)"
    "    (background_attenuation 0.0) (drum_sample_attenuation 0.0) (submixes (drums0 (0 0 0 0 0)))"
    "    (auto_miss_sound_timeout_seconds 1) (auto_miss_sound_timeout_gems 2) (auto_miss_sound_timeout_gems_remote 3))"
    "  (watcher (slop 100) (cheat_error 0) (autoplay_accuracy 100) (pitch_bend_range 1) (ms_to_full_pitch_bend 1000))"
    "  (controllers (beatmatch_controller_mapping (drum joypad)))"
    "  (controller (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4)))))"
    "(joypad (controller_mapping (none drum)) (instrument_mapping (none 3)))"
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define DIFF_SYMBOLS (easy medium hard expert)\n";

struct GemBand {
  struct Seat {
    TrackType mTrack;
    bool mRemote;
  };

  // seats[i] plays the song's track i ("tracks" the song's track list, "(guitar) (drum)"); events
  // are (beat, name) pairs of the events track.
  GemBand(const std::vector<Seat>& seats, const char* tracks, const std::vector<uint8_t>& chart,
          const std::vector<std::pair<float, const char*>>& events) {
    std::string config = std::string(kGemBandConfig) + ShippedModesConfig() + ShippedScoringConfig();
    DataArray* c = DataReadString(config.c_str());
    SetSystemConfig(c);
    c->Release();
    TheBandUserMgr = &mUsers;
    mSession.mInGame = true;
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    MetaPerformer::SetCurrent(&mSet);
    TheGameMode = new GameMode;
    TheGameMode->SetMode("quickplay");
    GameInit();
    // With the scoring rules and the game configuration, kept for the run.
    new GamePanel;
    TheGame = new Game(Game::BandsByHand());
    PlayerTrackConfigList* configs = TheGameConfig->GetTrackConfigs();
    configs->Reset();
    std::vector<BandUser*> users;
    for (size_t i = 0; i < seats.size(); i++) {
      BandUser* u = seats[i].mRemote ? static_cast<BandUser*>(mUsers.GetRemoteBandUsers()[i])
                                     : static_cast<BandUser*>(mUsers.GetLocalBandUsers()[i]);
      u->SetTrackType(seats[i].mTrack);
      u->SetDifficulty(kDifficultyExpert);
      mUsers.SetSlot(u->GetUserGuid(), int(i));
      configs->AddConfig(u->GetUserGuid(), int(i), u->GetTrackSym(), 3, int(i), seats[i].mRemote);
      users.push_back(u);
    }
    TheSongDB->PreLoad(configs);
    mMaster = new BeatMaster(TheSongDB->GetSongData(), int(seats.size()));
    mBand = new Zora(false, 0);
    for (size_t i = 0; i < users.size(); i++) {
      mPlayers.push_back(new GemPlayer(users[i], mMaster, mBand, int(i), mBand->GetBand()));
      mBand->AddPlayer(mPlayers.back());
    }
    TheGame->AddBand(mBand);
    TheGame->PopulatePlayerLists();
    DataArray* song = DataReadString(MakeString("(song (name \"band\") (tracks (%s)))", tracks));
    std::vector<MidiReceiver*> receivers;
    TheSongDB->GetSongData()->Load(song->Array(0), chart.data(), int(chart.size()), "band.mid", 4, configs,
                                   receivers, true, Symbol());
    song->Release();
    for (auto [beat, what] : events) {
      DataArray* msg = DataReadString(MakeString("(target %s)", what));
      mEvents.InsertEvent(beat, beat, DataNode(msg->Array(0), kDataArray), mEvents.Size());
      msg->Release();
    }
    TheSongDB->PostLoad(&mEvents);
    for (GemPlayer* p : mPlayers) {
      p->SetTrack(p->GetTrackNum());
      p->PostLoad();
    }
    Restart();
  }

  // Back to the song's start, every player started.
  void Restart() {
    mBand->Restart();
    for (GemPlayer* p : mPlayers) p->Start();
  }
  // The band's frame at a song time.
  void Poll(float ms) { mBand->Poll(ms, TheSongDB->GetSongData()->CalcSongPos(ms)); }

  SessionDouble mSession;
  SessionMgrDouble mSessionMgr;
  PerformerDouble mSet;
  BandUserMgr mUsers;
  BeatMaster* mMaster = nullptr;
  Zora* mBand = nullptr;
  std::vector<GemPlayer*> mPlayers;
  DataEventList mEvents;
};
