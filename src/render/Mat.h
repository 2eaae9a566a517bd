// RndMat: the material, as far as the roles and the renderer need it until materials are built:
// a class name, and a creation serial, the stable key that keeps the drawables of one material
// together in draw order the same way on every run (an address would change from run to run);
// and the shader options the objects drawing it give it.
#pragma once

#include <cstdint>

#include "script/Object.h"

class ObjectDir;

// A 32-bit option word whose low five bits index the shader types (19, the standard shader, to
// start with) and whose other bits are options (0x40 skinning), and a byte.
struct MatShaderOptions {
  static constexpr uint32_t kShaderMask = 0x1f;
  static constexpr uint32_t kSkinned = 0x40;

  uint32_t mBits = 19;
  uint8_t mExtra = 0;

  int ShaderType() const { return int(mBits & kShaderMask); }
  void SetShaderType(int type) { mBits = (mBits & ~kShaderMask) | (uint32_t(type) & kShaderMask); }
  void SetSkinned(bool on) { mBits = on ? mBits | kSkinned : mBits & ~kSkinned; }
  bool operator==(const MatShaderOptions&) const = default;
};

class RndMat : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Mat")

  RndMat();
  unsigned Serial() const { return mSerial; }
  const MatShaderOptions& GetShaderOptions() const { return mShaderOptions; }
  void SetShaderOptions(const MatShaderOptions& opts) { mShaderOptions = opts; }

 private:
  unsigned mSerial;
  MatShaderOptions mShaderOptions;
};

// The material for a base name in dir: "<base>.mat", else "<base>", else a new "Mat" of that
// name made in edit mode.
RndMat* LookupOrCreateMat(const char* name, ObjectDir* dir);
