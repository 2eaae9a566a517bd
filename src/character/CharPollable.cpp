// CharPollableSorter: discovering the dependencies breadth first, the reachability queries and
// the insertion that builds the order.
#include "character/CharPollable.h"

#include <algorithm>
#include <cstring>

#include "render/Trans.h"

// Orders a poll list by building a graph of objects and inserting each pollable according to it.
// Sort makes a node per CharPollable, then empties the mToDo queue through FindDeps, which adds
// links and, through GetDep, queues objects met for the first time. Only when the queue is empty
// is the graph complete enough for ChangedBy to answer, so the insertion comes last.
CharPollableSorter::Dep* CharPollableSorter::GetDep(Cvn::Object* o) {
  // Node addresses can be kept in links and queues because an unordered_map does not move its
  // elements when it grows. A null obj marks a node just made.
  Dep& d = mDeps[o];
  if (!d.obj) {
    d.obj = o;
    mToDo.push_back(&d);
  }
  return &d;
}

void CharPollableSorter::FindDeps(Dep* d) {
  if (CharPollable* p = dynamic_cast<CharPollable*>(d->obj)) {
    std::list<Cvn::Object*> changedBy, change;
    p->PollDeps(changedBy, change);
    for (Cvn::Object* o : changedBy) {
      if (o) d->changedBy.push_back(GetDep(o));
    }
    for (Cvn::Object* o : change) {
      // A write is stored on the written object, which joins writer and reader through it: if P
      // writes a bone and Q reads it, Q links to the bone and the bone to P, so P is found from Q.
      if (o) GetDep(o)->changedBy.push_back(d);
    }
  }
  if (RndTransformable* t = dynamic_cast<RndTransformable*>(d->obj)) {
    // A child's world pose follows its parent, so whatever writes the parent counts as changing
    // the child too.
    if (RndTransformable* parent = t->TransParent()) d->changedBy.push_back(GetDep(parent));
  }
}

// Depth first over an explicit stack: a long chain of transform parents stays off the call stack.
bool CharPollableSorter::ChangedBy(Dep* x, Dep* e) {
  if (x == e) return false;
  // A fresh number makes all earlier visit marks stale without clearing them. Zero is skipped on
  // wrap-around because unvisited nodes carry it.
  if (++mSearchID == 0) ++mSearchID;
  mStack.clear();
  mStack.push_back(e);
  while (!mStack.empty()) {
    Dep* d = mStack.back();
    mStack.pop_back();
    if (d == x) return true;
    if (d->searchID == mSearchID) continue;
    d->searchID = mSearchID;
    for (auto it = d->changedBy.rbegin(); it != d->changedBy.rend(); ++it) mStack.push_back(*it);
  }
  return false;
}

void CharPollableSorter::Sort(RoleList<RndPollable>& polls) {
  const int n = polls.size();
  std::vector<RndPollable*> others;
  std::vector<Dep*> nodes;
  // Walking backwards collects the other pollables in reverse; the reverse loop at the end
  // restores their order.
  for (int i = n - 1; i >= 0; i--) {
    RndPollable* p = polls[i];
    CharPollable* cp = dynamic_cast<CharPollable*>(p);
    if (!cp) {
      others.push_back(p);
      continue;
    }
    Dep* d = GetDep(polls.begin()[i].obj);
    d->pollable = cp;
    nodes.push_back(d);
  }
  if (nodes.empty()) return;
  std::stable_sort(nodes.begin(), nodes.end(), [](const Dep* a, const Dep* b) {
    const char* na = a->obj->Name();
    const char* nb = b->obj->Name();
    return std::strcmp(na ? na : "", nb ? nb : "") < 0;
  });

  // Every node of the vector is queued (by GetDep) before any is walked, in sorted order.
  mToDo.clear();
  for (Dep* d : nodes) mToDo.push_back(d);
  while (!mToDo.empty()) {
    Dep* d = mToDo.front();
    mToDo.pop_front();
    FindDeps(d);
  }

  std::list<Dep*> order;
  // If a reads what b writes, a is placed first by name, then b finds that it changes a and goes
  // in front, giving b, a.
  for (Dep* x : nodes) {
    auto at = order.begin();
    while (at != order.end() && !ChangedBy(x, *at)) ++at;
    order.insert(at, x);
  }

  std::vector<RndPollable*> sorted;
  sorted.reserve(size_t(n));
  for (Dep* d : order) sorted.push_back(d->pollable);
  for (auto it = others.rbegin(); it != others.rend(); ++it) sorted.push_back(*it);
  polls.Assign(sorted);
}
