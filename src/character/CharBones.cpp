// CharBones: channel names, the layout of the packed data, the encodings, the mixing walks and
// the "bones" property.
#include "character/CharBones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/CharBoneDir.h"
#include "character/CharClip.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// The table is indexed by Type, so its order must follow the enum. ChannelName writes these
// suffixes and TypeOf recognises them by a few letters, which a new suffix would have to differ
// in.
const char* const kCharBonesSuffixes[CharBones::kNumTypes] = {"pos", "scale", "quat", "rotx", "roty", "rotz"};

// Rounded to nearest by adding 0.5 and taking the floor, within [lo, hi]; NaN gives 0.
int CharBonesRound(float x, float lo, float hi) {
  // NaN is the one value unequal to itself. It would pass through the clamp below unchanged, and
  // converting it to int is undefined.
  if (x != x) return 0;
  x = x < lo ? lo : x > hi ? hi : x;
  // The half has already been added by the caller where rounding is wanted; this takes the floor.
  // Clamping comes first because converting a float beyond int's range is undefined.
  return int(std::floor(x));
}

int16_t BonesEncodeVectorPart(float v) {
  // The vector range maps onto 32767 steps each way: half the range gives 16383.5 + 0.5 = 16384.
  // Values beyond the range are clamped without a report, and -32768 is not produced.
  return int16_t(CharBonesRound(v * CharBones::kInvVectorRange * 32767.0f + 0.5f, -32767, 32767));
}
int16_t BonesEncodeQuatShort(float q) {
  return int16_t(CharBonesRound(q / CharBones::kShortScale + 0.5f, -32767, 32767));
}
// A component of 0.25 gives 31.75 + 0.5 = 32.25, stored as 32; 1 gives 127.5, held to 127.
int8_t BonesEncodeQuatByte(float q) { return int8_t(CharBonesRound(q * 127.0f + 0.5f, -127, 127)); }
// False when the angle is beyond the 16-bit steps and was clamped.
bool BonesEncodeAngle(float a, int16_t& out) {
  float s = std::floor(a / CharBones::kAngleStep + 0.5f);
  // The test is made on the rounded step, before clamping hides the overflow. NaN fails both
  // comparisons, so it is reported as out of range and stored as 0.
  bool inRange = s >= -32768.0f && s <= 32767.0f;
  out = int16_t(CharBonesRound(s, -32768, 32767));
  return inRange;
}

float BonesDecodeVectorPart(int16_t s) { return float(s) * CharBones::kShortScale * CharBones::kVectorRange; }

// A channel's value as floats, from its encoding at the level.
void BonesDecodeVector(const char* p, int level, float* v) {
  if (level >= CharBones::kCompressionVectors) {
    const int16_t* s = reinterpret_cast<const int16_t*>(p);
    for (int k = 0; k < 3; k++) v[k] = BonesDecodeVectorPart(s[k]);
  } else {
    // An uncompressed vector occupies 16 bytes but has three floats of value, so 12 are copied and
    // the fourth float is padding.
    std::memcpy(v, p, 12);
  }
}

void BonesDecodeQuat(const char* p, int level, float* q) {
  // The byte level is picked by equality ahead of the ordered test. TypeSize chooses its widths in
  // the same order, and the two must agree: 4, 8 or 16 bytes for a quaternion.
  if (level == CharBones::kCompressionQuatBytes) {
    const int8_t* b = reinterpret_cast<const int8_t*>(p);
    for (int k = 0; k < 4; k++) q[k] = float(b[k]) * CharBones::kByteScale;
  } else if (level >= CharBones::kCompressionRotations) {
    const int16_t* s = reinterpret_cast<const int16_t*>(p);
    for (int k = 0; k < 4; k++) q[k] = float(s[k]) * CharBones::kShortScale;
  } else {
    std::memcpy(q, p, 16);
  }
}

float BonesDecodeAngle(const char* p, int level) {
  if (level >= CharBones::kCompressionRotations) return float(*reinterpret_cast<const int16_t*>(p)) * CharBones::kAngleStep;
  float a;
  std::memcpy(&a, p, 4);
  return a;
}

void BonesEncodeVector(const float* v, int level, char* p) {
  if (level >= CharBones::kCompressionVectors) {
    int16_t* s = reinterpret_cast<int16_t*>(p);
    for (int k = 0; k < 3; k++) s[k] = BonesEncodeVectorPart(v[k]);
  } else {
    std::memcpy(p, v, 12);
  }
}

