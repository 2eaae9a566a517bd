// ReadAll: the whole content of an engine file, for tests that compare what was read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/File.h"

// What f holds, read in one call; a short read fails the test.
inline std::string ReadAll(File* f) {
  std::string s(size_t(f->Size()), 0);
  EXPECT_EQ(f->Read(s.data(), f->Size()), f->Size());
  return s;
}

// The named file's content: "<missing>" when it does not open, "<failed>" when its read fails or
// falls short.
inline std::string ReadAll(const char* name, int flags = kFileRead) {
  File* f = NewFile(name, flags);
  if (!f) return "<missing>";
  std::string s(size_t(f->Size()), 0);
  int got = f->Read(s.data(), f->Size());
  bool failed = f->Fail();
  delete f;
  return failed || got != int(s.size()) ? "<failed>" : s;
}
