// CharClipBuilder: writes a sampled clip's channels from values given in code, sample by
// sample, for the tools that make clips from keyframes and for tests.
#pragma once

#include <map>
#include <vector>

#include "character/CharBones.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "util/Symbol.h"

class CharBonesSamples;
class CharClipSamples;

// A channel is named as the buffers name them ("bone.pos", "bone.quat", "bone.rotz" ...). A
// sample left unset takes the value of the one before it (the identity, or zero, before the
// first). Held channels have one value for the whole clip and go to the one-frame samples.
class CharClipBuilder {
 public:
  explicit CharClipBuilder(int samples);

  // value holds 3 floats for a position or scale, 4 for a quaternion (x, y, z, w), 1 for an
  // angle in radians. A name that is no channel, or a sample outside the clip, is refused with
  // a notice.
  void Set(Symbol channel, int sample, const float* value);
  void Set(Symbol channel, int sample, const Vector3& v);
  void Set(Symbol channel, int sample, const Cvn::Quat& q);
  void Set(Symbol channel, int sample, float angle);
  void Hold(Symbol channel, const float* value);
  void Hold(Symbol channel, const Vector3& v);
  void Hold(Symbol channel, const Cvn::Quat& q);
  void Hold(Symbol channel, float angle);
  // Evenly spaced samples unless given (see CharBonesSamples::SetFrames).
  void SetFrames(const std::vector<float>& frames) { mFrames = frames; }

  int NumSamples() const { return mSamples; }
  // The clip's samples replaced by these at the compression level; its beats, flags,
  // transitions and events are the caller's.
  void Build(CharClipSamples& clip, CharBones::CompressionType level) const;

 private:
  struct Value {
    float v[4];
    bool set;
  };
  struct Channel {
    std::vector<Value> samples;
  };
  Channel* Find(Symbol channel, int sample, std::map<Symbol, Channel>& in, int count);
  // Written at full precision; the clip compresses them afterwards.
  static void WriteSamples(CharBonesSamples& samples, const std::map<Symbol, Channel>& channels, int count);

  int mSamples;
  std::map<Symbol, Channel> mChannels;
  std::map<Symbol, Channel> mHeld;
  std::vector<float> mFrames;
};