void BonesEncodeQuat(const float* q, int level, char* p) {
  if (level == CharBones::kCompressionQuatBytes) {
    int8_t* b = reinterpret_cast<int8_t*>(p);
    for (int k = 0; k < 4; k++) b[k] = BonesEncodeQuatByte(q[k]);
  } else if (level >= CharBones::kCompressionRotations) {
    int16_t* s = reinterpret_cast<int16_t*>(p);
    for (int k = 0; k < 4; k++) s[k] = BonesEncodeQuatShort(q[k]);
  } else {
    std::memcpy(p, q, 16);
  }
}

// False when the angle was clamped.
bool BonesEncodeAngleAt(float a, int level, char* p) {
  // Angles kept as floats have no limit here, so only the 16-bit form can report a clamp.
  if (level >= CharBones::kCompressionRotations) return BonesEncodeAngle(a, *reinterpret_cast<int16_t*>(p));
  std::memcpy(p, &a, 4);
  return true;
}

void BonesNoticeClampedAngles(int n) {
  if (n > 0) TheDebug.Notify(kNoticeChar, "%d angles were beyond the 16-bit range of 20 radians and were clamped", n);
}

// The runs that a walk takes as one: vectors (positions and scales), quaternions, angles.
struct CharBonesRun {
  // Positions and scales can form one run because they have equal widths at each level; a single
  // stride then steps through both types.
  int first, end;     // types [first, end)
  int destWidth;      // the uncompressed width
};
constexpr CharBonesRun kCharBonesRuns[3] = {{CharBones::kPos, CharBones::kQuat, 16},
                                            {CharBones::kQuat, CharBones::kRotX, 16},
                                            {CharBones::kRotX, CharBones::kNumTypes, 4}};

// Components are ordered x, y, z, w, and the result is s times d. The four sums are finished
// before out is written, so out may be s or d itself, as RotateBy and RotateTo need.
void BonesHamiltonProduct(const float* s, const float* d, float* out) {
  float w = s[3] * d[3] - s[0] * d[0] - s[1] * d[1] - s[2] * d[2];
  float x = s[3] * d[0] + s[0] * d[3] + s[1] * d[2] - s[2] * d[1];
  float y = s[3] * d[1] - s[0] * d[2] + s[1] * d[3] + s[2] * d[0];
  float z = s[3] * d[2] + s[0] * d[1] - s[1] * d[0] + s[2] * d[3];
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// Adds q′ to d, or takes it away when they lie in opposite hemispheres.
void BonesAddQuatHemisphere(const float* q, float* d) {
  // q and -q are the same rotation, so the sign is chosen that does not cancel the sum. With d at
  // w = 1 and q at w = -0.5 the dot is negative, and subtracting gives 1.5 instead of 0.5. On a
  // zeroed d the dot is 0 and q is added as it stands.
  float dot = q[0] * d[0] + q[1] * d[1] + q[2] * d[2] + q[3] * d[3];
  if (dot < 0) {
    for (int k = 0; k < 4; k++) d[k] -= q[k];
  } else {
    for (int k = 0; k < 4; k++) d[k] += q[k];
  }
}
}  // namespace

// For each source bone of the run, the destination bone of the same symbol, searched from a
// cursor that only moves forward; a source bone the destination lacks is passed over without
// moving the cursor. f(source index, source data, destination index, destination data).
template <class F>
static void CharBonesWalk(const CharBones& src, CharBones& dest, const CharBonesRun& run, F f) {
  const int first = src.TypeStart(run.first), end = src.TypeStart(run.end);
  if (first == end || !dest.Start()) return;
  const int width = src.TypeSize(run.first);
  // Null without source data: only the walks that read none (ScaleDown) run then.
  const char* s = src.Start() ? src.Start() + src.TypeOffset(run.first) : nullptr;
  int j = dest.TypeStart(run.first);
  const int jEnd = dest.TypeStart(run.end);
  // The base is moved back by the first index, so that a bone's absolute index addresses it
  // directly: with j = 5 and width 16, bone 7 lies 32 bytes past the type's offset. The stride is
  // the uncompressed width, which is why callers that touch the data first require an uncompressed
  // destination.
  char* d0 = dest.Start() + dest.TypeOffset(run.first) - j * run.destWidth;
  const auto& sb = src.Bones();
  const auto& db = dest.Bones();
  for (int i = first; i < end; i++, s = s ? s + width : nullptr) {
    const Symbol name = sb[i].name;
    // The search uses its own index and leaves j alone on a miss. For source a, b, c and
    // destination a, c, the miss on b keeps j at 1, and c is still found there. This relies on
    // both lists having the same sort order.
    int k = j;
    while (k < jEnd && db[k].name != name) k++;
    if (k == jEnd) continue;
    f(i, s, k, d0 + k * run.destWidth);
    j = k + 1;
  }
}

