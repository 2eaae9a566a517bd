// The band's users on a configuration of the tests' own: the gameplay macros, a joypad layer
// whose pads tests connect as guitars or drum kits, the session, session manager and set list
// doubles, and a game configuration.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/SessionDoubles.h"
#include "platform/Joypad.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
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
)";

class Seating : public testing::Test {
 protected:
  void SetUp() override {
    // The shipped modes: quickplay a band, h2h and h2h_duel (below it) head to head, practice
    // in sections.
    mConfig = std::make_unique<ScopedConfig>((std::string(kSeatingConfig) + ShippedModesConfig()).c_str());
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheBandUserMgr = new BandUserMgr;
    SetTheUserMgr(TheBandUserMgr);
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    mSavedMode = TheGameMode;
    mMode = std::make_unique<GameMode>();
    TheGameMode = mMode.get();
    mMode->SetMode(Symbol("quickplay"));
    mConfigObj = std::make_unique<GameConfig>();
    MetaPerformer::SetCurrent(&mPerformer);
  }

  void TearDown() override {
    MetaPerformer::SetCurrent(nullptr);
    mConfigObj.reset();
    mMode.reset();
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
  std::unique_ptr<GameMode> mMode;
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
