// Scene-file tests: a disc of their own, helpers that build directories and save and load them,
// and a test class whose loading and deleting cost time on the manual clock.
#pragma once

#include <string>
#include <vector>

#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjTestUtil.h"
#include "sdk/os/OS.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

// An object whose load (and deletion) advances the manual clock by sLoadMs (sDeleteMs).
class SlowThing : public Cvn::Object {
  OBJ_CLASS(SlowThing)
  ~SlowThing() override;
  void Load(BinStream& s) override;
  static inline int sLoadMs = 0;
  static inline int sDeleteMs = 0;
  static inline int sLive = 0;
  SlowThing() { sLive++; }
};

// The object-model fixture on a disc of its own (a temporary folder), the scene-file loaders
// registered, cache mode off. Every loader must be gone at the end.
class SceneTest : public ObjectsTest {
 protected:
  SceneTest();
  ~SceneTest() override;

  // A new top-level directory named in itself, with one object of each named class.
  ObjectDir* MakeDir(const char* name, std::initializer_list<std::pair<const char*, const char*>> objects,
                     const char* cls = "ObjectDir");
  // Saves dir to file in the source form, and in cache mode its platform form too.
  void Save(ObjectDir* dir, const char* file, bool platform = true);
  // Loads the file in the form cache mode picks; null on failure.
  ObjectDir* Load(const char* file, bool cache);
  // The bytes of a disc file.
  std::string Bytes(const std::string& file) const { return mDisc.Read(file); }
  void Write(const std::string& file, const std::string& bytes) const { mDisc.Write(file, bytes); }
  bool Exists(const std::string& file) const { return mDisc.Exists(file); }
  void Remove(const std::string& file) const;

  TempDisc mDisc;

 private:
  bool mOldCache;
};

// Big-endian bytes of a value, in the order a platform stream stores them.
std::string BE32(int32_t v);