// ---- Names ------------------------------------------------------------------------------------

CharBones::CharBones() : mCompression(kCompressionOff), mStart(nullptr), mTotalSize(0) {
  // Both arrays have one entry more than there are types. mCounts[t] is the index of type t's
  // first bone and mOffsets[t] its byte offset; the last entries are the totals. Two positions and
  // one quaternion, uncompressed, give counts 0 2 2 3 3 3 3 and offsets 0 32 32 48 48 48 48.
  std::fill(mCounts, mCounts + kNumTypes + 1, 0);
  std::fill(mOffsets, mOffsets + kNumTypes + 1, 0);
}

// The data is not freed here: it belongs to whichever derived class provided it, as CharBonesAlloc
// does.
CharBones::~CharBones() {}

// A "." followed by an unknown letter is passed over and the next one tried: "arm.foo.rotz" is a z
// rotation, "arm.mesh" is no channel.
CharBones::Type CharBones::TypeOf(Symbol name) {
  // Only the letter after a "." counts (and for "r" the fourth), as the suffixes differ there.
  for (const char* p = std::strchr(name.Str(), '.'); p; p = std::strchr(p + 1, '.')) {
    switch (p[1]) {
      case 'p': return kPos;
      case 's': return kScale;
      case 'q': return kQuat;
      case 'r':
        // Both letters are checked before p[4] is read, so a name that ends early is not read past
        // its terminator.
        if (p[2] && p[3]) {
          if (p[4] == 'x') return kRotX;
          if (p[4] == 'y') return kRotY;
          if (p[4] == 'z') return kRotZ;
        }
        break;
      default: break;
    }
  }
  return kNotChannel;
}

const char* CharBones::SuffixOf(Type t) { return t >= 0 && t < kNumTypes ? kCharBonesSuffixes[t] : ""; }

Symbol CharBones::ChannelName(const char* name, Type t) {
  // What follows the first "." is replaced, so "bone_arm.mesh" with kQuat becomes "bone_arm.quat".
  // A name without a "." is refused with a notice and an empty symbol.
  const char* dot = name ? std::strchr(name, '.') : nullptr;
  if (!dot) {
    TheDebug.Notify(kNoticeChar, "%s has no \".\" to name a bone channel by", name ? name : "");
    return Symbol();
  }
  if (t < 0 || t >= kNumTypes) {
    TheDebug.Notify(kNoticeChar, "%s: type %d names no channel", name, int(t));
    return Symbol();
  }
  char buf[256];
  size_t head = size_t(dot - name) + 1;
  const char* suffix = kCharBonesSuffixes[t];
  // The equality leaves room for the terminator: 251 characters up to the "." plus "quat" make
  // 255, which just fits in 256.
  if (head + std::strlen(suffix) >= sizeof(buf)) {
    TheDebug.Notify(kNoticeChar, "the bone name %s is too long for a channel name", name);
    return Symbol();
  }
  std::memcpy(buf, name, head);
  std::strcpy(buf + head, suffix);
  return Symbol(buf);
}

// Type first, then text: this is the order AddBoneInternal keeps the list in, and CopyInto's merge
// depends on the two agreeing.
int CharBones::CompareBones(Symbol a, Symbol b) {
  int ta = TypeOf(a), tb = TypeOf(b);
  if (ta != tb) return ta - tb;
  return std::strcmp(a.Str(), b.Str());
}

int CharBones::Index(Symbol name, const std::vector<Bone>& bones) {
  for (size_t i = 0; i < bones.size(); i++) {
    if (bones[i].name == name) return int(i);
  }
  return -1;
}

bool CharBones::Remove(Symbol name, std::vector<Bone>& bones) {
  int i = Index(name, bones);
  if (i < 0) return false;
  bones.erase(bones.begin() + i);
  return true;
}

