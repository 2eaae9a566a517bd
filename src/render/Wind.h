// RndWind: a wind field that other systems sample (hair asks it for the wind at a place and a
// time; the venue turns it off with Zero for a new world): a steady prevailing vector plus gusts
// whose strength per axis is the random vector. The gusts come from one table of smooth noise
// shared by every wind, swept through by time and by position at rates set by two loop lengths.
#pragma once

#include <cstdint>

#include "math/Vec.h"
#include "script/Object.h"

// The noise at t, period 1: the table read with linear interpolation, wrapping at both ends. All
// zero until RndWind::Init has built the table.
float GetWind(float t);

class RndWind : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Wind")
  static Cvn::Object* NewObject() { return new RndWind; }
  static constexpr uint32_t kRev = 1;
  static constexpr int kFieldSize = 1024;

  RndWind();

  // The factory "Wind", and the noise table built once from the seed 8384394.
  static void Init();
  // The noise table: kFieldSize samples, sample 0 being 0; the one after the last is sample 0.
  static const float* Field() { return sWindField; }

  // For each axis: prevailing + random × GetWind(offset + time × time rate + position × space
  // rate), so that the three axes read different parts of the table at different speeds.
  void GetWind(const Vector3& pos, float time, Vector3& out) const;
  // No wind anywhere from now on.
  void Zero();

  // Revision 1: the object part, prevailing, random, time loop and space loop.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // From a wind: its vectors and loops.
  void Copy(const Cvn::Object* from, CopyType type) override;

  const Vector3& Prevailing() const { return mPrevailing; }
  void SetPrevailing(const Vector3& v) { mPrevailing = v; }
  const Vector3& Random() const { return mRandom; }
  void SetRandom(const Vector3& v) { mRandom = v; }
  float TimeLoop() const { return mTimeLoop; }
  float SpaceLoop() const { return mSpaceLoop; }
  // Each recomputes the rates.
  void SetTimeLoop(float loop);
  void SetSpaceLoop(float loop);
  const Vector3& TimeRate() const { return mTimeRate; }
  const Vector3& SpaceRate() const { return mSpaceRate; }

 private:
  // Rates of 1 / loop times the axes' factors; all zero for a loop of 0, which freezes that
  // dimension.
  void SyncLoops();
  // Midpoint displacement over [a, b): the ends' values va and vb, the middle moved by amp times
  // the next Gaussian, each half with amp / √2, left before right.
  static void SetWind(int a, int b, float va, float vb, float amp);

  static float sWindField[kFieldSize];
  static const Vector3 sOffset;

  Vector3 mPrevailing;
  Vector3 mRandom;
  float mTimeLoop;
  float mSpaceLoop;
  Vector3 mTimeRate;
  Vector3 mSpaceRate;
};
