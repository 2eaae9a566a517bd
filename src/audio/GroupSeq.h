// GroupSeq: sequences that play other sequences (their children) by a rule: some chosen at
// random, one after another, or all at once; and their instances, which pass volume, pan and
// transpose on to their children's instances with their own offsets added.
#pragma once

#include "audio/Sequence.h"

// A group never holds itself, directly or through other groups: a child that would close such a
// cycle is refused with a notice (the scene file that holds one is refused).
class GroupSeq : public Sequence {
  OBJ_ABSTRACT_CLASS(GroupSeq)

 public:
  GroupSeq() : mChildren(this, kObjListDropDeleted) {}
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  const ObjPtrList<Sequence>& Children() const { return mChildren; }
  // Appends a child; false (with a notice) when it would make the group contain itself.
  bool AddChild(Sequence* child);
  // Whether from is target or reaches it through the children of groups, within the nesting a
  // sound can have.
  static bool Reaches(Sequence* from, Sequence* target);

 protected:
  // The group block of a subclass's record; false when its revision refuses the file.
  bool LoadGroup(BinStream& s);
  // The record of a subclass that adds no fields: its revision, then the group block.
  void SaveWithRev(BinStream& s, int rev);
  void LoadWithRev(BinStream& s, int highest);
  // Drops every child that makes the group contain itself; with a stream the scene file being
  // read is refused.
  void DropCycles(BinStream* s);

  ObjPtrList<Sequence> mChildren;
};

class RandomGroupSeq : public GroupSeq {
  OBJ_CLASS(RandomGroupSeq)

 public:
  RandomGroupSeq() : mLastChosen(-1), mNumSimul(1), mAllowRepeats(true) {}
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  SeqInst* MakeInstImpl() override;

  int GetNumSimul() const { return mNumSimul; }
  bool AllowRepeats() const { return mAllowRepeats; }
  // The child chosen last by any instance; -1 before the first.
  int mLastChosen;

 private:
  int mNumSimul;
  bool mAllowRepeats;
};

class SerialGroupSeq : public GroupSeq {
  OBJ_CLASS(SerialGroupSeq)

 public:
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  SeqInst* MakeInstImpl() override;
};

class ParallelGroupSeq : public GroupSeq {
  OBJ_CLASS(ParallelGroupSeq)

 public:
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  SeqInst* MakeInstImpl() override;
};

// A serial group that also reads the older files in which it held one child.
class SfxSeq : public SerialGroupSeq {
  OBJ_CLASS(SfxSeq)

 public:
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
};

// One child instance per child, made (not started) with the group instance; an entry is empty
// when the child made none or its instance has gone. Deleting the group instance deletes the
// child instances it still holds.
class GroupSeqInst : public SeqInst {
 public:
  explicit GroupSeqInst(GroupSeq* owner);
  ~GroupSeqInst() override;

  void UpdateVolume() override;
  void SetPan(float pan) override;
  void SetTranspose(float transpose) override;

  const ObjPtrList<SeqInst>& ChildInsts() const { return mSeqs; }

 protected:
  typedef ObjPtrList<SeqInst>::iterator Itr;
  // Moves it past entries that are empty or no longer running.
  static void SkipFinished(Itr& it, const Itr& end);

  ObjPtrList<SeqInst> mSeqs;
};

// Plays the children in order; a finished child is followed by the next in the same poll.
class SerialGroupSeqInst : public GroupSeqInst {
 public:
  explicit SerialGroupSeqInst(GroupSeq* owner) : GroupSeqInst(owner), mIt(mSeqs.end()) {}
  void Stop() override;
  bool IsRunning() override { return mIt != mSeqs.end(); }
  void Poll() override;
  void StartImpl() override;

 private:
  Itr mIt;
};

// Plays every child at once; running until the last has finished.
class ParallelGroupSeqInst : public GroupSeqInst {
 public:
  explicit ParallelGroupSeqInst(GroupSeq* owner) : GroupSeqInst(owner), mIt(mSeqs.end()) {}
  void Stop() override;
  bool IsRunning() override { return mIt != mSeqs.end(); }
  void Poll() override { SkipFinished(mIt, mSeqs.end()); }
  void StartImpl() override;

 private:
  Itr mIt;
};

// Plays num_simul children at once (all when there are fewer): one at random, never the last
// one chosen when repeats are not allowed, or several by selection sampling in child order.
class RandomGroupSeqInst : public GroupSeqInst {
 public:
  explicit RandomGroupSeqInst(RandomGroupSeq* owner);
  void Stop() override;
  bool IsRunning() override { return mIt != mChosen.end(); }
  void Poll() override { SkipFinished(mIt, mChosen.end()); }
  void StartImpl() override;

 private:
  // Deletes the child instance at it, when there is one.
  static void Drop(Itr it);

  ObjPtrList<SeqInst> mChosen;
  Itr mIt;
  int mNumSimul;
};