void CharBones::SetWeights(float w, std::vector<Bone>& bones) {
  for (Bone& b : bones) b.weight = w;
}

// ---- The list and its layout ------------------------------------------------------------------

bool CharBones::BoneWeights() const {
  for (const Bone& b : mBones) {
    if (b.weight < 1) return true;
  }
  return false;
}

void CharBones::AddBoneInternal(const Bone& bone) {
  const Type t = TypeOf(bone.name);
  if (t >= kNumTypes) {
    TheDebug.Notify(kNoticeChar, "\"%s\" is no bone channel (bone, \".\", pos scale quat rotx roty or rotz); it is not added",
                    bone.name);
    return;
  }
  // The search is confined to the type's own slice, from its first bone to the next type's first,
  // and stops at the first name that sorts later.
  int at = mCounts[t];
  for (; at < mCounts[t + 1]; at++) {
    const Symbol name = mBones[at].name;
    // A repeated channel is dropped, and the bone already present keeps its weight.
    if (name == bone.name) return;
    if (std::strcmp(name.Str(), bone.name.Str()) >= 0) break;
  }
  mBones.insert(mBones.begin() + at, bone);
  const int size = TypeSize(t);
  // Types after t start one bone and one channel width later. An uncompressed quaternion adds 1
  // and 16 to the entries from kRotX up to the totals.
  for (int u = t + 1; u <= kNumTypes; u++) {
    mCounts[u]++;
    mOffsets[u] += size;
  }
  // The size is rounded up to a multiple of 16: 52 bytes become 64.
  mTotalSize = (mOffsets[kNumTypes] + 15) & ~15;
}

void CharBones::AddBones(const std::vector<Bone>& bones) {
  for (const Bone& b : bones) AddBoneInternal(b);
  // Reallocation waits until the whole list is in, so it happens once. A buffer from
  // CharBonesAlloc loses its old values here and has to be filled again.
  ReallocateInternal();
}

void CharBones::AddBones(const std::list<Bone>& bones) {
  for (const Bone& b : bones) AddBoneInternal(b);
  ReallocateInternal();
}

void CharBones::ClearBones() {
  mBones.clear();
  std::fill(mCounts, mCounts + kNumTypes + 1, 0);
  std::fill(mOffsets, mOffsets + kNumTypes + 1, 0);
  mTotalSize = 0;
  mCompression = kCompressionOff;
  // With a total of 0, CharBonesAlloc frees its buffer and leaves the pointer null.
  ReallocateInternal();
}

void CharBones::ListBones(std::list<Bone>& bones) const {
  for (const Bone& b : mBones) bones.push_back(b);
}

// The bones and their counts do not depend on the level; only the widths do, so the offsets and
// the total are rebuilt from the counts.
void CharBones::RecomputeSizes() {
  mOffsets[0] = 0;
  for (int t = 0; t < kNumTypes; t++) mOffsets[t + 1] = mOffsets[t] + (mCounts[t + 1] - mCounts[t]) * TypeSize(t);
  mTotalSize = (mOffsets[kNumTypes] + 15) & ~15;
}

void CharBones::SetCompression(CompressionType level) {
  if (level == mCompression) return;
  // The level is set first because TypeSize, which RecomputeSizes uses, reads it. Data already in
  // the buffer is neither converted nor moved, and the buffer is not reallocated.
  mCompression = level;
  RecomputeSizes();
}

int CharBones::TypeSize(int type) const {
  switch (type) {
    case kPos:
    // Compressed, a vector is three 16-bit values, 6 bytes; uncompressed, it is padded to 16.
    case kScale: return mCompression >= kCompressionVectors ? 6 : 16;
    case kQuat: return mCompression == kCompressionQuatBytes ? 4 : mCompression >= kCompressionRotations ? 8 : 16;
    default: return mCompression >= kCompressionRotations ? 2 : 4;
  }
}

int CharBones::FindIndex(Symbol name) const { return Index(name, mBones); }

CharBones::Type CharBones::TypeOfIndex(int index) const {
  // Empty types are stepped over: with counts 0 2 2 3, index 2 passes positions and scales and is
  // the first quaternion. An index past the end gives the last type, so ReadChannel and
  // WriteChannel check the range first.
  int t = 0;
  while (t < kNumTypes - 1 && index >= mCounts[t + 1]) t++;
  return Type(t);
}

