// CharPollGroup: its members polled in order, their dependencies, the refusal of members that
// would hold the group, its stored form and properties.
#include "character/CharPollGroup.h"

#include <algorithm>
#include <vector>

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Forwards the poll calls to a list of members in list order and reports their dependencies as its
// own. Since members may be groups themselves, the nesting must stay free of cycles or Poll would
// recurse without end. AddPoll, Load, Copy and the property write therefore go through
// RefuseSelfHolding, which searches the nested groups with HoldsThis.
const uint32_t kCharPollGroupRev = 1;
}  // namespace

CharPollGroup::CharPollGroup() : mPolls(this) {}

// The next member is taken before the current one is called, in case it leaves meanwhile.
template <class F>
void CharPollGroup::EachMember(F f) {
  for (auto it = mPolls.begin(); it != mPolls.end();) {
    CharPollable* p = *it;
    ++it;
    if (p) f(p);
  }
}

void CharPollGroup::Poll() {
  EachMember([](CharPollable* p) { p->Poll(); });
}

void CharPollGroup::Enter() {
  // Members enter before the group's own base part does; Exit keeps the same order.
  EachMember([](CharPollable* p) { p->Enter(); });
  RndPollable::Enter();
}

void CharPollGroup::Exit() {
  EachMember([](CharPollable* p) { p->Exit(); });
  RndPollable::Exit();
}

void CharPollGroup::ListPollChildren(std::list<RndPollable*>& children) const {
  for (CharPollable* p : mPolls) {
    if (p) children.push_back(p);
  }
}

void CharPollGroup::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  for (CharPollable* p : mPolls) {
    if (p) p->PollDeps(changedBy, change);
  }
}

// Searches downwards from p with a list of groups still to open. If A holds B and B holds C,
// adding A to C opens A, then B, then meets C, which is this group, so A is refused. A null p, or
// one that is no group, gives false at once.
bool CharPollGroup::HoldsThis(CharPollable* p) const {
  std::vector<const CharPollGroup*> todo;
  std::vector<const CharPollGroup*> seen;
  if (const CharPollGroup* g = dynamic_cast<const CharPollGroup*>(p)) todo.push_back(g);
  while (!todo.empty()) {
    const CharPollGroup* g = todo.back();
    todo.pop_back();
    if (g == this) return true;
    // A group reachable by several ways is opened once, which also ends the search if the groups
    // below p form a cycle that does not include this one.
    if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
    seen.push_back(g);
    for (CharPollable* m : g->mPolls) {
      if (const CharPollGroup* inner = dynamic_cast<const CharPollGroup*>(m)) todo.push_back(inner);
    }
  }
  return false;
}

bool CharPollGroup::RefuseSelfHolding(CharPollable* p) const {
  if (!p || !HoldsThis(p)) return false;
  TheDebug.Notify(kNoticeChar, "%s: %s would hold the poll group itself; it is left out",
                  Cvn::PathName(this), Cvn::PathName(p));
  return true;
}

bool CharPollGroup::AddPoll(CharPollable* p) {
  // This is the only test made here; nothing looks for a member that is already listed.
  if (RefuseSelfHolding(p)) return false;
  mPolls.push_back(p);
  return true;
}

void CharPollGroup::Save(BinStream& s) {
  s << kCharPollGroupRev;
  Cvn::Object::Save(s);
  s << mPolls;
}

void CharPollGroup::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  // Read into a temporary list first, so that each member passes the check in AddPoll instead of
  // landing in mPolls unchecked.
  ObjPtrList<CharPollable> loaded(this);
  loaded.Load(s, true);
  mPolls.clear();
  for (CharPollable* p : loaded) AddPoll(p);
}

void CharPollGroup::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharPollGroup* g = dynamic_cast<const CharPollGroup*>(from);
  // Copying from itself has to stop here, because the clear below would empty the list about to be
  // read.
  if (!g || g == this) return;
  mPolls.clear();
  for (CharPollable* p : g->mPolls) AddPoll(p);
}

BEGIN_HANDLERS(CharPollGroup)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// The member list, with the refusal on every write (handled: nothing else may take it).
bool CharPollGroup::SyncPolls(DataNode& val, DataArray* path, int i, PropOp op) {
  // Applies when the path ends at a list element, where val holds the new member. Returning true
  // reports the write as handled, so a refused member leaves the list unchanged. Other operations
  // and deeper paths go straight to the list.
  if ((op == kPropSet || op == kPropInsert) && i + 1 == path->Size()) {
    if (RefuseSelfHolding(dynamic_cast<CharPollable*>(val.GetObj()))) return true;
  }
  return PropSync(mPolls, val, path, i, op);
}

BEGIN_PROPSYNCS(CharPollGroup)
  {
    // The index moves past the name "polls", so SyncPolls sees the rest of the path.
    OBJ_NAME_MATCHES(polls) return SyncPolls(_val, _prop, _i + 1, _op);
  }
END_PROPSYNCS
