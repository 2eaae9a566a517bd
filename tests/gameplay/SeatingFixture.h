// The band's users on a configuration of the tests' own: the gameplay macros, a joypad layer
// whose pads tests connect as guitars or drum kits, a session double whose members tests choose,
// a session manager double with a leader and matchmaker counts, and a game configuration.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "platform/Joypad.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

inline const char* kSeatingConfig = R"(
#define TRACK_SYMBOLS (drum bass guitar vocals none)
#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)
#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)
#define DIFF_SYMBOLS (easy medium hard expert)
(story (default_difficulty 1))
(joypad
   (threshold 0.5)
   (ignore)
   (controllers
      (none (detect (type 0)))
      (unknown (detect (type -1)))
      (guitar (detect (type 22)))
      (drum (detect (type 23))))
   (button_meanings (none) (unknown) (guitar) (drum))
   (instrument_mapping (none 3) (unknown 3) (guitar 1) (drum 0))
   (controller_mapping (none unknown) (unknown unknown) (guitar (guitar_lefty guitar_righty)) (drum drum)))
(objects
   (GameMode
      (types
         (band (is_band_arrangement 1) (has_song_sections 0))
         (h2h (is_band_arrangement 0))
         (h2h_pro (parent_mode h2h))
         (practice (is_band_arrangement 1) (has_song_sections 1)))))
)";

// Members are the users a test adds; every hand-over of user data is counted.
class SessionDouble : public NetSession {
 public:
  bool HasUser(const User* user) const override { return mMembers.count(user) != 0; }
  void UpdateUserData(User* user, unsigned int mask) override {
    mUpdates[user]++;
    mMasks[user] |= mask;
  }
  bool IsInGame() const override { return mInGame; }
  bool IsLocal() const override { return true; }
  void StartGame() override { mInGame = true; }
  void EndGame(int result, bool flag) override { mInGame = false; }
  void SetInvitesAllowed(bool allowed) override {
    mInvites = allowed;
    mInviteCalls++;
  }

  std::set<const User*> mMembers;
  std::map<const User*, int> mUpdates;
  std::map<const User*, unsigned int> mMasks;
  bool mInGame = false;
  bool mInvites = false;
  int mInviteCalls = 0;
};

class SessionMgrDouble : public SessionMgr {
 public:
  BandUser* GetLeaderUser() const override {
    return mLeader.IsNull() ? nullptr : TheBandUserMgr->GetBandUser(mLeader, false);
  }
  void SetLeader(const UserGuid& guid) override { mLeader = guid; }
  void UpdateMatchmakingSettings() override { mSettingsUpdates++; }
  void UpdateMatchmakingUI() override { mUIUpdates++; }

  UserGuid mLeader;
  int mSettingsUpdates = 0;
  int mUIUpdates = 0;
};

// The current song and which of its parts play.
class PerformerDouble : public MetaPerformer {
 public:
  Symbol Song() const override { return mSong; }
  bool PartPlaysInSong(Symbol part) const override { return mParts.count(part) != 0; }
  bool IsNowUsingVocalHarmony() const override { return mHarmony; }
  bool GetNoSurge() const override { return false; }

  Symbol mSong = Symbol("song");
  std::set<Symbol> mParts;
  bool mHarmony = false;
};

class Seating : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::make_unique<ScopedConfig>(kSeatingConfig);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheBandUserMgr = new BandUserMgr;
    SetTheUserMgr(TheBandUserMgr);
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    mSavedMode = TheGameMode;
    TheGameMode = &mMode;
    mMode.SetMode(Symbol("band"));
    mConfigObj = std::make_unique<GameConfig>();
    MetaPerformer::SetCurrent(&mPerformer);
  }

  void TearDown() override {
    MetaPerformer::SetCurrent(nullptr);
    mConfigObj.reset();
    TheGameMode = mSavedMode;
    TheNetSession = nullptr;
    TheSessionMgr = nullptr;
    BandUserMgrTerminate();
    for (int p = 0; p < kNumJoypads; p++) *JoypadGetPadData(p) = JoypadData();
    JoypadTerminateCommon();
    mConfig.reset();
  }

  LocalBandUser* Local(int i) const { return TheBandUserMgr->GetLocalBandUsers()[size_t(i)]; }
  RemoteBandUser* Remote(int i) const { return TheBandUserMgr->GetRemoteBandUsers()[size_t(i)]; }
  GameConfig& Config() const { return *mConfigObj; }
  // The pad of local user i as a guitar (type 22) or a drum kit (type 23).
  void Connect(int pad, int type) {
    JoypadData* d = JoypadGetPadData(pad);
    d->mConnected = true;
    d->mType = JoypadType(type);
  }
  void Join(User* u) { mSession.mMembers.insert(u); }
  void Seat(BandUser* u, int slot) { TheBandUserMgr->SetSlot(u->GetUserGuid(), slot); }
  BandUser* InSlot(int slot) const {
    return TheBandUserMgr->IsSlotParticipating(slot) ? TheBandUserMgr->GetUserFromSlot(slot) : nullptr;
  }
  // A remote user of the console at that station.
  RemoteBandUser* RemoteAt(int i, int station) {
    RemoteBandUser* u = Remote(i);
    u->SetMachineID(station);
    return u;
  }

  std::unique_ptr<ScopedConfig> mConfig;
  SessionDouble mSession;
  SessionMgrDouble mSessionMgr;
  GameMode mMode;
  GameMode* mSavedMode = nullptr;
  PerformerDouble mPerformer;
  std::unique_ptr<GameConfig> mConfigObj;
};

// The bytes of a stream, for byte-exact comparisons.
inline std::vector<uint8_t> Bytes(const MemStream& s) {
  return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.BufferSize());
}

// A script message read from text.
inline DataArrayPtr Msg(const char* text) {
  DataArrayPtr read(DataReadString(text));
  read->Release();
  return DataArrayPtr(read->Array(0));
}
