// ObjPtr, ObjOwnerPtr and ObjPtrList: the long-lived references to objects, which follow their
// targets when they are replaced and let go when they are deleted.
#pragma once

#include <cstddef>
#include <iterator>

#include "script/Object.h"
#include "util/BinStream.h"
#include "util/MemMgr.h"

// What the two pointers share. With OwnerHolds the owner object registers with the target;
// otherwise the pointer itself does.
template <class T, bool OwnerHolds>
class ObjRefPtr : public ObjRef {
 public:
  using Target = T;

  operator T*() const { return mPtr; }
  T* operator->() const { return mPtr; }
  T* Ptr() const { return mPtr; }
  Cvn::Object* Owner() const { return mOwner; }
  Cvn::Object* RefOwner() override { return mOwner; }

 protected:
  ObjRefPtr(Cvn::Object* owner, T* ptr) : mOwner(owner), mPtr(ptr), mObj(ptr) { Hold(mObj); }
  ObjRefPtr(const ObjRefPtr& p) : ObjRefPtr(p.mOwner, p.mPtr) {}
  ObjRefPtr& operator=(const ObjRefPtr&) = delete;
  ~ObjRefPtr() override { Drop(mObj); }

  // Points at p: the old target is released, the new one registered.
  void Set(T* p) {
    if (p == mPtr) return;
    Cvn::Object* old = mObj;
    mPtr = p;
    mObj = p;
    Drop(old);
    Hold(mObj);
  }
  // The target as an object, taken while it was whole: a target being deleted is no longer a
  // T, and reaching a virtual base through it would read a vtable already torn down.
  Cvn::Object* TargetObj() const { return mObj; }

 private:
  ObjRef* Holder() {
    if constexpr (OwnerHolds) {
      return mOwner;
    } else {
      return this;
    }
  }
  void Hold(Cvn::Object* p) {
    if (p && Holder()) p->AddRef(Holder());
  }
  void Drop(Cvn::Object* p) {
    if (p && Holder()) p->Release(Holder());
  }

  Cvn::Object* mOwner;
  T* mPtr;
  Cvn::Object* mObj;
};

// A pointer registered with its target: a replacement re-points it (null when the new object is
// not a T), a deletion makes it null. The owner is the object holding the pointer (may be null);
// a pointer owned by its own target is never registered.
template <class T, class D = ObjectDir>
class ObjPtr : public ObjRefPtr<T, false> {
 public:
  explicit ObjPtr(Cvn::Object* owner = nullptr, T* ptr = nullptr)
      : ObjRefPtr<T, false>(owner, ptr) {}
  ObjPtr(const ObjPtr& p) = default;
  ObjPtr& operator=(const ObjPtr& p) { return *this = p.Ptr(); }
  ObjPtr& operator=(T* p) {
    this->Set(p);
    return *this;
  }

  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    if (this->Ptr() && from == this->TargetObj()) {
      this->Set(dynamic_cast<T*>(to));
    }
  }
  // What a directory's hooks compare a leaving object with: it may no longer be whole.
  using ObjRefPtr<T, false>::TargetObj;
};

// A pointer whose target registers the owner itself: a replacement or deletion calls the
// owner's Replace(from, to) and leaves this pointer alone. The owner must re-point or clear it
// there (it must not outlive its target pointing at it). The owner is required.
template <class T, class D = ObjectDir>
class ObjOwnerPtr : public ObjRefPtr<T, true> {
 public:
  explicit ObjOwnerPtr(Cvn::Object* owner, T* ptr = nullptr) : ObjRefPtr<T, true>(owner, ptr) {}
  ObjOwnerPtr(const ObjOwnerPtr& p) = default;
  ObjOwnerPtr& operator=(const ObjOwnerPtr& p) { return *this = p.Ptr(); }
  ObjOwnerPtr& operator=(T* p) {
    this->Set(p);
    return *this;
  }

  void Replace(Cvn::Object* from, Cvn::Object* to) override {}
  // What the owner's Replace compares from with: the target is no longer whole by then.
  using ObjRefPtr<T, true>::TargetObj;
};

