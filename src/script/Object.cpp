// Cvn::Object: naming, the end of the message chain and property reads.
#include "script/Object.h"

#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "util/MakeString.h"
#include "util/String.h"
#include "util/TextStream.h"

namespace Cvn {

Object::Object() : mName(gNullStr), mDir(nullptr) {}

Object::~Object() {
  SetName(nullptr, nullptr);
  if (gDataThis == this) DataSetThis(nullptr);
}

Symbol Object::ClassName() const {
  static Symbol sName("Object");
  return sName;
}

DataNode Object::Handle(DataArray* msg, bool warn) { return DataNode(kDataUnhandled, 0); }

bool Object::SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) {
  return path && i == path->Size();
}

ObjectDir* Object::DataDir() { return mDir ? mDir : ObjectDir::sMainDir; }

void Object::SetName(const char* name, ObjectDir* dir) {
  if (mDir) {
    auto it = mDir->mNames.find(mName);
    if (it != mDir->mNames.end() && it->second == this) mDir->mNames.erase(it);
  }
  mName = gNullStr;
  mDir = nullptr;
  if (!name || !*name || !dir) return;
  auto [it, inserted] = dir->mNames.try_emplace(name, this);
  if (!inserted) {
    it->second->mName = gNullStr;
    it->second->mDir = nullptr;
    it->second = this;
  }
  mName = it->first.c_str();
  mDir = dir;
}

const DataNode* Object::Property(DataArray* path, bool fail) {
  // One reusable result node for the whole run.
  union Result {
    DataNode node;
    constexpr Result() : node() {}
    ~Result() {}
  };
  static constinit Result sResult;
  if (path && SyncProperty(sResult.node, path, 0, kPropGet)) return &sResult.node;
  if (fail) {
    String text("<null>");
    if (path) {
      text.erase();
      path->Print(text, kDataProperty, true);
    }
    TheDebug.Notify(MakeString("script: object \"%s\" has no property %s", mName, text));
  }
  return nullptr;
}

}  // namespace Cvn
