// Test classes of the object model, a configuration of their types built in code, and probes
// that record what objects and holders are told.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjPtr.h"
#include "script/ScriptTestUtil.h"
#include "support/Messages.h"
#include "support/ScopedConfig.h"

// A role: answers "level" and syncs the property level; leaves Cvn::Object to its classes.
class TestRole : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(TestRole)
  int mLevel = 0;
};

// A class with one of each kind of member, a role, and a message source last in its chain.
class TestThing : public TestRole, public MsgSource {
  OBJ_CLASS(TestThing)
  TestThing();
  // The class's own content (its speed) goes with every copy type.
  void Copy(const Cvn::Object* from, CopyType type) override;
  DataNode OnPing(DataArray* msg);

  int mPings = 0;
  float mSpeed = 0;
  Symbol mMood;
  Vector3 mPos;
  Cvn::Color mColor;
  Cvn::Matrix3 mRot;
  Transform mXfm;
  std::vector<int> mList;
  std::vector<std::vector<int>> mLists;
  ObjPtr<TestThing> mTarget;
  ObjPtrList<TestThing> mFriends;
};

// Another class, not related to TestThing, for copies across classes.
class TestOther : public virtual Cvn::Object {
  OBJ_CLASS(TestOther)
  TestOther() : mBuddy(this) {}
  float mSpeed = 0;
  ObjPtr<Cvn::Object> mBuddy;
};

// Records the selector (and first argument, as "sel:arg") of each message it is sent.
class Recorder : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override;
  std::vector<std::string> got;
  std::function<void(DataArray*)> onMsg;
};

// A holder that records the replacements it hears and keeps its registration.
class RefProbe : public ObjRef {
 public:
  explicit RefProbe(Cvn::Object* owner = nullptr) : owner(owner) {}
  Cvn::Object* RefOwner() override { return owner; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    calls.emplace_back(from, to);
    if (onReplace) onReplace();
  }
  Cvn::Object* owner;
  std::vector<std::pair<Cvn::Object*, Cvn::Object*>> calls;
  std::function<void()> onReplace;
};

// Registers the test classes' factories.
void RegisterTestClasses();
// (objects (TestThing ...) (TestRole ...) (TestOther ...) (Object ...) (ObjectDir ...)): types
// with defaults, handlers and editor blocks, superclasses and an init script.
DataArrayPtr TestObjectsConfig();

#include <gtest/gtest.h>

#include "script/DataContext.h"
#include "script/ObjectFuncs.h"

// The test classes registered, their configuration installed, and a scratch directory as the
// script's current object and directory; the directory (with every object named in it) goes at
// the end.
class ObjectsTest : public testing::Test {
 protected:
  ObjectsTest() : mConfig(TestObjectsConfig().Ptr()) {
    RegisterTestClasses();
    DataInitObjectFuncs();
    dir = new ObjectDir;
    dir->SetName("scratch", dir);
    mOldThis = DataSetThis(dir);
  }
  ~ObjectsTest() override {
    DataSetThis(mOldThis == dir ? nullptr : mOldThis);
    delete dir;
  }
  // A new object of the class named in the scratch directory.
  template <class T>
  T* Make(const char* name) {
    T* t = new T;
    t->SetName(name, dir);
    return t;
  }

  ObjectDir* dir;

 private:
  ScopedConfig mConfig;
  Cvn::Object* mOldThis;
};
