// GameplayOptions: one player's gameplay options (left-handed play, the vocal display style and
// the vocal volume, a step of the profile manager's volume slider), a 9-byte record of the save
// file: the lefty byte, then the volume and the style as 32-bit values. A profile keeps the options
// of its user; a band user keeps its own for remote users and for local users without a profile.
#pragma once

#include "script/Object.h"
#include "util/FixedSizeSaveable.h"

class GameplayOptions : public FixedSizeSaveable, public virtual Cvn::Object {
  OBJ_CLASS(GameplayOptions)

  static constexpr int kSaveSize = 9;
  static int SaveSize(int version) { return kSaveSize; }

  GameplayOptions() {}
  // The values, not the dirty flag.
  GameplayOptions(const GameplayOptions& other) : Cvn::Object() { *this = other; }
  GameplayOptions& operator=(const GameplayOptions& other);

  void Save(BinStream& s) const override;
  void Load(BinStream& s, int version) override;
  // What Load does, answering the damage it found (and then keeping the options as they were).
  LoadResult Read(BinStream& s, int version);

  virtual void SetLefty(bool lefty);
  virtual bool GetLefty() const { return mLefty; }
  virtual void SetVocalStyle(int style);
  virtual int GetVocalStyle() const { return mVocalStyle; }
  // A step the profile manager's slider lacks (negative, or not below its step count) is ignored.
  virtual void SetVocalVolume(int step);
  virtual int GetVocalVolume() const { return mVocalVolume; }

  bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }

 private:
  int mVocalVolume = 11;
  bool mLefty = false;
  // The style the in-game screen has always shown for a player without options of their own.
  int mVocalStyle = 0;
  mutable bool mDirty = false;
};
