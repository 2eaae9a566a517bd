// Vec: the 2-D and 3-D vectors and their arithmetic (z up, y forward, x right).
#pragma once

#include <cmath>

// Plain float vectors that start at zero, with no state beyond their components. The free
// arithmetic operators build a new vector, while the compound forms change the left side in place.
// Functions with an out parameter finish their arithmetic before assigning, so out may be one of
// the inputs. The stream classes are only declared here, as references to them need no more.
class BinStream;
class TextStream;

struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float xx, float yy) : x(xx), y(yy) {}
  void Set(float xx, float yy) { x = xx, y = yy; }
  void Zero() { x = y = 0; }

  Vector2& operator+=(const Vector2& v) { x += v.x, y += v.y; return *this; }
  Vector2& operator-=(const Vector2& v) { x -= v.x, y -= v.y; return *this; }
  Vector2& operator*=(float f) { x *= f, y *= f; return *this; }
  // Exact comparison of each component: 0 equals −0, and a vector holding NaN is unequal even to
  // itself.
  bool operator==(const Vector2&) const = default;
};

inline Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator-(const Vector2& a) { return {-a.x, -a.y}; }
inline Vector2 operator*(const Vector2& a, float f) { return {a.x * f, a.y * f}; }
inline Vector2 operator*(float f, const Vector2& a) { return {a.x * f, a.y * f}; }
inline float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
inline float LengthSquared(const Vector2& v) { return Dot(v, v); }
inline float Length(const Vector2& v) { return std::sqrt(Dot(v, v)); }

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
  void Set(float xx, float yy, float zz) { x = xx, y = yy, z = zz; }
  void Zero() { x = y = z = 0; }

  // Components by axis number, 0 x, 1 y, 2 z.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  // Any index but 0 or 1 gives z.
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

  Vector3& operator+=(const Vector3& v) { x += v.x, y += v.y, z += v.z; return *this; }
  Vector3& operator-=(const Vector3& v) { x -= v.x, y -= v.y, z -= v.z; return *this; }
  // f is a copy, so v *= v.x scales y and z by the old x.
  Vector3& operator*=(float f) { x *= f, y *= f, z *= f; return *this; }
  bool operator==(const Vector3&) const = default;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(const Vector3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
inline Vector3 operator*(float f, const Vector3& a) { return {a.x * f, a.y * f, a.z * f}; }

inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: (1, 0, 0) × (0, 1, 0) is (0, 0, 1), and swapping the arguments flips the sign.
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline void Cross(const Vector3& a, const Vector3& b, Vector3& out) { out = Cross(a, b); }
inline float LengthSquared(const Vector3& v) { return Dot(v, v); }
inline float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
// Needs no square root, so it is the cheaper one for comparing distances.
inline float DistanceSquared(const Vector3& a, const Vector3& b) { return LengthSquared(a - b); }
inline float Distance(const Vector3& a, const Vector3& b) { return Length(a - b); }

// Scales to unit length; a zero vector stays zero.
inline void Normalize(const Vector3& v, Vector3& out) {
  // (3, 0, 4) has l2 25 and becomes (0.6, 0, 0.8). Components so small that their squares
  // underflow to 0, such as 1e-23, also count as a zero vector.
  float l2 = Dot(v, v);
  if (l2 == 0) {
    out.Zero();
    return;
  }
  out = v * (1 / std::sqrt(l2));
}

// a + t × (b − a), exactly a at t 0 and exactly b at t 1.
inline void Interp(float a, float b, float t, float& out) { out = t == 1 ? b : a + t * (b - a); }
inline void Interp(const Vector2& a, const Vector2& b, float t, Vector2& out) {
  // b is returned outright at t 1 because the sum can round: from 1e8 to 1 it would give 0. t is
  // not clamped and extrapolates outside 0 to 1.
  out = t == 1 ? b : a + t * (b - a);
}
inline void Interp(const Vector3& a, const Vector3& b, float t, Vector3& out) {
  if (t == 0) out = a;
  else if (t == 1) out = b;
  else out = a + t * (b - a);
}

// Text forms: "(x:1.00 y:2.00)" and "(x:1.00 y:2.00 z:3.00)", in the stream's float format.
TextStream& operator<<(TextStream& s, const Vector2& v);
TextStream& operator<<(TextStream& s, const Vector3& v);

// Stored forms: the components in order, as floats.
BinStream& operator<<(BinStream& s, const Vector2& v);
BinStream& operator>>(BinStream& s, Vector2& v);
BinStream& operator<<(BinStream& s, const Vector3& v);
BinStream& operator>>(BinStream& s, Vector3& v);