int CharBones::OffsetOf(int index) const {
  const Type t = TypeOfIndex(index);
  return mOffsets[t] + (index - mCounts[t]) * TypeSize(t);
}

int CharBones::FindOffset(Symbol name) const {
  int i = FindIndex(name);
  return i < 0 ? -1 : OffsetOf(i);
}

void* CharBones::FindPtr(Symbol name) const {
  int off = FindOffset(name);
  // Null means either that the name is not in the list or that there is no buffer yet.
  return off < 0 || !mStart ? nullptr : mStart + off;
}

void CharBones::Zero() {
  // Channel values and padding are cleared; the weights live in the bone list and stay as they
  // are.
  if (mStart) std::memset(mStart, 0, size_t(mTotalSize));
}

void CharBones::DecodeChannel(const char* p, Type t, CompressionType level, float* out) {
  // The caller's array must hold three floats for a vector, four for a quaternion and one for an
  // angle.
  if (t <= kScale) {
    BonesDecodeVector(p, level, out);
  } else if (t == kQuat) {
    BonesDecodeQuat(p, level, out);
  } else {
    out[0] = BonesDecodeAngle(p, level);
  }
}

bool CharBones::EncodeChannel(const float* in, Type t, CompressionType level, char* p) {
  if (t <= kScale) {
    BonesEncodeVector(in, level, p);
  } else if (t == kQuat) {
    BonesEncodeQuat(in, level, p);
  } else {
    return BonesEncodeAngleAt(in[0], level, p);
  }
  return true;
}

void CharBones::ReadChannel(int index, float* out) const {
  // On a bad index or without a buffer, out is left untouched, so a caller that goes on to use it
  // must fill it beforehand, as StringVal does.
  if (!mStart || index < 0 || index >= NumBones()) return;
  DecodeChannel(mStart + OffsetOf(index), TypeOfIndex(index), mCompression, out);
}

void CharBones::WriteChannel(int index, const float* in) {
  if (!mStart || index < 0 || index >= NumBones()) return;
  if (!EncodeChannel(in, TypeOfIndex(index), mCompression, mStart + OffsetOf(index))) BonesNoticeClampedAngles(1);
}

// ---- Mixing -----------------------------------------------------------------------------------

// The destination is read and written as floats; a compressed one would be overrun.
static bool CharBonesDestUsable(const CharBones& dest) {
  if (dest.Compression() == CharBones::kCompressionOff) return true;
  TheDebug.Notify(kNoticeChar, "bones are mixed only into an uncompressed buffer (this one is at level %d)",
                  int(dest.Compression()));
  return false;
}

// Vectors and angles can simply be summed; quaternions cannot, and are left to the callers, which
// also check the destination. With w = 0.25 a value of 10 adds 2.5, and with addWeights a bone of
// weight 1 adds 0.25 to the destination's weight.
void CharBones::AddLinear(CharBones& dest, float w, bool addWeights) const {
  const int level = mCompression;
  CharBonesWalk(*this, dest, kCharBonesRuns[0], [&](int i, const char* s, int j, char* d) {
    float v[3];
    BonesDecodeVector(s, level, v);
    float* o = reinterpret_cast<float*>(d);
    for (int k = 0; k < 3; k++) o[k] += v[k] * w;
    if (addWeights) dest.mBones[j].weight += mBones[i].weight * w;
  });
  CharBonesWalk(*this, dest, kCharBonesRuns[2], [&](int i, const char* s, int j, char* d) {
    *reinterpret_cast<float*>(d) += BonesDecodeAngle(s, level) * w;
    if (addWeights) dest.mBones[j].weight += mBones[i].weight * w;
  });
}

void CharBones::ScaleAdd(CharBones& dest, float w) const {
  if (!mStart || !CharBonesDestUsable(dest)) return;
  const int level = mCompression;
  const float aw = std::fabs(w);
  AddLinear(dest, w, true);
  CharBonesWalk(*this, dest, kCharBonesRuns[1], [&](int i, const char* s, int j, char* d) {
    float q[4];
    BonesDecodeQuat(s, level, q);
    // A negative weight takes the rotation away: scaling x, y, z by |w| and the last component by
    // w gives the inverse rotation, up to sign. At w = -0.5, (0, 0, 0.6, 0.8) becomes (0, 0, 0.3,
    // -0.4). The sum is not normalised here.
    q[0] *= aw, q[1] *= aw, q[2] *= aw, q[3] *= w;
    BonesAddQuatHemisphere(q, reinterpret_cast<float*>(d));
    dest.mBones[j].weight += mBones[i].weight * w;
  });
}