// What an ObjPtrList does with an entry whose target is replaced or deleted.
enum ObjListMode {
  kObjListDropDeleted = 0,  // replaced: the new object (null when not a T); deleted: removed
  kObjListKeepNull = 1,     // replaced: the new object; deleted: the entry stays, null
  kObjListToOwner = 2,      // the owner's Replace(from, to) decides; the list changes nothing
};

// A list of references, registered once per entry (an object listed twice is registered twice).
// Nodes come from the small-block pools; the first node's prev is the last node, so appending
// and removing the last entry need no walk.
template <class T, class D = ObjectDir>
class ObjPtrList : public ObjRef {
  // base is obj as an object, taken on entry (see ObjRefPtr::TargetObj).
  struct Node {
    T* obj;
    Cvn::Object* base;
    Node* next;
    Node* prev;
  };

 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    iterator() : mNode(nullptr) {}
    // Read only: an entry changes through Set, which keeps its registration.
    T* operator*() const { return mNode->obj; }
    iterator& operator++() {
      mNode = mNode->next;
      return *this;
    }
    iterator operator++(int) {
      iterator it = *this;
      mNode = mNode->next;
      return it;
    }
    bool operator==(const iterator& it) const { return mNode == it.mNode; }
    bool operator!=(const iterator& it) const { return mNode != it.mNode; }

   private:
    friend class ObjPtrList;
    explicit iterator(Node* n) : mNode(n) {}
    Node* mNode;
  };

  explicit ObjPtrList(Cvn::Object* owner, ObjListMode mode = kObjListDropDeleted)
      : mSize(0), mNodes(nullptr), mOwner(owner), mListMode(mode) {}
  ObjPtrList(const ObjPtrList& l) : ObjPtrList(l.mOwner, l.mListMode) { *this = l; }
  ~ObjPtrList() override { clear(); }

  // Takes the other list's targets; this list's owner and mode stay.
  ObjPtrList& operator=(const ObjPtrList& l) {
    if (this == &l) return *this;
    while (mSize > l.mSize) pop_back();
    Node* src = l.mNodes;
    for (Node* n = mNodes; n; n = n->next, src = src->next) Set(n, src->obj);
    for (; src; src = src->next) push_back(src->obj);
    return *this;
  }

  int size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  iterator begin() const { return iterator(mNodes); }
  iterator end() const { return iterator(nullptr); }
  T* front() const { return mNodes->obj; }
  T* back() const { return mNodes->prev->obj; }
  ObjListMode Mode() const { return mListMode; }
  Cvn::Object* Owner() const { return mOwner; }

  void push_back(T* obj) { insert(end(), obj); }
  void pop_back() {
    if (mNodes) erase(iterator(mNodes->prev));
  }
  void clear() {
    while (mNodes) pop_back();
  }

  // Inserts obj before it (at the end for end()); returns the new entry.
  iterator insert(iterator it, T* obj) {
    Node* n = static_cast<Node*>(MemOrPoolAlloc(int(sizeof(Node))));
    n->obj = obj;
    n->base = obj;
    Node* before = it.mNode;
    if (!mNodes) {
      n->next = nullptr;
      n->prev = n;
      mNodes = n;
    } else if (!before) {
      Node* last = mNodes->prev;
      last->next = n;
      n->prev = last;
      n->next = nullptr;
      mNodes->prev = n;
    } else {
      n->next = before;
      n->prev = before->prev;
      if (before == mNodes) {
        mNodes = n;
      } else {
        before->prev->next = n;
      }
      before->prev = n;
    }
    mSize++;
    if (obj) n->base->AddRef(this);
    return iterator(n);
  }

  // Removes the entry; returns the one after it.
  iterator erase(iterator it) {
    Node* n = it.mNode;
    Node* next = n->next;
    if (n == mNodes) {
      mNodes = next;
      if (next) next->prev = n->prev;
    } else {
      n->prev->next = next;
      if (next) {
        next->prev = n->prev;
      } else {
        mNodes->prev = n->prev;
      }
    }
    mSize--;
    Cvn::Object* obj = n->obj ? n->base : nullptr;
    MemOrPoolFree(int(sizeof(Node)), n);
    if (obj) obj->Release(this);
    return iterator(next);
  }

  // The first entry holding obj, or end().
  iterator find(const Cvn::Object* obj) const {
    for (Node* n = mNodes; n; n = n->next) {
      if (n->obj && n->base == obj) return iterator(n);
    }
    return end();
  }

  // Points the entry at obj, releasing the old target and registering the new one.
  void Set(iterator it, T* obj) { Set(it.mNode, obj); }
  bool Load(BinStream& s, bool report);

  Cvn::Object* RefOwner() override { return mOwner; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    if (mListMode == kObjListToOwner) {
      if (mOwner) mOwner->Replace(from, to);
      return;
    }
    for (Node* n = mNodes; n;) {
      Node* next = n->next;
      if (n->obj && n->base == from) {
        if (!to && mListMode == kObjListDropDeleted) {
          erase(iterator(n));
        } else {
          Set(n, dynamic_cast<T*>(to));
        }
      }
      n = next;
    }
  }

 private:
  void Set(Node* n, T* obj) {
    if (n->obj == obj) return;
    Cvn::Object* old = n->obj ? n->base : nullptr;
    n->obj = obj;
    n->base = obj;
    if (old) old->Release(this);
    if (obj) n->base->AddRef(this);
  }

  int mSize;
  Node* mNodes;
  Cvn::Object* mOwner;
  ObjListMode mListMode;
};

