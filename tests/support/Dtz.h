// Dtz: downloaded script data in the .dtz form, made in a test: an array's binary form with its
// presence byte (little-endian) as one raw deflate stream, then its inflated size in 4 bytes,
// little-endian.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataRead.h"
#include "util/Compress.h"
#include "util/MemStream.h"

inline std::string Dtz(const DataArray* a) {
  MemStream s(true);
  s << a;
  std::vector<char> out(size_t(CompressBound(s.BufferSize())));
  int n = int(out.size());
  EXPECT_TRUE(CompressMem(s.Buffer(), s.BufferSize(), out.data(), n));
  std::string dtz(out.data(), size_t(n));
  uint32_t size = uint32_t(s.BufferSize());
  for (int i = 0; i < 4; i++) dtz += char((size >> (8 * i)) & 0xFF);
  return dtz;
}

// Script text compiled first, so that its directives stay in the data as nodes.
inline std::string Dtz(const char* text, DataReadMode mode = kDataReadScript) {
  DataArray* a = DataReadString(text, mode);
  std::string d = Dtz(a);
  if (a) a->Release();
  return d;
}