void CharBones::ScaleDown(CharBones& dest, float f) const {
  // The source's bone names alone decide what is scaled, so this needs no source data, unlike the
  // other mixing methods.
  if (mBones.empty() || !CharBonesDestUsable(dest)) return;
  for (int r = 0; r < 3; r++) {
    const int n = r == 1 ? 4 : r == 0 ? 3 : 1;
    CharBonesWalk(*this, dest, kCharBonesRuns[r], [&](int, const char*, int j, char* d) {
      float* o = reinterpret_cast<float*>(d);
      // Zero is written outright, because NaN or infinity times 0 would stay NaN. This makes a
      // factor of 0 a true reset, and the weight is cleared with it below.
      for (int k = 0; k < n; k++) o[k] = f == 0 ? 0 : o[k] * f;
      if (f == 0) dest.mBones[j].weight = 0;
    });
  }
}

void CharBones::Blend(CharBones& dest) const {
  if (!mStart) return;
  if (mCompression != kCompressionOff) {
    TheDebug.Notify(kNoticeChar, "only uncompressed bones blend into others (these are at level %d)", int(mCompression));
    return;
  }
  if (!CharBonesDestUsable(dest)) return;
  CharBonesWalk(*this, dest, kCharBonesRuns[0], [&](int i, const char* s, int, char* d) {
    const float* v = reinterpret_cast<const float*>(s);
    float* o = reinterpret_cast<float*>(d);
    const float keep = 1 - mBones[i].weight;
    for (int k = 0; k < 3; k++) o[k] = o[k] * keep + v[k];
  });
  CharBonesWalk(*this, dest, kCharBonesRuns[1], [&](int i, const char* s, int, char* d) {
    const float* v = reinterpret_cast<const float*>(s);
    float* o = reinterpret_cast<float*>(d);
    const float b = mBones[i].weight, ab = std::fabs(b);
    // The destination keeps 1 - b of itself before the source's share is added on the nearer
    // hemisphere; b = 0.25 keeps three quarters. The result is not brought back to unit length.
    for (int k = 0; k < 4; k++) o[k] *= 1 - b;
    const float q[4] = {v[0] * ab, v[1] * ab, v[2] * ab, v[3] * b};
    BonesAddQuatHemisphere(q, o);
  });
  CharBonesWalk(*this, dest, kCharBonesRuns[2], [&](int i, const char* s, int, char* d) {
    // A plain interpolation by the bone's weight: from 2 towards 4 at 0.25 gives 1.5 + 1 = 2.5.
    // Angles are not wrapped to a nearer turn.
    const float b = mBones[i].weight;
    float* o = reinterpret_cast<float*>(d);
    *o = *o * (1 - b) + *reinterpret_cast<const float*>(s) * b;
  });
}

void CharBones::RotateBy(CharBones& dest) const {
  if (!mStart || !CharBonesDestUsable(dest)) return;
  const int level = mCompression;
  // Vectors and angles are added whole, and the destination's weights stay as they are, since this
  // applies a change rather than accumulating a weighted mix.
  AddLinear(dest, 1, false);
  CharBonesWalk(*this, dest, kCharBonesRuns[1], [&](int, const char* s, int, char* d) {
    float q[4];
    BonesDecodeQuat(s, level, q);
    float* o = reinterpret_cast<float*>(d);
    // The source rotation is the left factor here and the right one in RotateTo; the product does
    // not commute, so the two are not interchangeable.
    BonesHamiltonProduct(q, o, o);
  });
}

void CharBones::RotateTo(CharBones& dest, float w) const {
  if (!mStart || !CharBonesDestUsable(dest)) return;
  const int level = mCompression;
  AddLinear(dest, w, false);
  CharBonesWalk(*this, dest, kCharBonesRuns[1], [&](int, const char* s, int, char* d) {
    float q[4];
    BonesDecodeQuat(s, level, q);
    // Towards the identity as the weight falls, on the side of the channel's own sign.
    const float rest = q[3] < 0 ? -(1 - w) : 1 - w;
    // At w = 0.5, (0, 0, 0.6, 0.8) becomes (0, 0, 0.3, 0.9), and at w = 0 just the identity is
    // left. With -0.8 in the last place the rest is subtracted, giving -0.9, so the two parts do
    // not cancel.
    q[0] *= w, q[1] *= w, q[2] *= w, q[3] = q[3] * w + rest;
    float* o = reinterpret_cast<float*>(d);
    BonesHamiltonProduct(o, q, o);
  });
}

