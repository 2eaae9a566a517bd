// GameConfig: the session's answer to who plays what: which band users take part, which track of
// the song each plays at which difficulty, the practice range, whether others may join, and the
// random seed every console of a session shares. The object "gamecfg", and synchronised data
// that the band leader's console sends to the others:
//   leader guid (20 bytes), int32 entry count, per occupied slot in slot order the guid and a
//   u8 slot, u8 roster active, int32 net random seed.
// It owns the song's track assignment, the practice section provider and the leaderboards.
#pragma once

#include <cfloat>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/PracticeSectionProvider.h"
#include "gameplay/Synchronizable.h"
#include "script/Object.h"
#include "songdata/PlayerTrackConfig.h"
#include "util/CvGuid.h"

class BandUser;
class LocalBandUser;

// The instrument of a track display, in the order the HUD knows them.
enum TrackInstrument : int {
  kInstGuitar = 0,
  kInstDrum = 1,
  kInstBass = 2,
  kInstVocals = 3,
};
// "guitar", "drum", "bass", "vocals"; anything else counts as guitar.
TrackInstrument GetTrackInstrument(Symbol track);

class GameConfig : public virtual Cvn::Object, public Synchronizable {
  OBJ_CLASS(GameConfig)
  static constexpr int kMaxPlayers = 4;
  // Whose participation IsControllerConnected asks for.
  enum GameControllerState : int {
    kControllerAnyone = 0,
    kControllerParticipating = 1,
    kControllerNotParticipating = 2,
  };

  // Named "gamecfg" by its owner; TheGameConfig while it lives.
  GameConfig();
  ~GameConfig() override;

  // The song limit back to none, the roster inactive.
  virtual void Reset();
  // The whole form, whatever the bits.
  void SyncSave(BinStream& s, unsigned int bits) const override;
  // A form is taken only whole, and only from the console of the band leader (or, while there is
  // no leader, from a console naming one of its own users): a count over four, a slot outside
  // 0 to 3, a form cut short or one from another console is refused with a notice.
  void SyncLoad(BinStream& s, unsigned int bits) override;
  // The band leader is a user of this console.
  bool HasSyncPermission() const override;
  void OnSynchronized(unsigned int bits) override;

  PlayerTrackConfigList* GetTrackConfigs() { return &mTrackConfigs; }
  const PlayerTrackConfigList* GetTrackConfigs() const { return &mTrackConfigs; }
  PracticeSectionProvider* GetPracticeSectionProvider() { return &mSectionProvider; }
  // In ms; the largest float (no limit) until "set_song_limit" gives seconds.
  float SongLimitMs() const { return mSongLimitMs; }
  void SetSongLimitMs(float ms) { mSongLimitMs = ms; }
  int GetNetRandomSeed() const { return mNetRandomSeed; }
  bool IsRosterActive() const { return mRosterActive; }
  bool IsJoiningAllowed() const { return mJoiningAllowed; }
  int GetPracticeSpeed() const { return mPracticeSpeed; }
  bool IsPracticeMode() const { return mPracticeMode; }

  // Two players or more in a head-to-head mode.
  bool IsMultiplayerVs() const;
  // The user's track in the song: the one reassigned, else its original one.
  int GetTrackNum(const UserGuid& user) const;
  // The song's track of the user's instrument; -1 for a guid nobody has or no such track.
  int GetOriginalTrackNum(const UserGuid& user) const;
  int GetOriginalTrackNum(BandUser* user) const;
  // Over the participating users; 0 when nobody participates.
  int GetAverageDifficulty() const;
  int GetMaxDifficulty() const;
  // The controller symbol the user's pad maps to in "joypad" "controller_mapping" (a lefty user
  // takes the first of a pair).
  Symbol GetController(BandUser* user) const;
  bool IsMissingMic(LocalBandUser* user, bool needTwo) const;
  bool IsInstrumentUsed(Symbol track) const;
  bool IsOnlyInstrumentUsed(Symbol track) const;
  bool IsControllerConnected(ControllerType type, int state) const;
  bool IsControllerAvailable(ControllerType type) const;
  int MaxNumControllers(ControllerType type) const { return type == kControllerGuitar ? 2 : 1; }
  bool HasParticipatingGuitarController() const;
  // In game, and no leader, or a leader who is a local member of the session.
  bool CanEndGame() const;

  // For a song: a track for every participating user whose part plays; the others leave their
  // slots for the song.
  void AssignTracks();
  // After the song: the users who left their slots for it come back.
  void RestoreOriginalUserSlots();
  // Seats the local members of the session who hold no slot, by instrument, in free slots.
  void AutoAssignMissingSlots();
  // The instrument tracks on screen, left to right, appended.
  void GetInstrumentTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const;
  void SetActiveRoster(bool active);
  void SetJoiningAllowed(bool allowed);
  void ChangeRandomSeed();
  // Whether the song's ending bonus is wanted.
  bool WantCoda() const;

  // Section -1 is the whole song. The bounds are 0 without a game.
  void GetSectionBounds(int section, float& startMs, float& endMs) const;
  void GetSectionBoundsTick(int section, int& startTick, int& endTick) const;
  void GetPracticeSections(int& first, int& last) const {
    first = mPracticeSections[0];
    last = mPracticeSections[1];
  }
  void SetPracticeSection(int which, int section) { mPracticeSections[which & 1] = section; }

 private:
  bool SenderMaySync(const UserGuid& newLeader) const;
  void ForEach(const DataArray* msg, bool localOnly);
  DataNode OnIsInstrumentConnected(DataArray* msg);
  DataNode OnGetSectionBounds(DataArray* msg);
  DataNode OnGetSectionBoundsTick(DataArray* msg);
  DataNode OnNewRemoteUser(DataArray* msg);
  DataNode OnRemoteUserLeft(DataArray* msg);
  DataNode OnGetSection(DataArray* msg);
  DataNode OnSetSection(DataArray* msg);

  PlayerTrackConfigList mTrackConfigs;
  bool mJoiningAllowed = false;
  int mNetRandomSeed;
  bool mRosterActive = false;
  PracticeSectionProvider mSectionProvider;
  Cvn::Object* mLeaderboards;  // owned; the online services' leaderboards, when registered
  float mSongLimitMs = FLT_MAX;
  int mPracticeSections[2] = {-1, -1};
  int mPracticeSpeed = 0;
  bool mPracticeMode = false;
};

extern GameConfig* TheGameConfig;
