// BandUser: a person who can take a seat in the band, on this console (LocalBandUser, one per
// controller) or on another console of the session (RemoteBandUser): the instrument and the
// difficulty chosen, the slot held, and during a song the person's player. Until band users are
// built in full, only what the score keepers ask of them.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "platform/User.h"

class Player;
class LocalBandUser;
class RemoteBandUser;

class BandUser : public virtual User {
  OBJ_ABSTRACT_CLASS(BandUser)
  BandUser();
  ~BandUser() override;

  static LocalBandUser* NewLocalBandUser();
  static RemoteBandUser* NewRemoteBandUser();

  void Reset() override;

  Difficulty GetDifficulty() const { return mDifficulty; }
  void SetDifficulty(Difficulty d) { mDifficulty = d; }
  Symbol GetDifficultySym() const { return DifficultyToSym(mDifficulty); }
  TrackType GetTrackType() const { return mTrackType; }
  void SetTrackType(TrackType t) { mTrackType = t; }
  Symbol GetTrackSym() const { return TrackTypeToSym(mTrackType); }
  // The band slot held (0 to 3), -1 for none.
  int GetSlot() const;
  bool IsParticipating() const { return GetSlot() != -1; }
  // Property "autoplay": the song plays the user's part.
  bool GetAutoplay() const { return mAutoplay; }
  void SetAutoplay(bool on) { mAutoplay = on; }
  // The user's player while a song is played; the band that makes it sets it and clears it.
  Player* GetPlayer() const { return mPlayer; }
  void SetPlayer(Player* player) { mPlayer = player; }

  virtual LocalBandUser* GetLocalBandUser() = 0;
  virtual const LocalBandUser* GetLocalBandUser() const = 0;
  virtual RemoteBandUser* GetRemoteBandUser() = 0;
  virtual const RemoteBandUser* GetRemoteBandUser() const = 0;

 private:
  Difficulty mDifficulty;
  TrackType mTrackType = kTrackNone;
  bool mAutoplay = false;
  Player* mPlayer = nullptr;
};

class LocalBandUser : public virtual BandUser, public virtual LocalUser {
  OBJ_CLASS(LocalBandUser)
  LocalBandUser() = default;
  ~LocalBandUser() override {}

  LocalBandUser* GetLocalBandUser() override { return this; }
  const LocalBandUser* GetLocalBandUser() const override { return this; }
  RemoteBandUser* GetRemoteBandUser() override { return nullptr; }
  const RemoteBandUser* GetRemoteBandUser() const override { return nullptr; }
};

class RemoteBandUser : public virtual BandUser, public virtual RemoteUser {
  OBJ_CLASS(RemoteBandUser)
  RemoteBandUser() = default;
  ~RemoteBandUser() override {}

  LocalBandUser* GetLocalBandUser() override { return nullptr; }
  const LocalBandUser* GetLocalBandUser() const override { return nullptr; }
  RemoteBandUser* GetRemoteBandUser() override { return this; }
  const RemoteBandUser* GetRemoteBandUser() const override { return this; }
};
