// FuzzEnv: the start-up every fuzz target shares, and the stream most of them read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/BufStream.h"

// The engine as the tests have it, with notices kept off the modal path. Cheap after the first call,
// so targets call it at the top of every input (libFuzzer and the seed runner alike).
void FuzzEnvInit();

// A finding: the input broke what the target checks.
inline void FuzzCheck(bool ok) {
  if (!ok) std::abort();
}

// The configuration tree read from script text, installed for the rest of the run.
void FuzzConfig(const char* text);

class ObjectDir;
class TempDir;
namespace Cvn {
class Object;
}

// The object's saved form.
std::string FuzzSaved(Cvn::Object* o);
// The saved form read back into the object, every byte of it, saves to the same bytes; aborts
// otherwise. Passed over once the input has given a notice (its loader refused something).
void FuzzCheckReadsBack(Cvn::Object* o);

// The scene file in bytes, read by the directory loader from memory as if it were file: in
// little-endian order with plan bit 0, as the platform's cached form with bit 1. Null when the
// loader refuses it.
ObjectDir* LoadSceneBytes(char* bytes, int n, uint8_t plan, const char* file);
// The input as the scene targets take it: the plan byte, then at most 1 MB of scene file, loaded
// as LoadSceneBytes does; null for an empty or larger input too. A load that leaves object
// revisions or loaders behind aborts.
ObjectDir* LoadSceneInput(const uint8_t* data, size_t size, const char* file);

// A disc of the target's own: a temporary folder, removed at the exit, that is the disc's root
// from the first call on.
const TempDir& FuzzDisc();

// The bytes scrambled as the game's data files are stored: the seed (in the file's byte order),
// then the scrambled bytes.
std::string FuzzScramble(const void* data, size_t size, bool littleEndian = false);

// Leaves only the script functions that compute: none that ends the program, loops, prints, or
// touches files or objects. For targets whose data runs commands (#autorun), so that every input
// stays bounded and the process lives on.
void FuzzKeepComputingFuncs();

// The input as most targets take it: the first byte is the plan, whose bit 0 picks little-endian,
// and the rest is the stream. The input must not be empty.
class FuzzStream : public BufStream {
 public:
  FuzzStream(const uint8_t* data, size_t size)
      : BufStream(const_cast<uint8_t*>(data + 1), int(size - 1), data[0] & 1), mPlan(data[0]) {}
  uint8_t Plan() const { return mPlan; }

 private:
  uint8_t mPlan;
};
