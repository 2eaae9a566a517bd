// ObjectDir: name lookup over the directory's own names, then the main directory's.
#include "script/Dir.h"

#include "script/DataContext.h"

ObjectDir* ObjectDir::sMainDir = nullptr;

ObjectDir::ObjectDir() {}

ObjectDir::~ObjectDir() {
  for (auto& [name, obj] : mNames) {
    obj->mName = gNullStr;
    obj->mDir = nullptr;
  }
  mNames.clear();
  if (sMainDir == this) sMainDir = nullptr;
  if (gDataDir == this) gDataDir = sMainDir;
}

Symbol ObjectDir::ClassName() const {
  static Symbol sName("ObjectDir");
  return sName;
}

Cvn::Object* ObjectDir::FindObject(const char* name, bool parentDirs) {
  if (!name || !*name) return nullptr;
  auto it = mNames.find(std::string_view(name));
  if (it != mNames.end()) return it->second;
  if (parentDirs && sMainDir && sMainDir != this) return sMainDir->FindObject(name, false);
  return nullptr;
}
