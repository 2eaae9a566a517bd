// ObjVector and ObjList: a vector and a list of records that hold object references on behalf
// of one owner; every new record is constructed with that owner.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

namespace Cvn {
class Object;
}

// C is the standard container of the records.
template <class C>
class ObjOwnedContainer : public C {
 public:
  using T = typename C::value_type;

  explicit ObjOwnedContainer(Cvn::Object* owner) : mOwner(owner) {}
  ObjOwnedContainer(const ObjOwnedContainer&) = default;
  // Takes the other's records; new ones are made with this container's owner.
  ObjOwnedContainer& operator=(const ObjOwnedContainer& other) {
    if (this == &other) return *this;
    resize(other.size());
    auto src = other.begin();
    for (T& t : *this) t = *src++;
    return *this;
  }

  Cvn::Object* Owner() const { return mOwner; }
  // A record as the container makes them: constructed with the owner.
  T MakeElem() const { return T(mOwner); }
  // Grows with records constructed with the owner, or shrinks from the end.
  void resize(size_t n) {
    while (this->size() > n) this->pop_back();
    while (this->size() < n) this->push_back(MakeElem());
  }

 private:
  Cvn::Object* mOwner;
};

template <class T>
using ObjVector = ObjOwnedContainer<std::vector<T>>;
template <class T>
using ObjList = ObjOwnedContainer<std::list<T>>;
