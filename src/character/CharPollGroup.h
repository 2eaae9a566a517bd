// CharPollGroup: several character parts polled as one entry of the character's poll list, in
// the group's own order; it sorts among the others by its name and its members' dependencies.
#pragma once

#include "character/CharPollable.h"
#include "script/ObjPtr.h"

// A member that would hold the group (the group itself, or a group that holds it) is refused
// with a notice, however it comes: polling it would never end.
class CharPollGroup : public CharPollable {
  OBJ_CLASS(CharPollGroup)

  CharPollGroup();

  // Each member, in list order.
  void Poll() override;
  void Enter() override;
  void Exit() override;
  void ListPollChildren(std::list<RndPollable*>& children) const override;
  // The union of the members' dependencies.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  // Revision 1: the object part, then the members by name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The members, for every copy type.
  void Copy(const Cvn::Object* from, CopyType type) override;

  const ObjPtrList<CharPollable>& Polls() const { return mPolls; }
  // False, with a notice, for a member that would hold the group.
  bool AddPoll(CharPollable* p);

 private:
  template <class F>
  void EachMember(F f);
  // Whether p is this group or a group that holds it, at any depth.
  bool HoldsThis(CharPollable* p) const;
  bool RefuseSelfHolding(CharPollable* p) const;
  bool SyncPolls(DataNode& val, DataArray* path, int i, PropOp op);

  ObjPtrList<CharPollable> mPolls;
};
