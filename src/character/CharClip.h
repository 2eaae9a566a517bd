// CharClip: the abstract animation clip: its stretch of beats, selection and play flags, blend
// width, relative clip, the transition graph to the clips it hands over to, frame events, and
// its relations to the groups that hold it.
#pragma once

#include <list>
#include <vector>

#include "character/CharBones.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class BinStream;
class CharBoneDir;
class CharClip;

// Leave the playing clip at cur, enter the target at next.
struct CharGraphNode {
  float curBeat = 0;
  float nextBeat = 0;
};

// The play flags: default blend and loop modes, time base, beat alignment and the lock.
enum CharClipPlayFlags : int {
  kPlayBlendMask = 0xF,
  kPlayLoopMask = 0xF0,
  kPlayRealTime = 0x200,
  kPlayUserTime = 0x400,
  kPlayBeatAlign1 = 0x1000,
  kPlayBeatAlign2 = 0x2000,
  kPlayBeatAlign4 = 0x4000,
  kPlayBeatAlign8 = 0x8000,
  kPlayBeatAlignMask = 0xF600,  // the time base and the alignment
  kPlayLocked = 0x10000,
};

// "RealTime", "UserTime", "BeatAlign1" ... "BeatAlign8", or "NoAlign" for any other value of
// playFlags & 0xF600.
const char* BeatAlignString(int playFlags);