// ---- Stream forms -----------------------------------------------------------------------------
//
// A reference is stored as its target's name (empty for none); a list as a 32-bit count, then
// the names. Reading looks each name up in the owner's directory only: without an owner
// directory the reference reads as null.

// Reads a stored name (at most 127 bytes kept) into name and returns the owner directory's
// object of that name; null for an empty name, without an owner directory, or when absent.
Cvn::Object* ReadObjRefName(BinStream& s, Cvn::Object* owner, char (&name)[128]);
// The notice for a stored name that names no T in the owner's directory.
void ReportObjRefMiss(Cvn::Object* owner, const char* name);

template <class T, bool OwnerHolds>
BinStream& operator<<(BinStream& s, const ObjRefPtr<T, OwnerHolds>& p) {
  s << (p.Ptr() ? static_cast<Cvn::Object*>(p.Ptr())->Name() : "");
  return s;
}

// The T a stored name names in the owner's directory; a name that names none is reported.
template <class T>
T* ReadObjRef(BinStream& s, Cvn::Object* owner) {
  char name[128];
  T* t = dynamic_cast<T*>(ReadObjRefName(s, owner, name));
  if (!t && name[0]) ReportObjRefMiss(owner, name);
  return t;
}

template <class T, class D>
BinStream& operator>>(BinStream& s, ObjPtr<T, D>& p) {
  p = ReadObjRef<T>(s, p.Owner());
  return s;
}

template <class T, class D>
BinStream& operator>>(BinStream& s, ObjOwnerPtr<T, D>& p) {
  p = ReadObjRef<T>(s, p.Owner());
  return s;
}

template <class T, class D>
BinStream& operator<<(BinStream& s, const ObjPtrList<T, D>& l) {
  s << int32_t(l.size());
  for (T* t : l) s << (t ? static_cast<Cvn::Object*>(t)->Name() : "");
  return s;
}

// Replaces the entries with the stored ones; a name that is not found is skipped (reported
// with report). True when every non-empty name was found.
template <class T, class D>
bool ObjPtrList<T, D>::Load(BinStream& s, bool report) {
  clear();
  int32_t count = 0;
  s >> count;
  bool all = true;
  // No allocation depends on the count: names are read until it is used up or the stream fails.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    char name[128];
    T* t = dynamic_cast<T*>(ReadObjRefName(s, mOwner, name));
    if (t) {
      push_back(t);
    } else if (name[0] && mOwner && mOwner->Dir()) {
      all = false;
      if (report) ReportObjRefMiss(mOwner, name);
    }
  }
  return all && !s.Fail();
}

template <class T, class D>
BinStream& operator>>(BinStream& s, ObjPtrList<T, D>& l) {
  l.Load(s, true);
  return s;
}

