// What the animation tests share: a scene directory that exports its events, stand-ins for a
// sound sequence and a material, the configuration those classes read, and stored-form helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "math/Color.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "script/Msg.h"
#include "support/ScopedConfig.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

// A scene directory that is a message source, as the render directory is: its events reach the
// event triggers inside it.
class TestSceneDir : public ObjectDir, public MsgSource {
  OBJ_CLASS_NAMED("TestSceneDir")
  static Cvn::Object* NewObject() { return new TestSceneDir; }
  // Exports (event args...) to the subscribers.
  template <class... Args>
  void Fire(const char* event, const Args&... args) {
    Message m{Symbol(event), args...};
    Export(m, true);
  }
};

// A sound sequence as the triggers see one: an object of class "Sequence" that answers "play"
// and "stop".
class TestSeq : public Cvn::Object {
  OBJ_CLASS_NAMED("Sequence")
  static Cvn::Object* NewObject() { return new TestSeq; }
  int mPlays = 0;
  int mStops = 0;
};

// A material's colour and alpha, the properties a material animation drives.
class TestMat : public Cvn::Object {
  OBJ_CLASS_NAMED("TestMat")
  static Cvn::Object* NewObject() { return new TestMat; }
  Cvn::Color mColor;
  float mAlpha = 1;
};

// The classes' configuration: types, the event lists the editor offers, superclasses.
extern const char* const kAnimConfig;

// A scene directory named "scene" that exports events, with the configuration installed and
// the task manager running on injected clocks.
class AnimSceneTest : public testing::Test {
 protected:
  AnimSceneTest();
  ~AnimSceneTest() override;

  template <class T>
  T* Make(const char* name) {
    T* t = new T;
    t->SetName(name, mDir);
    return t;
  }
  // Song seconds (and UI seconds) move to t; the tasks run.
  void At(float seconds);

  ScopedConfig mConfig;
  TestSceneDir* mDir;
};

// Records appended to a trigger's lists, owned by it.
EventTrigger::Anim& AddAnim(EventTrigger* t, RndAnimatable* anim);
EventTrigger::HideDelay& AddHide(EventTrigger* t, RndDrawable* d, float delay = 0);
EventTrigger::ProxyCall& AddProxyCall(EventTrigger* t, ObjectDir* proxy, const char* call, EventTrigger* event);

// A one-element property path.
DataArrayPtr Path(const char* name);

// What the object's Print writes to the debug text stream.
inline std::string Printed(Cvn::Object* o) {
  StringTextStream out;
  TheDebug.SetReflect(&out);
  o->Print();
  TheDebug.SetReflect(nullptr);
  return out.mText;
}

// Rewinds a stream written by a test for reading.
inline MemStream& Rewound(MemStream& s) {
  s.Seek(0, BinStream::kSeekBegin);
  return s;
}
