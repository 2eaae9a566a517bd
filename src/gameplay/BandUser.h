// BandUser: a person who can take a seat in the band, one per controller of this console
// (LocalBandUser) and one per player of another console of an online session (RemoteBandUser).
// It carries what the game needs of that person between songs (instrument, difficulty,
// controller, options, the slot last held) and, during a song, the person's player.
//
// The synchronised form, in the stream's byte order, after the user part (station id, name):
//   mask & 0xF0   u8 difficulty, u8 track type, u8 preferred score type, u8 controller type,
//                 u8 net UI state, int32 career score, u8 hardcore icon level
//   mask & 0xF00  s8 original slot (-1 is 0xFF)
//   mask & 0xF    u8 ready to load (0 or 1)
#pragma once

#include "gameplay/GameplayOptions.h"
#include "gameplay/GameplayTypes.h"
#include "platform/User.h"
#include "util/String.h"
#include "util/Symbol.h"

class BinStream;
class LocalBandUser;
class Player;
class RemoteBandUser;
class Track;

class BandUser : public virtual User {
  OBJ_ABSTRACT_CLASS(BandUser)
  // The parts of the synchronised data, as dirty masks.
  static constexpr unsigned int kSettingsMask = 0xF0;
  static constexpr unsigned int kSlotMask = 0xF00;
  static constexpr unsigned int kReadyMask = 0xF;
  // The net UI state of a user new or reset: synchronised.
  static constexpr int kDefaultNetUIState = 1;

  BandUser();
  ~BandUser() override;

  virtual bool IsParticipating() const;
  virtual int GetCurrentInstrumentCareerScore() const = 0;
  virtual int GetCurrentHardcoreIconLevel() const = 0;
  virtual LocalBandUser* GetLocalBandUser() = 0;
  virtual const LocalBandUser* GetLocalBandUser() const = 0;
  virtual RemoteBandUser* GetRemoteBandUser() = 0;
  virtual const RemoteBandUser* GetRemoteBandUser() const = 0;
  // Back to a user nobody has chosen anything for, out of the band; nothing is sent.
  void Reset() override;
  void SyncSave(BinStream& s, unsigned int mask) const override;

  static LocalBandUser* NewLocalBandUser();
  static RemoteBandUser* NewRemoteBandUser();

  // 0 to 3, -1 when the user holds no slot.
  int GetSlot() const;
  // Seated once, but out of the band now: the song has no part for the user.
  bool IsSittingOutFromMissingPart() const;
  String IntroName() const { return UserName(); }

  // Each setter sends the settings, even when the value stays the same.
  void SetDifficulty(Difficulty d);
  void SetDifficulty(Symbol d) { SetDifficulty(SymToDifficulty(d)); }
  Difficulty GetDifficulty() const { return mDifficulty; }
  Symbol GetDifficultySym() const { return DifficultyToSym(mDifficulty); }
  void SetTrackType(TrackType t);
  void SetTrackType(Symbol t) { SetTrackType(SymToTrackType(t)); }
  TrackType GetTrackType() const { return mTrackType; }
  Symbol GetTrackSym() const { return TrackTypeToSym(mTrackType); }
  void SetControllerType(ControllerType c);
  void SetControllerType(Symbol c) { SetControllerType(SymToControllerType(c)); }
  ControllerType GetControllerType() const { return mControllerType; }
  Symbol GetControllerSym() const { return ControllerTypeToSym(mControllerType); }
  void SetPreferredScoreType(ScoreType s);
  ScoreType GetPreferredScoreType() const { return mPreferredScoreType; }
  // Sent only when it changes.
  void SetNetUIState(int state);
  int GetNetUIState() const { return mNetUIState; }
  void SetReadyToLoad(bool ready);
  bool IsReadyToLoad() const { return mReadyToLoad; }
  // The band user manager records the slot it seats the user in; a local user sends it.
  void SetOriginalSlot(int slot);
  int GetOriginalSlot() const { return mOriginalSlot; }
  // Hands the data of the mask to the session when the session has the user.
  void UpdateData(unsigned int mask);

  // The profile's options for a local user with a profile, else the user's own.
  GameplayOptions* GetGameplayOptions();
  // The font character of the user's instrument icon, at the user's icon level.
  String GetTrackIcon() const;

