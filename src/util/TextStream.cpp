// TextStream: number and text output shared by every text sink.
#include "util/TextStream.h"

#include <cinttypes>
#include <cstdio>

// Formats numbers into a local buffer and hands text to the virtual Print, the one function a sink
// has to supply. The float precision is static, so a setting acts on all streams until a new
// stream's constructor puts it back to 2.
int TextStream::mFloatDigits = 2;

TextStream& TextStream::operator<<(char c) {
  // Print takes terminated text, so the character gets a terminator; a zero character prints as
  // empty text.
  char buf[2] = {c, 0};
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(int32_t i) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "%" PRId32, i);
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(int64_t i) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "%" PRId64, i);
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(uint32_t u) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "%" PRIu32, u);
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(uint64_t u) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "%" PRIu64, u);
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(float f) {
  char buf[1024];
  // With 2 digits, 3.14159 prints as 3.14.
  snprintf(buf, sizeof(buf), "%.*f", mFloatDigits, f);
  Print(buf);
  return *this;
}

TextStream& TextStream::operator<<(const char* text) {
  Print(text ? text : "");
  return *this;
}

TextStream& TextStream::operator<<(bool b) {
  Print(b ? "true" : "false");
  return *this;
}

void TextStream::Space(int n) {
  for (int i = 0; i < n; i++) Print(" ");
}
