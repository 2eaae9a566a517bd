// CharPollable: a character's per-frame part (servo, blenders, drivers, IK, eyes, hair ...),
// which says what its poll reads and writes, and CharPollableSorter, which orders a character's
// poll list by it so that whatever writes an object is polled before whatever reads it.
#pragma once

#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "render/Poll.h"
#include "render/RoleList.h"

class CharPollable : public RndPollable {
 public:
  ~CharPollable() override {}
  // Appends what Poll reads to changedBy (it must be polled after whatever changes them) and
  // what it writes to change. Null entries and objects that are no pollables (bones, meshes)
  // are allowed.
  virtual void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) = 0;
};

// One sort of one poll list; nothing survives it. The entries that are no CharPollables go to
// the end in their order; the CharPollables are placed in name order, each immediately before the
// first already placed one that it changes (directly, through other objects or through transform
// parents), else at the end. Cycles are not reported: they give some order of their members.
class CharPollableSorter {
 public:
  struct Dep {
    Cvn::Object* obj = nullptr;
    // The nodes whose objects change this one's: it comes after them.
    std::vector<Dep*> changedBy;
    CharPollable* pollable = nullptr;
    // The last query that visited the node; 0 matches none.
    uint32_t searchID = 0;
  };

  void Sort(RoleList<RndPollable>& polls);

 private:
  // The node of o, made (and queued for discovery) the first time o is met.
  Dep* GetDep(Cvn::Object* o);
  void FindDeps(Dep* d);
  // Whether a chain of changed-by links leads from e to x: e must come after x.
  bool ChangedBy(Dep* x, Dep* e);

  std::unordered_map<Cvn::Object*, Dep> mDeps;
  std::deque<Dep*> mToDo;
  std::vector<Dep*> mStack;
  uint32_t mSearchID = 0;
};
