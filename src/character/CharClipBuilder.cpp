// CharClipBuilder: channel values gathered per sample, then written into a clip's samples.
#include "character/CharClipBuilder.h"

#include <algorithm>

#include "character/CharClipSamples.h"
#include "platform/Debug.h"

namespace {
// Every type up to kScale in the enum's order is taken as a three-float vector, so a type added to
// the enum must keep to its side of that mark.
int BuilderWidth(CharBones::Type t) { return t <= CharBones::kScale ? 3 : t == CharBones::kQuat ? 4 : 1; }
}  // namespace

CharClipBuilder::CharClipBuilder(int samples) : mSamples(std::max(samples, 1)) {}

// Both Set and Hold come through here, held channels with a count of 1. The map entry is made only
// after both checks: a refused call must not leave a channel with an empty sample list, since
// WriteSamples indexes a full count of samples.
CharClipBuilder::Channel* CharClipBuilder::Find(Symbol channel, int sample, std::map<Symbol, Channel>& in, int count) {
  if (CharBones::TypeOf(channel) >= CharBones::kNumTypes) {
    TheDebug.Notify(kNoticeChar, "\"%s\" is no bone channel; the clip does not take it", channel);
    return nullptr;
  }
  if (sample < 0 || sample >= count) {
    TheDebug.Notify(kNoticeChar, "%s: sample %d is outside the clip's %d", channel, sample, count);
    return nullptr;
  }
  Channel& c = in[channel];
  if (c.samples.empty()) c.samples.assign(size_t(count), Value{{0, 0, 0, 0}, false});
  return &c;
}

void CharClipBuilder::Set(Symbol channel, int sample, const float* value) {
  Channel* c = Find(channel, sample, mChannels, mSamples);
  if (!c) return;
  Value& v = c->samples[size_t(sample)];
  // Only the channel's own floats are read from the caller; the others keep the zeros given in
  // Find, so WriteSamples can copy four for any type.
  std::copy(value, value + BuilderWidth(CharBones::TypeOf(channel)), v.v);
  v.set = true;
}

void CharClipBuilder::Set(Symbol channel, int sample, const Vector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  Set(channel, sample, f);
}

void CharClipBuilder::Set(Symbol channel, int sample, const Cvn::Quat& q) {
  const float f[4] = {q.x, q.y, q.z, q.w};
  Set(channel, sample, f);
}

void CharClipBuilder::Set(Symbol channel, int sample, float angle) { Set(channel, sample, &angle); }

void CharClipBuilder::Hold(Symbol channel, const float* value) {
  Channel* c = Find(channel, 0, mHeld, 1);
  if (!c) return;
  std::copy(value, value + BuilderWidth(CharBones::TypeOf(channel)), c->samples[0].v);
  c->samples[0].set = true;
}

void CharClipBuilder::Hold(Symbol channel, const Vector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  Hold(channel, f);
}

void CharClipBuilder::Hold(Symbol channel, const Cvn::Quat& q) {
  const float f[4] = {q.x, q.y, q.z, q.w};
  Hold(channel, f);
}

void CharClipBuilder::Hold(Symbol channel, float angle) { Hold(channel, &angle); }

void CharClipBuilder::WriteSamples(CharBonesSamples& samples, const std::map<Symbol, Channel>& channels, int count) {
  std::vector<CharBones::Bone> bones;
  for (const auto& [name, c] : channels) bones.push_back(CharBones::Bone(name, 1));
  samples.Set(bones, count, CharBones::kCompressionOff);
  for (const auto& [name, c] : channels) {
    // The bones are sorted by Set, so the index is looked up rather than counted along the map.
    const int index = samples.FindIndex(name);
    // Carries the latest set value forward. With four samples and only sample 1 set to 5, an angle
    // channel is written as 0, 5, 5, 5.
    float last[4] = {0, 0, 0, CharBones::TypeOf(name) == CharBones::kQuat ? 1.0f : 0.0f};
    for (int s = 0; s < count; s++) {
      if (c.samples[size_t(s)].set) std::copy(c.samples[size_t(s)].v, c.samples[size_t(s)].v + 4, last);
      // WriteChannel writes into the sample the data points at, so the pointer is moved first.
      samples.PointAt(s);
      samples.WriteChannel(index, last);
    }
  }
}

// The order matters: WriteSamples empties the frame table, so SetFrames follows it, and
// compression waits until both sets are filled at full precision. Without held channels the
// one-frame set is replaced by an empty one.
void CharClipBuilder::Build(CharClipSamples& clip, CharBones::CompressionType level) const {
  WriteSamples(clip.Full(), mChannels, mSamples);
  clip.Full().SetFrames(mFrames);
  WriteSamples(clip.One(), mHeld, mHeld.empty() ? 0 : 1);
  clip.ChangeCompression(level);
  clip.SyncFacing();
  clip.Full().SetPreview(0);
  clip.One().SetPreview(0);
}
