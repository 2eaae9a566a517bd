// RndEnvAnim: keys of one environment's ambient colour, fog colour and fog range, written into
// its ambient-and-fog owner. Scene files name it "EnvAnim".
#pragma once

#include "math/Color.h"
#include "math/Key.h"
#include "math/Vec.h"
#include "render/Env.h"
#include "render/KeyedAnim.h"

class RndEnvAnim : public RndKeyedAnim<RndEnvAnim, RndEnviron> {
  OBJ_CLASS_NAMED("EnvAnim")
  static Cvn::Object* NewObject() { return new RndEnvAnim; }

  // Revision 4: the object and animatable parts, the environment, the ambient keys, the keys
  // owner, the fog colour and fog range keys. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // The ambient colour (its alpha kept), the fog colour and the fog start and end at the frame,
  // blended over the environment's.
  void SetFrame(float frame, float blend) override;
  // The later of the fog colour and ambient keys; the fog range keys do not count.
  float EndFrame() override;
  void SetKey(float frame) override;

  RndEnviron* Environ() const { return mTarget; }
  void SetEnviron(RndEnviron* env) { mTarget = env; }
  // Only a copy of type 1 shares the keys; every other type copies them.
  static bool SharesKeys(CopyType type, const RndEnvAnim*) { return type == kCopyShared; }
  Keys<Cvn::Color, Cvn::Color>& FogColorKeys() { return Played()->mFogColorKeys; }
  // x the fog start, y its end.
  Keys<Vector2, Vector2>& FogRangeKeys() { return Played()->mFogRangeKeys; }
  Keys<Cvn::Color, Cvn::Color>& AmbientColorKeys() { return Played()->mAmbientColorKeys; }

 private:
  friend RndKeyedAnim;
  void CopyKeys(const RndEnvAnim& played);

  Keys<Cvn::Color, Cvn::Color> mFogColorKeys;
  Keys<Vector2, Vector2> mFogRangeKeys;
  Keys<Cvn::Color, Cvn::Color> mAmbientColorKeys;
};
