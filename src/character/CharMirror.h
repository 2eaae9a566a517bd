// CharMirror: poses bones of one servo from the mirrored values of bones of another (or the same)
// servo, channel by channel across the x axis, blended in by its weight. The type definition's
// "mappings" say which channel is read for which and how it is mirrored.
#pragma once

#include <vector>

#include "character/CharBones.h"
#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "script/ObjPtr.h"

class CharServoBone;

class CharMirror : public CharWeightable, public CharPollable {
  OBJ_CLASS(CharMirror)

  // The source channel is found by name in the mirror servo each frame, so a servo whose bone
  // list changes is never read through a stale place.
  struct MirrorOp {
    Symbol source;
    Symbol op;
  };

  CharMirror();

  // Revision 1: the object and weightable parts, the servo and the mirror servo.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }
  void SetType(Symbol type) override;
  void Poll() override;
  // Changes the servo; reads nothing another part writes.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void SetServo(CharServoBone* s);
  void SetMirrorServo(CharServoBone* s);
  // The channels and their operations from the type's "mappings"; none without both servos and
  // a type. A malformed entry is passed over with a notice.
  void SyncBones();

  const CharBonesAlloc& Bones() const { return mBones; }
  const std::vector<MirrorOp>& Ops() const { return mOps; }

 private:
  ObjPtr<CharServoBone> mServo;
  ObjPtr<CharServoBone> mMirrorServo;
  CharBonesAlloc mBones;
  std::vector<MirrorOp> mOps;
  bool mReportedMissing;
};
