// DirUnloader: taking a directory's objects over and deleting them over several polls.
#include "script/DirUnloader.h"

#include "script/Dir.h"
#include "util/LoadMgr.h"

DirUnloader::DirUnloader(ObjectDir* dir) : Loader(FilePath(dir->GetPathName()), kLoadFront) {
  mObjects.reserve(size_t(dir->HashTable().NumEntries()));
  auto& table = dir->HashTable();
  // By slot number: leaving the directory clears the entry, it does not move the slots.
  for (int i = 0; i < table.Size(); i++) {
    Cvn::Object* obj = table.Entries()[i].obj;
    if (!obj || obj == dir) continue;
    obj->SetName(nullptr, nullptr);
    mObjects.emplace_back(this, obj);
  }
}

DirUnloader::~DirUnloader() { mObjects.clear(); }

void DirUnloader::PollLoading() {
  TheLoadMgr.StartAsyncUnload();
  for (;;) {
    if (!TheLoadMgr.TimeLeft() || TheLoadMgr.Head() != this) break;
    if (mObjects.empty()) {
      TheLoadMgr.FinishAsyncUnload();
      delete this;
      return;
    }
    Cvn::Object* obj = mObjects.back();
    // Its destructor clears the entry's pointer; an entry someone else cleared is just dropped.
    if (obj) delete obj;
    mObjects.pop_back();
  }
  TheLoadMgr.FinishAsyncUnload();
}
