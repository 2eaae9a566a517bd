// FormatString and MakeString: printf-style formatting into a per-thread ring of 8 buffers.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "util/Symbol.h"

class DataNode;
class String;

// Each conversion of the format takes one value. The kind of a conversion comes from the first
// letter after its '%' (f or g floating point, s text, any other letter integer) and chooses how
// a DataNode is read; native values are read as what they are. The formatter is the engine's own:
// no format reaches the C library, "%n" and "*" widths are refused, a value of another kind than
// its conversion prints safely (a number given to %s prints as a number, a text given to %d as
// text), and width and precision are clamped to the buffer. %p prints the whole pointer as "0x"
// and lower-case hex digits. Length letters (h, l, ll, z, j, t, L, q) are accepted and ignored.
class FormatString {
 public:
  static const int kBufSize = 2048;

  explicit FormatString(const char* fmt);

  FormatString& operator<<(const char* s);
  FormatString& operator<<(const String& s);
  FormatString& operator<<(Symbol s);
  FormatString& operator<<(const void* p);
  FormatString& operator<<(const DataNode& n);
  FormatString& operator<<(float f) { return *this << double(f); }
  FormatString& operator<<(double f);
  template <std::integral T>
  FormatString& operator<<(T i) {
    if constexpr (std::is_signed_v<T>) {
      return Signed(int64_t(i), sizeof(T) > 4);
    } else {
      return Unsigned(uint64_t(i), sizeof(T) > 4);
    }
  }
  template <class T>
    requires std::is_enum_v<T>
  FormatString& operator<<(T e) {
    return *this << std::underlying_type_t<T>(e);
  }

  // Puts text verbatim (no conversion in it is read) before what the format gives; called before
  // the first value, it opens the result.
  FormatString& Lead(const char* text);

  // Appends what is left of the format verbatim and returns the text.
  const char* Str();

  // The kind of the current conversion.
  enum Kind { kInt = 0, kText = 1, kFloat = 2, kNone = 3 };
  Kind CurrentKind() const { return mType; }

  struct Value;

 private:
  FormatString& Signed(int64_t i, bool wide);
  FormatString& Unsigned(uint64_t u, bool wide);
  FormatString& Write(const Value& v);
  void UpdateType();
  void PutLiteral(const char* from, const char* to);
  void Put(const char* s, int n);
  void Pad(char c, int n);

  char* mBuf;
  int mLen;
  char mFmt[kBufSize];
  const char* mFmtEnd;
  const char* mSegStart;
  const char* mConvStart;
  const char* mSegEnd;
  Kind mType;
};

// Formats args with fmt; the text stays valid until this thread has made 8 more.
template <class... Args>
const char* MakeString(const char* fmt, const Args&... args) {
  FormatString fs(fmt);
  (void)(fs << ... << args);
  return fs.Str();
}

// The ring's buffers are per-thread storage that lives with its thread: nothing to free; the
// calling thread's ring starts again from its first buffer.
void TerminateMakeString();
