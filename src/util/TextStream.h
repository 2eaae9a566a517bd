// TextStream: the engine's abstract text sink (debug output, logs, String).
#pragma once

#include <cstdint>

class Symbol;

class TextStream {
 public:
  TextStream() { mFloatDigits = 2; }
  virtual ~TextStream() {}
  virtual void Print(const char* text) = 0;

  TextStream& operator<<(char c);
  TextStream& operator<<(int32_t i);
  TextStream& operator<<(int64_t i);
  TextStream& operator<<(uint32_t u);
  TextStream& operator<<(uint64_t u);
  TextStream& operator<<(float f);
  TextStream& operator<<(const char* text);
  TextStream& operator<<(Symbol sym);  // defined with Symbol
  TextStream& operator<<(bool b);
  void Space(int n);

  // Decimals printed for floats; every new stream sets it back to 2.
  static int mFloatDigits;
};
