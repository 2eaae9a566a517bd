// ObjectParts: an object's saved record as bytes, and bytes loaded back into an object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "script/Object.h"
#include "util/MemStream.h"

// Loads a scene-file part from the bytes; the load must read exactly them.
inline void LoadPart(Cvn::Object* o, const std::string& bytes) {
  // A word after the part: a load that reads too much or too little does not end on it.
  const uint32_t kEnd = 0xC0FFEE11;
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s << kEnd;
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, kEnd) << "the part was not read to its end";
}

// What the object's Save writes.
inline std::string SavedPart(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
