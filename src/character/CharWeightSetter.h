// CharWeightSetter: a weight computed every frame (from what a driver plays, or another
// weightable), scaled, offset, capped by another setter and moved at a limited rate in song
// beats, for other parts to follow as their weight owner.
#pragma once

#include "character/CharDriver.h"
#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "script/ObjPtr.h"

class CharWeightSetter : public CharWeightable, public CharPollable {
  OBJ_CLASS(CharWeightSetter)

  CharWeightSetter();

  // Revision 7: the object and weightable parts, the driver, flags, offset, scale, base weight,
  // beats per weight, the base and the capping setter. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The weight jumps to it, and so does the target.
  void SetWeight(float w) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }
  void Poll() override;
  // Reads the driver, base and capping setter; changes every weightable it owns.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void SetDriver(CharDriver* d) { mDriver = d; }
  void SetBase(CharWeightable* b) { mBase = b; }
  void SetMinWeight(CharWeightSetter* m) { mMinWeight = m; }
  void SetFlags(int flags) { mFlags = flags; }
  void SetOffsetScale(float offset, float scale) { mOffset = offset, mScale = scale; }
  void SetBaseWeight(float w) { mBaseWeight = w; }
  void SetBeatsPerWeight(float b) { mBeatsPerWeight = b; }
  float BaseWeight() const { return mBaseWeight; }
  float Offset() const { return mOffset; }
  float Scale() const { return mScale; }
  float BeatsPerWeight() const { return mBeatsPerWeight; }

 private:
  ObjPtr<CharWeightable> mBase;
  ObjPtr<CharDriver> mDriver;
  ObjPtr<CharWeightSetter> mMinWeight;
  int mFlags;
  float mOffset;
  float mScale;
  float mBaseWeight;
  float mBeatsPerWeight;
};
