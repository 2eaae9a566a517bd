// CharBones: the typed, sorted list of animated bone channels and their packed data, the
// compressed encodings and the mixing of one buffer into another; CharBonesObject (a buffer
// that is a scriptable object) and CharBonesAlloc (one that owns its data).
#pragma once

#include <list>
#include <vector>

#include "math/Quat.h"
#include "math/Vec.h"
#include "script/Object.h"
#include "util/Symbol.h"

class CharClip;
class ObjectDir;

// A channel is named by its bone, a "." and a suffix that gives its type. The list is kept
// sorted by type, then by strcmp of the names, and the data holds one run per type in that
// order, so that two buffers are walked side by side without a search. A buffer does not own
// its data: whoever owns the storage points it there (a subclass, or the samples, which point
// it at one frame). The mixing operations read and write the destination uncompressed; a
// source bone the destination lacks is passed over, so a walk never leaves the destination's
// channels.
class CharBones {
 public:
  enum Type {
    kPos = 0,
    kScale = 1,
    kQuat = 2,
    kRotX = 3,
    kRotY = 4,
    kRotZ = 5,
    kNumTypes = 6,   // the end of the types; a bone description's "no rotation"
    kNotChannel = 7  // the text is no channel name
  };
  enum CompressionType : int {
    kCompressionOff = 0,
    kCompressionRotations = 1,  // quaternions and angles as 16-bit
    kCompressionVectors = 2,    // and positions and scales as 16-bit
    kCompressionQuatBytes = 3,  // as 2, quaternions as 8-bit
  };
  static constexpr int kNumCompressions = 4;

  // The decoding factors: 1/32767 (bits 0x38000100), 1/127 (0x3C010204), 1/1300 (0x3A49A634)
  // and 5/8192 radians a step.
  static constexpr float kShortScale = 1.0f / 32767.0f;
  static constexpr float kByteScale = 1.0f / 127.0f;
  static constexpr float kVectorRange = 1300.0f;
  static constexpr float kInvVectorRange = 1.0f / 1300.0f;
  static constexpr float kAngleStep = 5.0f / 8192.0f;

  struct Bone {
    Bone() {}
    Bone(Symbol n, float w = 1) : name(n), weight(w) {}
    bool operator==(const Bone& b) const { return name == b.name && weight == b.weight; }
    Symbol name;
    float weight = 1;
  };

  CharBones();
  virtual ~CharBones();
  CharBones(const CharBones&) = delete;
  CharBones& operator=(const CharBones&) = delete;

  // ---- Names ----
  static Type TypeOf(Symbol name);
  static const char* SuffixOf(Type t);
  // The name with everything after its first "." replaced by the type's suffix. A name without
  // a ".", one too long for 256 bytes or a type without a suffix gives the empty symbol, with a
  // notice.
  static Symbol ChannelName(const char* name, Type t);
  // Type first, then strcmp.
  static int CompareBones(Symbol a, Symbol b);
  static int Index(Symbol name, const std::vector<Bone>& bones);
  static bool Remove(Symbol name, std::vector<Bone>& bones);
  static void SetWeights(float w, std::vector<Bone>& bones);

  // ---- The list and its layout ----
  void SetWeights(float w) { SetWeights(w, mBones); }
  bool BoneWeights() const;
  // Each bone in turn (an existing name keeps its weight; a name that is no channel is refused
  // with a notice), then one reallocation.
  void AddBones(const std::vector<Bone>& bones);
  void AddBones(const std::list<Bone>& bones);
  // No bones, sizes 0, compression off; then a reallocation.
  void ClearBones();
  void ListBones(std::list<Bone>& bones) const;
  void RecomputeSizes();
  // The sizes follow; nothing is reallocated.
  void SetCompression(CompressionType level);
  int TypeSize(int type) const;
  int FindOffset(Symbol name) const;
  int FindIndex(Symbol name) const;
  void* FindPtr(Symbol name) const;
  // The channel's byte offset from its index in the list.
  int OffsetOf(int index) const;
  Type TypeOfIndex(int index) const;
  void Zero();

