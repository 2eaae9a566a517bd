// FuzzEnv: brings the engine up once for a fuzz target.
#include "FuzzEnv.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "script/Object.h"
#include "sdk/dvd/DVD.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// The notices of the input being run.
int gInputNotices = 0;
// Stands in for the modal notice: it only counts, leaving fail and wait as they came.
// FuzzCheckReadsBack consults the count.
void Quiet(bool& fail, char* msg, bool wait) { gInputNotices++; }

class CachedBufStream : public BufStream {
 public:
  using BufStream::BufStream;
  // The one difference from a plain BufStream; the loader is told the bytes are in the cached
  // form.
  bool Cached() const override { return true; }
};
}  // namespace

std::string FuzzSaved(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void FuzzCheckReadsBack(Cvn::Object* o) {
  // A record its loader refused aloud holds whatever the loader left: only what loaded quietly
  // must read back.
  if (gInputNotices > 0) return;
  // The object is loaded over itself, so its own state is replaced here. Reading must stop exactly
  // at the end: a loader that takes too few bytes aborts even if the second save matches.
  const std::string once = FuzzSaved(o);
  MemStream s;
  s.Write(once.data(), int(once.size()));
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  if (s.Fail() || s.Tell() != s.BufferSize() || FuzzSaved(o) != once) std::abort();
}

ObjectDir* LoadSceneBytes(char* bytes, int n, uint8_t plan, const char* file) {
  DirLoader::SetCacheMode(false);
  if (plan & 2) {
    CachedBufStream s(bytes, n, plan & 1);
    return DirLoader::LoadObjects(FilePath(file), nullptr, &s);
  }
  BufStream s(bytes, n, plan & 1);
  return DirLoader::LoadObjects(FilePath(file), nullptr, &s);
}

ObjectDir* LoadSceneInput(const uint8_t* data, size_t size, const char* file) {
  // The size includes the plan byte: 1048576 bytes pass and leave 1048575 of scene, while a single
  // byte passes as an empty scene.
  if (size == 0 || size > (1 << 20)) return nullptr;
  char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data + 1));
  ObjectDir* dir = LoadSceneBytes(bytes, int(size - 1), data[0], file);
  // Checked before the result is looked at, so a refused load must clean up too.
  if (Cvn::Object::NumRevs() != 0 || !TheLoadMgr.Loaders().empty()) std::abort();
  return dir;
}

void FuzzEnvInit() {
  // Reset ahead of the early return, or one input's notice would switch off the read-back check
  // for every later input.
  gInputNotices = 0;
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  TestEnvInit();
  TheDebug.SetModalCallback(Quiet);
}

void FuzzConfig(const char* text) {
  DataArray* config = DataReadString(text);
  SetSystemConfig(config);
  if (config) config->Release();
}

const TempDir& FuzzDisc() {
  static const TempDir sDisc;
  // The comma expression sets the root once, after sDisc exists to give its path.
  static bool sRoot = (DVDSetRoot(sDisc.Path().c_str()), true);
  (void)sRoot;
  return sDisc;
}

std::string FuzzScramble(const void* data, size_t size, bool littleEndian) {
  MemStream s(littleEndian);
  s.EnableWriteEncryption(1);
  s.Write(data, int(size));
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void FuzzKeepComputingFuncs() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  static const char* const kKept[] = {"set", "if", "unless", "if_else", "+", "-", "*", "/", "mod", "min", "max",
                                      "abs", "int", "floor", "==", "!=", "<", ">", "!", "&&", "||", "symbol",
                                      "strlen", "substr", "append_str", "elem", "size", "array", "quote", "'"};
  // Looked up before DataTermFuncs clears the table, then registered again; names not found are
  // skipped.
  std::vector<std::pair<Symbol, DataFunc*>> kept;
  for (const char* name : kKept) {
    if (DataFunc* f = DataFindFunc(name)) kept.emplace_back(Symbol(name), f);
  }
  DataTermFuncs();
  for (auto& [name, f] : kept) DataRegisterFunc(name, f);
}
