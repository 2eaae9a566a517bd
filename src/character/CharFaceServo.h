// CharFaceServo: the face's bone buffer. Drivers add weighted face clips (visemes, blinks,
// expressions) into it during a frame; its poll poses the face bones from the sum once and clears
// it for the next frame. On the way it measures how far the animated blink clips closed each eye,
// and adds the procedural blink the eyes ask for on top.
#pragma once

#include <string>

#include "character/CharBonesMeshes.h"
#include "character/CharPollable.h"
#include "script/ObjPtr.h"

class CharClip;
class CharClipSet;

class CharFaceServo : public CharPollable, public CharBonesMeshes {
  OBJ_CLASS(CharFaceServo)

  CharFaceServo();
  ~CharFaceServo() override;

  // Revision 3: the object part, the clip set and the four blink clips; the bones are rebuilt
  // from the clip set. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Enter() override;
  // Poses the bones from the sum and resets.
  void Poll() override;
  // Writes every bone transform of the buffer.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  void ReallocateInternal() override { CharBonesMeshes::ReallocateInternal(); }
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharBonesMeshes::Replace(from, to); }

  // The first add after a reset clears the blink measures; adds of the blink clips raise them.
  void ScaleAdd(CharClip* clip, float weight, float beat, float dbeat) override;
  using CharBones::ScaleAdd;
  using CharBones::StuffClipsBones;
  virtual void StuffClipsBones(CharClipSet*) {}

  // The clip set's bones, its "Base" clip, and the blink clips found again by name in it.
  void SetClips(CharClipSet* clips);
  CharClipSet* Clips() const { return mClips; }
  CharClip* BaseClip() const { return mBaseClip; }
  // The procedural blink on top of what the animated blinks already closed.
  void ApplyProceduralWeights();
  // The base clip clears the channels it covers for the next frame.
  void Reset();

  float BlinkWeightLeft() const { return mBlinkWeightLeft; }
  float BlinkWeightRight() const { return mBlinkWeightRight; }
  float ProceduralBlinkWeight() const { return mProceduralBlinkWeight; }
  void SetProceduralBlinkWeight(float w) { mProceduralBlinkWeight = w; }
  CharClip* BlinkClipLeft() const { return mBlinkClipLeft; }
  CharClip* BlinkClipRight() const { return mBlinkClipRight; }
  void SetBlinkClips(CharClip* left, CharClip* right, CharClip* left2 = nullptr, CharClip* right2 = nullptr);
  // A blink clip by name (slot 0 left, 1 right, 2 left 2, 3 right 2): found in the clip set, else
  // beside the servo; a name neither holds yet is kept and looked up again when the clip set
  // arrives (a proxy still loading, or a scene made before its clip set's file).
  void SetBlinkClipNamed(int slot, const char* name);
  const std::string& PendingBlinkName(int slot) const { return mPendingBlink[slot]; }

 private:
  ObjPtr<CharClip>& BlinkSlot(int slot);
  const ObjPtr<CharClip>& BlinkSlot(int slot) const { return const_cast<CharFaceServo*>(this)->BlinkSlot(slot); }
  // The clip's name, or the name still waiting for it.
  std::string BlinkName(int slot) const;
  void SetBlinkNode(int slot, const DataNode& val);

  ObjPtr<CharClipSet> mClips;
  ObjPtr<CharClip> mBaseClip;
  ObjPtr<CharClip> mBlinkClipLeft;
  ObjPtr<CharClip> mBlinkClipLeft2;
  ObjPtr<CharClip> mBlinkClipRight;
  ObjPtr<CharClip> mBlinkClipRight2;
  float mBlinkWeightLeft;
  float mBlinkWeightRight;
  bool mResetPending;
  float mProceduralBlinkWeight;
  std::string mPendingBlink[4];
};