// The lists are walked together as a merge, run by run. Destination channels the source lacks keep
// their values, weights are not copied, and the count of clamped angles is returned for the caller
// to report.
int CharBones::CopyInto(CharBones& dest) const {
  if (!mStart || !dest.mStart) return 0;
  int clamped = 0;
  const int sl = mCompression, dl = dest.mCompression;
  for (const CharBonesRun& run : kCharBonesRuns) {
    int i = mCounts[run.first], j = dest.mCounts[run.first];
    const int iEnd = mCounts[run.end], jEnd = dest.mCounts[run.end];
    const int sw = TypeSize(run.first), dw = dest.TypeSize(run.first);
    const char* s = mStart + mOffsets[run.first];
    char* d = dest.mStart + dest.mOffsets[run.first];
    while (i < iEnd && j < jEnd) {
      const Symbol a = mBones[i].name, b = dest.mBones[j].name;
      if (a == b) {
        float v[4];
        // Within a run each width belongs to one encoding, so equal widths mean the bytes can be
        // copied unchanged, without a loss from decoding and encoding again.
        if (sw == dw) {
          std::memcpy(d, s, size_t(sw));
        } else if (run.first == kPos) {
          BonesDecodeVector(s, sl, v);
          BonesEncodeVector(v, dl, d);
        } else if (run.first == kQuat) {
          // Narrowing as stored; widening (back to floats or 16-bit) decodes as the mixing does.
          BonesDecodeQuat(s, sl, v);
          BonesEncodeQuat(v, dl, d);
        } else if (!BonesEncodeAngleAt(BonesDecodeAngle(s, sl), dl, d)) {
          clamped++;
        }
        i++, j++;
        s += sw, d += dw;
      } else if (CompareBones(a, b) > 0) {
        j++;
        d += dw;
      } else {
        i++;
        s += sw;
      }
    }
  }
  return clamped;
}

void CharBones::ScaleAddIdentity() {
  if (!mStart || mCompression != kCompressionOff) return;
  float* q = reinterpret_cast<float*>(mStart + mOffsets[kQuat]);
  // The pointer steps four floats per bone, which holds for the uncompressed layout alone; hence
  // the return above for other levels.
  for (int i = mCounts[kQuat]; i < mCounts[kRotX]; i++, q += 4) {
    const float k = 1 - mBones[i].weight;
    // The weight still short of 1 is made up with the identity, on the side of the value's own
    // sign. A bone of weight 0.25 whose last component is 0.2 gets 0.75 more, giving 0.95; at
    // weight 1 nothing is added.
    q[3] += q[3] < 0 ? -k : k;
  }
}

// ---- Printing ---------------------------------------------------------------------------------

const char* CharBones::StringVal(Symbol name) const {
  const int i = FindIndex(name);
  if (i < 0 || !mStart) return "";
  float v[4] = {0, 0, 0, 0};
  ReadChannel(i, v);
  const Type t = TypeOfIndex(i);
  if (t <= kScale) return MakeString("%g %g %g", v[0], v[1], v[2]);
  if (t == kQuat) {
    Vector3 e;
    MakeEuler(Cvn::Quat(v[0], v[1], v[2], v[3]), e);
    const float deg = 57.2957763671875f;
    return MakeString("quat(%g %g %g %g) euler(%g %g %g)", v[0], v[1], v[2], v[3], e.x * deg, e.y * deg, e.z * deg);
  }
  const char* p = mStart + OffsetOf(i);
  if (mCompression >= kCompressionRotations) {
    // The stored 16-bit step is printed beside the decoded angle, so rounding or a clamp at the
    // limits can be seen.
    return MakeString("deg %g raw %d", v[0] * 57.2957763671875f, int(*reinterpret_cast<const int16_t*>(p)));
  }
  return MakeString("deg %g rad %g", v[0] * 57.2957763671875f, v[0]);
}

void CharBones::Print() {
  for (const Bone& b : mBones) TheDebug << MakeString("%s %.2f: %s\n", b.name, b.weight, StringVal(b.name));
}

