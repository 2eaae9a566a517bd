// Track: one player's on-screen track, the base of the gem and vocal tracks. TrackInterface is
// what gameplay drives without knowing the track's kind (each kind overrides what it shows); the
// track answers the HUD's and the scripts' questions about its player; and every frame it watches
// its player's crowd rating and streak and tells the track's HUD half (BandTrack) only what
// changed. A track is not a scene object: the track panel makes one per band user (NewTrack), and
// it draws through the track directory its kind owns.
#pragma once

#include <cfloat>

#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class BandTrack;
class BandUser;
class GameplayOptions;
class ObjectDir;
class Player;
class RndDir;
class RndTransformable;
class User;

// A vocal gameplay option the vocal track shows; the vocal kind gives the values.
enum VocalParam : int;

// How the crowd meter shows a player's rating.
enum CrowdMeterState : int {
  kCrowdMeterNormal = 0,
  kCrowdMeterWarning = 1,  // low excitement
  kCrowdMeterFailed = 2,   // below the lose level
  kCrowdMeterNoChange = 3,
};

// Whose track it is, where it stands among the tracks on screen, and whether it is left-handed.
class TrackConfig {
 public:
  explicit TrackConfig(BandUser* user) : mUser(user) {}
  BandUser* GetBandUser() const { return mUser; }
  int TrackNum() const { return mTrackNum; }
  void SetTrackNum(int n) { mTrackNum = n; }
  bool IsLefty() const { return mLefty; }
  bool UseLeftyGems() const { return mLefty; }
  void SetLefty(bool lefty) { mLefty = lefty; }
  // The user's track-type symbol; empty without a user.
  Symbol Type() const;
  bool IsDrumTrack() const;
  // The colour name of a lane from "track_graphics" "slot_colors"; a left-handed drum track
  // mirrors lanes 1 to 4. "" (with a notice) for a lane the array does not have.
  const char* GetSlotColor(int slot) const;

 private:
  BandUser* mUser;
  int mTrackNum = 0;
  bool mLefty = false;
};

class TrackInterface : public Cvn::Object {
 public:
  virtual void Init() {}
  virtual bool ShouldDisablePopupHelp() const = 0;
  virtual bool InGame() const = 0;
  virtual bool HasPlayer() const = 0;
  virtual bool HasLocalPlayer() const = 0;
  virtual bool HasNetPlayer() const = 0;
  virtual bool PlayerDisabled() const = 0;
  virtual String GetTrackIcon() const = 0;
  virtual String GetPlayerName() const = 0;
  virtual String UserName() const = 0;
  virtual User* GetUser() const = 0;
  virtual int GetPlayerDifficulty() const = 0;
  virtual bool PlayerDisconnected() const = 0;
  virtual bool PlayerDisconnectedAtStart() const = 0;
  virtual void DTSPopup(bool enable) const = 0;
  virtual int GetBandMultiplier() const = 0;
  virtual void PushGameplayOptions(VocalParam param, int value) = 0;
  virtual bool GetNoBackFromBrink() const = 0;
  virtual void RefreshPlayerHUD() = 0;
  virtual bool FailedAtStart() = 0;
  virtual bool IsDeployingSurge() const = 0;
  virtual bool IsNoFailActive() const = 0;
  virtual bool IsGameOver() const = 0;
  virtual bool IsGamePaused() const = 0;
  virtual void SetPlayingIntro(float durationMs) = 0;
  virtual void SetUserNameLabel(ObjectDir* dir, const char* labelName) = 0;
  virtual bool InGameMode(Symbol mode) const = 0;
  virtual void SetBonusGems(bool on) {}
  virtual void SetGemsEnabled(float ms) {}
  virtual void SetGemsEnabledByPlayer() {}
  virtual void UpdateGems() {}
  // No kick note coming.
  virtual float NextKickNoteMs() const { return FLT_MAX; }
  virtual RndTransformable* GetSmasher(int lane) { return nullptr; }
  virtual bool Lefty() const { return false; }
  virtual void RebuildBeats() {}
  virtual bool IsScrolling() const { return true; }
  virtual void SetScreamThresholds(float low, float high) {}
  virtual int IncrementVolume(int step) { return 0; }
  virtual bool IsCurrentVocalParam(VocalParam param) { return false; }
  virtual void SetVocalStyle(int style) {}
  virtual void RebuildVocalHUD() {}
  virtual int NumSingers() const { return 0; }
  virtual bool UseVocalHarmony() { return true; }
  virtual void SetCanDeploy(bool can) {}
  virtual int GetNumVocalParts() { return 0; }
};

