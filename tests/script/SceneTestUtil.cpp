// Scene-file test fixture and the slow test class.
#include "script/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "util/BinStream.h"

// Balances the count taken in the constructor. The clock moves only when a cost is set.
SlowThing::~SlowThing() {
  sLive--;
  if (sDeleteMs) OSAdvanceClock(OSMillisecondsToTicks(sDeleteMs));
}

void SlowThing::Load(BinStream& s) {
  // The base class reads the object's data first; the cost is added on top and takes nothing from
  // the stream.
  Cvn::Object::Load(s);
  if (sLoadMs) OSAdvanceClock(OSMillisecondsToTicks(sLoadMs));
}

BEGIN_HANDLERS(SlowThing)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SlowThing)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

SceneTest::SceneTest() : mOldCache(DirLoader::CacheMode()) {
  // Cache mode and the costs of SlowThing are static, so values left by an earlier test would
  // carry over.
  DirLoader::SetCacheMode(false);
  REGISTER_OBJ_FACTORY(SlowThing);
  SlowThing::sLoadMs = SlowThing::sDeleteMs = 0;
}

SceneTest::~SceneTest() {
  EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << TheLoadMgr.Loaders().size() << " loaders left";
  DirLoader::SetCacheMode(mOldCache);
}

ObjectDir* SceneTest::MakeDir(const char* name, std::initializer_list<std::pair<const char*, const char*>> objects,
                              const char* cls) {
  // cls has to name a class derived from ObjectDir, as the result of the cast is used unchecked.
  ObjectDir* d = dynamic_cast<ObjectDir*>(Cvn::Object::NewObject(Symbol(cls)));
  d->SetName(name, d);
  for (auto& [objCls, objName] : objects) Cvn::Object::NewObject(Symbol(objCls))->SetName(objName, d);
  return d;
}

// SaveObjects picks the form by cache mode: off for the source file, then on for the platform
// file. The folders are made first, and the mode found at the start is put back.
void SceneTest::Save(ObjectDir* dir, const char* file, bool platform) {
  bool old = DirLoader::CacheMode();
  DirLoader::SetCacheMode(false);
  std::filesystem::create_directories(std::filesystem::path(mDisc.File(file)).parent_path());
  EXPECT_TRUE(DirLoader::SaveObjects(file, dir)) << file;
  if (platform) {
    std::filesystem::create_directories(std::filesystem::path(mDisc.File(DirLoader::CachedPath(file, true))).parent_path());
    DirLoader::SetCacheMode(true);
    EXPECT_TRUE(DirLoader::SaveObjects(file, dir)) << file;
  }
  DirLoader::SetCacheMode(old);
}

ObjectDir* SceneTest::Load(const char* file, bool cache) {
  bool old = DirLoader::CacheMode();
  DirLoader::SetCacheMode(cache);
  ObjectDir* d = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
  DirLoader::SetCacheMode(old);
  return d;
}

// The error code form of remove does not throw when the file is missing.
void SceneTest::Remove(const std::string& file) const {
  std::error_code ec;
  std::filesystem::remove(mDisc.File(file), ec);
}

std::string BE32(int32_t v) {
  std::string s(4, 0);
  // Shifts by 24, 16, 8 and 0, so 25 becomes 00 00 00 19.
  for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (24 - 8 * i));
  return s;
}