  CompressionType Compression() const { return mCompression; }
  const std::vector<Bone>& Bones() const { return mBones; }
  int NumBones() const { return int(mBones.size()); }
  int TypeStart(int t) const { return mCounts[t]; }
  int TypeOffset(int t) const { return mOffsets[t]; }
  int TotalSize() const { return mTotalSize; }
  char* Start() const { return mStart; }
  void SetStart(char* start) { mStart = start; }

  // One channel's value as floats (a vector 3, a quaternion 4, an angle 1) and back, in the
  // buffer's own encoding. Writing clamps vectors to their range, and angles beyond the 16-bit
  // range with a notice.
  void ReadChannel(int index, float* out) const;
  void WriteChannel(int index, const float* in);
  // The same for a channel of the type at p, in the level's encoding; encoding answers false
  // when an angle was clamped.
  static void DecodeChannel(const char* p, Type t, CompressionType level, float* out);
  static bool EncodeChannel(const float* in, Type t, CompressionType level, char* p);

  // ---- Mixing (into a destination of compression off) ----
  void ScaleAdd(CharBones& dest, float w) const;
  void ScaleDown(CharBones& dest, float f) const;
  // This buffer uncompressed: every channel of the destination keeps (1 - weight) of itself.
  void Blend(CharBones& dest) const;
  void RotateBy(CharBones& dest) const;
  void RotateTo(CharBones& dest, float w) const;
  // Copies the channels both have, converting encodings; the destination may be compressed.
  // Answers how many angles were beyond the 16-bit range and clamped (the caller reports).
  int CopyInto(CharBones& dest) const;
  // The missing weight of each quaternion filled with the identity rotation.
  void ScaleAddIdentity();

  // The text of one channel's value; empty for a channel the buffer lacks or without data.
  const char* StringVal(Symbol name) const;
  virtual void Print();

  // The clip's own ScaleAdd with this buffer.
  virtual void ScaleAdd(CharClip* clip, float weight, float beat, float dbeat);
  // The bone list of the first clip found in the directory: its resource's bones for its
  // context.
  virtual void StuffClipsBones(ObjectDir* dir);
  // Called whenever the bone list has changed; owners of storage reallocate here.
  virtual void ReallocateInternal() {}

  // The "bones" property: records of "name", "weight" and "preview_val". A new name, an
  // inserted record (named by the value it is given, if any) or a removed one rebuilds the
  // list; a record without a channel name is refused with a notice.
  bool SyncBones(DataNode& val, DataArray* path, int i, PropOp op);

 protected:
  // Replaces the list, keeping the compression level and what data the owner can carry over.
  virtual void ReplaceBones(const std::vector<Bone>& bones);

  CompressionType mCompression;
  std::vector<Bone> mBones;
  char* mStart;
  // Per type the first bone's index (entry 6 the count) and its data offset (entry 6 the
  // bytes).
  int mCounts[kNumTypes + 1];
  int mOffsets[kNumTypes + 1];
  int mTotalSize;

 private:
  void AddBoneInternal(const Bone& bone);
  // Vectors and angles added at the weight; with addWeights the bones' weights too.
  void AddLinear(CharBones& dest, float w, bool addWeights) const;
};

// A buffer that is a named scriptable object; it owns no data.
class CharBonesObject : public CharBones, public virtual Cvn::Object {
  OBJ_CLASS(CharBonesObject)
 public:
  CharBonesObject() {}
};

// A buffer object that owns its data and makes a new block, not cleared, whenever its list
// changes.
class CharBonesAlloc : public CharBonesObject {
 public:
  CharBonesAlloc() {}
  ~CharBonesAlloc() override;
  void ReallocateInternal() override;
};