class Track : public TrackInterface {
 public:
  // A kind made without a user (a test's stand-in) answers as a track with no player.
  explicit Track(BandUser* user = nullptr);

  DataNode Handle(DataArray* msg, bool warn) override;

  bool ShouldDisablePopupHelp() const override;
  bool InGame() const override;
  bool HasPlayer() const override { return GetPlayer() != nullptr; }
  bool HasLocalPlayer() const override;
  bool HasNetPlayer() const override;
  bool PlayerDisabled() const override;
  String GetTrackIcon() const override;
  String GetPlayerName() const override;
  String UserName() const override;
  User* GetUser() const override;
  int GetPlayerDifficulty() const override;
  bool PlayerDisconnected() const override;
  bool PlayerDisconnectedAtStart() const override;
  void DTSPopup(bool enable) const override;
  // 1 without a player.
  int GetBandMultiplier() const override;
  void PushGameplayOptions(VocalParam param, int value) override;
  bool GetNoBackFromBrink() const override;
  void RefreshPlayerHUD() override;
  bool FailedAtStart() override;
  bool IsDeployingSurge() const override;
  bool IsNoFailActive() const override;
  bool IsGameOver() const override;
  bool IsGamePaused() const override;
  void SetPlayingIntro(float durationMs) override;
  void SetUserNameLabel(ObjectDir* dir, const char* labelName) override;
  bool InGameMode(Symbol mode) const override;

  // Not a scene object: Load is the kind's own loading.
  using Cvn::Object::Load;
  virtual void Load() {}
  virtual void Unload() {}
  virtual bool IsLoaded() { return true; }
  virtual void FinishLoad() {}
  virtual void Draw() {}
  // The watcher: the crowd rating and streak changes go to the band track.
  virtual void Poll(float songMs);
  virtual void Jump(float ms) {}
  virtual void SetShowing(bool showing) {}
  virtual bool Showing() { return true; }
  virtual void SetDir(RndDir* dir) {}
  // The kind's track directory and HUD half; none until the kind has them.
  virtual RndDir* GetDir() { return nullptr; }
  virtual BandTrack* GetBandTrack() { return nullptr; }
  // The object of that name in the directory.
  virtual Cvn::Object* GetObj(Symbol name);
  virtual void SetSmasherGlowing(int lane, bool glowing) {}
  virtual void PopSmasher(int lane) {}
  // The unison phrase can no longer be completed by this player.
  virtual void OnMissPhrase(int phrase) {}

  void SetNoSurge();
  void StartPulseAnims(float value);

  TrackConfig& GetConfig() { return mConfig; }
  const TrackConfig& GetConfig() const { return mConfig; }
  BandUser* GetBandUser() const { return mConfig.GetBandUser(); }
  Player* GetPlayer() const;
  bool PlayingIntro() const { return mPlayingIntro; }
  float IntroEndMs() const { return mIntroEndMs; }
  // What the crowd meter was last told (-1 and no change before the first).
  float LastCrowdValue() const { return mLastCrowdValue; }
  CrowdMeterState LastCrowdState() const { return mLastCrowdState; }
  GameplayOptions* CachedGameplayOptions() const { return mGameplayOptions; }

 private:
  void WatchCrowd(Player* player, BandTrack* hud);
  void WatchStreak(Player* player, BandTrack* hud);

  TrackConfig mConfig;
  float mLastCrowdValue;
  CrowdMeterState mLastCrowdState;
  int mLastStreak;
  GameplayOptions* mGameplayOptions;
  bool mPlayingIntro;
  float mIntroEndMs;
};

// A vocal track for a singer, a gem track for anyone else; the caller owns it.
Track* NewTrack(BandUser* user);

// Registers the track-display classes.
void TrackInit();
