// RndParticleSysAnim: keys of six parameters of one particle system (the low start and end
// colours, the emit rate, speed, life and start-size ranges), written into the system at each
// frame. It may play the keys of another animation of its class, its keys owner, so that one
// set of curves drives several systems. Scene files name it "ParticleSysAnim".
#pragma once

#include "math/Color.h"
#include "math/Key.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "script/ObjPtr.h"

class RndParticleSys;

class RndParticleSysAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("ParticleSysAnim")
  static Cvn::Object* NewObject() { return new RndParticleSysAnim; }
  static constexpr uint32_t kRev = 3;

  RndParticleSysAnim();

  // Revision 3: the object and animatable parts, the system, the colour keys, the emit-rate
  // keys, the keys owner, then the speed, life and start-size keys. Older revisions load, their
  // single emit rates becoming ranges.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The keys owner replaced hands on its own keys owner; deleted, the animation keeps its own.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  // Writes the keyed parameters into the system, blended over its own; the colours keep their
  // spread between low and high.
  void SetFrame(float frame, float blend) override;
  // The last key over the keys owner's lists.
  float EndFrame() override;
  Cvn::Object* AnimTarget() override;
  // Records the system's current parameters as keys at the frame.
  void SetKey(float frame) override;

  RndParticleSys* ParticleSys() const { return mParticleSys; }
  void SetParticleSys(RndParticleSys* p);
  RndParticleSysAnim* KeysOwner() const { return mKeysOwner; }
  // None makes it its own keys owner.
  void SetKeysOwner(RndParticleSysAnim* owner) { mKeysOwner = owner ? owner : this; }

  // The keys owner's lists, which play.
  Keys<Cvn::Color, Cvn::Color>& StartColorKeys() { return mKeysOwner->mStartColorKeys; }
  Keys<Cvn::Color, Cvn::Color>& EndColorKeys() { return mKeysOwner->mEndColorKeys; }
  Keys<Vector2, Vector2>& EmitRateKeys() { return mKeysOwner->mEmitRateKeys; }
  Keys<Vector2, Vector2>& SpeedKeys() { return mKeysOwner->mSpeedKeys; }
  Keys<Vector2, Vector2>& LifeKeys() { return mKeysOwner->mLifeKeys; }
  Keys<Vector2, Vector2>& StartSizeKeys() { return mKeysOwner->mStartSizeKeys; }

 private:
  ObjPtr<RndParticleSys> mParticleSys;
  Keys<Cvn::Color, Cvn::Color> mStartColorKeys;
  Keys<Cvn::Color, Cvn::Color> mEndColorKeys;
  Keys<Vector2, Vector2> mEmitRateKeys;
  Keys<Vector2, Vector2> mSpeedKeys;
  Keys<Vector2, Vector2> mLifeKeys;
  Keys<Vector2, Vector2> mStartSizeKeys;
  ObjOwnerPtr<RndParticleSysAnim> mKeysOwner;
};
