// ExactCast: a dynamic_cast that first asks whether the object is exactly of the class asked for,
// for casts on every draw where the answer nearly always is (the console's own material, texture,
// camera and lights); any other object takes the full dynamic_cast, so the result is the same.
#pragma once

#include <typeinfo>

template <class To, class From>
To* ExactCast(From* p) {
  if (!p) return nullptr;
  if (&typeid(*p) == &typeid(To)) return static_cast<To*>(p);
  return dynamic_cast<To*>(p);
}