// The transition graph is one block of records back to back, one per target clip in the order
// the targets were first added: the target (a reference the clip holds on it), the node count
// and the nodes, sorted by current beat (equal beats in the order they were added). The sizes
// the clip reports and stores are the console's, 8 bytes a record head and 8 a node.
class CharClip : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(CharClip)
 public:
  static constexpr int kRev = 12;

  struct FrameEvent {
    Symbol event;
    float frame = 0;
  };
  // A record of the block, as the block holds it. obj is the target as an object, taken while
  // it was whole (a target being deleted is compared by it).
  struct NodeVector {
    CharClip* clip;
    Cvn::Object* obj;
    int32_t size;
    int32_t pad;
    CharGraphNode* Nodes() { return reinterpret_cast<CharGraphNode*>(this + 1); }
    const CharGraphNode* Nodes() const { return reinterpret_cast<const CharGraphNode*>(this + 1); }
    int Bytes() const { return int(sizeof(NodeVector)) + size * int(sizeof(CharGraphNode)); }
  };

  CharClip();
  ~CharClip() override;

  // ---- What each kind of clip provides ----
  virtual void SetRelative(CharClip* clip) = 0;
  virtual float SamplesPerBeat() = 0;
  virtual void SetWeights(float w) = 0;
  virtual bool BoneWeights() = 0;
  virtual void ListBones(std::list<CharBones::Bone>& bones) = 0;
  // The clip at the beat added into the buffer with the weight; dbeat is how far it advanced
  // since the last evaluation.
  virtual void ScaleAdd(CharBones& dest, float weight, float beat, float dbeat) = 0;
  virtual void ScaleDown(CharBones& dest, float factor) = 0;
  virtual void RotateBy(CharBones& dest, float beat) = 0;
  virtual void RotateTo(CharBones& dest, float weight, float beat) = 0;
  virtual int AllocSize() { return NodesSize(); }
  // An opaque handle of a channel, null when the clip has none.
  virtual const void* GetChannel(Symbol name) = 0;
  virtual bool EvaluateChannel(void* out, const void* channel, float beat) = 0;

  void SetTypeDef(DataArray* def) override;
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A transition target replaced or deleted.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // ---- Time and flags ----
  float StartBeat() const { return mStartBeat; }
  float EndBeat() const { return mEndBeat; }
  float LengthBeats() const { return mEndBeat - mStartBeat; }
  float LengthSeconds() const { return mBeatsPerSec == 0 ? 0 : LengthBeats() / mBeatsPerSec; }
  float BeatsPerSec() const { return mBeatsPerSec; }
  int Flags() const { return mFlags; }
  int PlayFlags() const { return mPlayFlags; }
  float BlendWidth() const { return mBlendWidth; }
  float Range() const { return mRange; }
  CharClip* Relative() const { return mRelative; }
  bool Dirty() const { return mDirty; }
  bool DoNotCompress() const { return mDoNotCompress; }
  void SetStart(float beat);
  void SetEnd(float beat);
  void SetBeatsPerSec(float bps);
  void SetFlags(int flags);
  void SetPlayFlags(int flags);
  void SetBlendWidth(float beats);
  void SetRange(float beats) { mRange = beats; }
  void SetDoNotCompress(bool on) { mDoNotCompress = on; }
  void SetDefaultBlend(int mode);
  void SetDefaultLoop(int mode);
  void SetBeatAlignMode(int mode);
  // The alignment period in beats: 1, 2, 4, 8, or 0 for none.
  int BeatAlignPeriod() const { return (mPlayFlags >> 12) & 0xF; }

  // The "resource" entry of the type definition: its bone directory and the context macro's
  // value; null and 0 without one.
  CharBoneDir* GetResource() const;
  int GetContext() const;
  void StuffBones(CharBones& bones);
  // The type's "version" property; -1 without a type or without one.
  int TypeVersion();
  int StoredTypeVersion() const { return mTypeVersion; }

  // ---- Transitions ----
  int NodesSize() const;
  int NumNodeVectors() const;
  // Record k of the block, in order.
  const NodeVector* NodeVectorAt(int k) const;
  const NodeVector* FindNodes(CharClip* target) const;
  // The first node of the target's record at or after the beat; the last node when it lies at
  // or after it. Null when there is none.
  const CharGraphNode* FindFirstNode(CharClip* target, float beat) const;
  const CharGraphNode* FindLastNode(CharClip* target, float beat) const;
  // Where to leave this clip for the target, by the blend mode of playFlags: false for mode 2
  // (a cut); a stored node for modes 3 and 4 when there is one; otherwise one made at the beat
  // (for mode 4 no earlier than the end less half the target's blend width), entering the
  // target at the same phase of its alignment period, never before its start.
  bool FindNode(CharClip* target, float beat, int playFlags, CharGraphNode& node) const;
  void AddNode(CharClip* target, const CharGraphNode& node);
  void RemoveNodes(CharClip* target);
  void ClearAllNodes();

  // ---- Frame events ----
  const std::vector<FrameEvent>& FrameEvents() const { return mFrameEvents; }
  void AddFrameEvent(Symbol event, float frame);
  void SortEvents();

  // ---- Groups ----
  int InGroups();
  bool InGroup(Cvn::Object* group);
  bool SharesGroups(CharClip* clip);
  // This clip the most recent in every group that holds it.
  void MakeMRU();
  // Locks up to keep clips of the array (clips locked before count against it) and deletes
  // every other unlocked one; null entries are passed over.
  static void LockAndDelete(CharClip** clips, int count, int keep);

 protected:
  void SetDirty() { mDirty = true; }
  // The pointer alone: the samples stay as they are.
  void SetRelativePtr(CharClip* clip) { mRelative = clip; }

 private:
  NodeVector* FindNodesMutable(CharClip* target);
  // The block resized to bytes; answers where the record at offset now lies.
  NodeVector* ResizeNodes(int bytes, int offset);
  // A record for the target appended from sorted nodes (the reference taken).
  void AppendNodes(CharClip* target, const std::vector<CharGraphNode>& nodes);
  void MergeNodes(CharClip* target, std::vector<CharGraphNode> nodes);
  void LoadNodes(BinStream& s, int rev);
  std::vector<Cvn::Object*> Groups();

  DataNode OnGroups(DataArray* msg);
  DataNode OnHasGroup(DataArray* msg);

  char* mNodes;
  int mNodeBytes;
  float mStartBeat;
  float mEndBeat;
  float mBeatsPerSec;
  int mFlags;
  int mPlayFlags;
  float mBlendWidth;
  float mRange;
  ObjPtr<CharClip> mRelative;
  std::vector<FrameEvent> mFrameEvents;
  bool mDirty;
  int mTypeVersion;
  bool mDoNotCompress;
};

bool PropSync(CharClip::FrameEvent& e, DataNode& val, DataArray* path, int i, PropOp op);
