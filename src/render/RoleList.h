// RoleList: the plain lists of one role's objects that directories and groups draw, animate and
// poll from: each entry keeps the role and, taken while the object was whole, the object itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

#include "script/Object.h"

// An object that is being deleted is no longer its roles (their parts are torn down before its
// Cvn::Object part tells its directory and groups), so it is found by the object kept beside each
// role, never by converting the role pointer. The lists hold no references: their owners take
// the dying objects out themselves.
template <class T>
class RoleList {
 public:
  struct Entry {
    T* role;
    Cvn::Object* obj;
  };

  int size() const { return int(mEntries.size()); }
  bool empty() const { return mEntries.empty(); }
  T* operator[](int i) const { return mEntries[size_t(i)].role; }
  typename std::vector<Entry>::const_iterator begin() const { return mEntries.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return mEntries.end(); }
  void clear() { mEntries.clear(); }
  void push_back(T* t) { mEntries.push_back({t, t}); }
  void insert(int i, T* t) { mEntries.insert(mEntries.begin() + i, Entry{t, t}); }
  void erase(int i) { mEntries.erase(mEntries.begin() + i); }
  void set(int i, T* t) { mEntries[size_t(i)] = Entry{t, t}; }

  // The position of the first entry of obj, or -1.
  int Find(const Cvn::Object* obj) const {
    for (size_t i = 0; i < mEntries.size(); i++) {
      if (mEntries[i].obj == obj) return int(i);
    }
    return -1;
  }
  // Removes the first entry of obj; true when there was one.
  bool RemoveFirst(const Cvn::Object* obj) {
    int i = Find(obj);
    if (i < 0) return false;
    erase(i);
    return true;
  }
  // Removes, for each role in children, the first entry of it still in the list: one pass with
  // a count per role, so long lists with many children stay linear.
  template <class C>
  void RemoveFirstOfEach(const std::list<C*>& children) {
    if (children.empty()) return;
    std::unordered_map<const T*, int> counts;
    for (C* c : children) counts[c]++;
    std::erase_if(mEntries, [&counts](const Entry& e) {
      auto it = counts.find(e.role);
      if (it == counts.end() || it->second == 0) return false;
      it->second--;
      return true;
    });
  }
  // Appends the roles, in order.
  void AppendTo(std::list<T*>& out) const {
    for (const Entry& e : mEntries) out.push_back(e.role);
  }
  // Reorders the entries to match roles, a permutation of them.
  void Assign(const std::vector<T*>& roles) {
    mEntries.clear();
    for (T* t : roles) push_back(t);
  }
  std::vector<T*> Roles() const {
    std::vector<T*> out;
    out.reserve(mEntries.size());
    for (const Entry& e : mEntries) out.push_back(e.role);
    return out;
  }

 private:
  std::vector<Entry> mEntries;
};

// dynamic_cast<T*>(o), remembered per virtual table: every object whose Cvn::Object part has the
// same table (one class, in one phase of its life) keeps its T part at the same distance from
// it. A directory asks this of each of thousands of objects each time it rebuilds its lists,
// where a cross-cast through the virtual bases costs tens of nanoseconds. Main thread only.
template <class T>
T* RoleCast(Cvn::Object* o) {
  if (!o) return nullptr;
  static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
  static std::unordered_map<const void*, std::ptrdiff_t> sKnown;
  const void* table;
  std::memcpy(&table, static_cast<const void*>(o), sizeof(table));
  auto it = sKnown.find(table);
  if (it == sKnown.end()) {
    T* t = dynamic_cast<T*>(o);
    std::ptrdiff_t at = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(o) : kNone;
    it = sKnown.emplace(table, at).first;
  }
  return it->second == kNone ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(o) + it->second);
}