  bool GetAutoplay() const { return mAutoplay; }
  void SetAutoplay(bool on) { mAutoplay = on; }
  Symbol GetPreviousAward() const { return mPreviousAward; }
  void SetPreviousAward(Symbol award) { mPreviousAward = award; }
  // The user's track display (set by the track panel) and player (set by the band while a song
  // plays); neither is owned.
  Track* GetTrack() const { return mTrack; }
  void SetTrack(Track* track) { mTrack = track; }
  Player* GetPlayer() const { return mPlayer; }
  // The player as the scripts see it (null when none).
  Cvn::Object* GetPlayerObj() const;
  void SetPlayer(Player* player) { mPlayer = player; }
  // The session manager locks the pad of a user who joined on an instrument or a microphone.
  bool IsJoypadLocked() const { return mJoypadLocked; }
  void SetJoypadLocked(bool locked) { mJoypadLocked = locked; }
  // The matchmaking slot offers to swap an unfit controller with another user's.
  bool IsControllerSwapPending() const { return mControllerSwapPending; }
  void SetControllerSwapPending(bool pending) { mControllerSwapPending = pending; }

 protected:
  Difficulty mDifficulty;
  TrackType mTrackType = kTrackNone;
  ControllerType mControllerType = kControllerNone;
  ScoreType mPreferredScoreType = kNumScoreTypes;  // none until a screen chooses one
  bool mReadyToLoad = false;
  GameplayOptions mGameplayOptions;
  int mNetUIState = kDefaultNetUIState;
  bool mAutoplay = false;
  Symbol mPreviousAward;
  Track* mTrack = nullptr;
  Player* mPlayer = nullptr;
  int mOriginalSlot = -1;
  bool mJoypadLocked = false;
  bool mControllerSwapPending = false;
};

class LocalBandUser : public virtual BandUser, public virtual LocalUser {
  OBJ_CLASS(LocalBandUser)
  LocalBandUser() {}
  ~LocalBandUser() override {}

  LocalBandUser* GetLocalBandUser() override { return this; }
  const LocalBandUser* GetLocalBandUser() const override { return this; }
  RemoteBandUser* GetRemoteBandUser() override { return nullptr; }
  const RemoteBandUser* GetRemoteBandUser() const override { return nullptr; }
  // None without a joypad; otherwise what "joypad" "instrument_mapping" gives the pad's type.
  virtual ControllerType ConnectedControllerType() const;
  int GetCurrentInstrumentCareerScore() const override;
  int GetCurrentHardcoreIconLevel() const override;

  // Signed in and not a guest; with allowSoleUser also the one signed-in user of a band of one.
  bool CanSaveData(bool allowSoleUser) const;
  bool CanGetAchievements() const { return CanSaveData(false); }
  bool HasAsFriend(BandUser* user) const { return true; }
};

// The instrument a pad's controller type counts as ("joypad" "instrument_mapping"); none for a
// type the mapping lacks or maps outside 0 to 3, with a notice.
ControllerType PadTypeToControllerType(Symbol padType);

class RemoteBandUser : public virtual BandUser, public virtual RemoteUser {
  OBJ_CLASS(RemoteBandUser)
  RemoteBandUser() {}
  ~RemoteBandUser() override {}

  LocalBandUser* GetLocalBandUser() override { return nullptr; }
  const LocalBandUser* GetLocalBandUser() const override { return nullptr; }
  RemoteBandUser* GetRemoteBandUser() override { return this; }
  const RemoteBandUser* GetRemoteBandUser() const override { return this; }
  int GetCurrentInstrumentCareerScore() const override { return mCareerScore; }
  int GetCurrentHardcoreIconLevel() const override { return mHardcoreIconLevel; }
  // A reset user also takes a new guid: it never keeps the identity of the player it stood for.
  void Reset() override;
  // The other console's form: every band field is checked first, and a form with a value out of
  // its range, or cut short, is refused whole with a notice (the user part, checked on its own,
  // is kept).
  void SyncLoad(BinStream& s, unsigned int mask) override;

 private:
  int mCareerScore = 0;
  int mHardcoreIconLevel = 0;
};