void CharBones::ScaleAdd(CharClip* clip, float weight, float beat, float dbeat) {
  if (clip) clip->ScaleAdd(*this, weight, beat, dbeat);
}

void CharBones::StuffClipsBones(ObjectDir* dir) {
  if (!dir) return;
  ObjDirItr<CharClip> clip(dir, true);
  // The first clip found decides both the skeleton and the context; without a clip, or a resource
  // for it, the list stays unchanged.
  if (!clip) return;
  if (CharBoneDir* res = clip->GetResource()) res->StuffBones(*this, clip->GetContext());
}

// ---- The "bones" property ---------------------------------------------------------------------

void CharBones::ReplaceBones(const std::vector<Bone>& bones) {
  // The list is emptied by hand because ClearBones would also turn compression off. The level must
  // be in place before AddBones, which computes offsets with it.
  const CompressionType level = mCompression;
  mBones.clear();
  std::fill(mCounts, mCounts + kNumTypes + 1, 0);
  std::fill(mOffsets, mOffsets + kNumTypes + 1, 0);
  mTotalSize = 0;
  mCompression = level;
  AddBones(bones);
}

bool CharBones::SyncBones(DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) {
    // The list as a whole can be read, giving the number of bones, but not assigned.
    if (op != kPropGet && op != kPropSize) return false;
    val = DataNode(NumBones());
    return true;
  }
  if (path->Type(i) != kDataInt) return false;
  const int n = path->Node(i).LiteralInt();
  // Edits are made on a copy: ReplaceBones empties mBones before it adds, so passing mBones itself
  // would lose the list.
  std::vector<Bone> bones = mBones;
  if (i + 1 == path->Size()) {
    // An index equal to the count is allowed, to append. ReplaceBones sorts the list again, so the
    // new bone ends up by type and name, not necessarily at n.
    if (op == kPropInsert && n >= 0 && n <= NumBones()) {
      Symbol name = val.Type() == kDataSymbol || val.Type() == kDataString ? val.ForceSym() : Symbol();
      if (TypeOf(name) >= kNumTypes) {
        TheDebug.Notify(kNoticeChar, "a bone record needs a channel name (bone, \".\", suffix); none is added");
        return true;
      }
      bones.insert(bones.begin() + n, Bone(name, 1));
      ReplaceBones(bones);
      return true;
    }
    if (op == kPropRemove && n >= 0 && n < NumBones()) {
      bones.erase(bones.begin() + n);
      ReplaceBones(bones);
      return true;
    }
    return false;
  }
  if (n < 0 || n >= NumBones() || i + 2 != path->Size() || !ScalarOp(op)) return false;
  const Symbol field = path->LiteralSym(i + 1);
  static const Symbol kName("name"), kWeight("weight"), kPreview("preview_val");
  if (field == kName) {
    if (op == kPropGet) {
      val = DataNode(mBones[n].name);
      return true;
    }
    const Symbol name = val.ForceSym();
    if (TypeOf(name) >= kNumTypes) {
      TheDebug.Notify(kNoticeChar, "\"%s\" is no bone channel; the bone keeps its name", name);
      return true;
    }
    bones[n].name = name;
    // The new name can move the bone to another index, and if another bone already has it, one of
    // the two is dropped.
    ReplaceBones(bones);
    return true;
  }
  if (field == kWeight) return PropSync(mBones[n].weight, val, path, i + 2, op);
  if (field == kPreview) {
    // The preview text is worked out on reading; setting it is accepted and changes nothing.
    if (op == kPropGet) val = DataNode(StringVal(mBones[n].name));
    return true;
  }
  return false;
}

// ---- The object forms -------------------------------------------------------------------------

BEGIN_HANDLERS(CharBonesObject)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharBonesObject)
  {
    static const Symbol kBones("bones");
    if (_sym == kBones) return SyncBones(_val, _prop, _i + 1, _op);
  }
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

CharBonesAlloc::~CharBonesAlloc() { MemFree(mStart); }

void CharBonesAlloc::ReallocateInternal() {
  // The old buffer goes first and its contents are not carried over, so pointers from FindPtr are
  // invalid after this. An empty list leaves a null pointer, which the reading and mixing methods
  // test for.
  MemFree(mStart);
  mStart = mTotalSize > 0 ? static_cast<char*>(MemAlloc(mTotalSize, 0)) : nullptr;
}
