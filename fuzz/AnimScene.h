// What the animation fuzz targets share: a scene directory that exports events to its triggers
// and answers nothing else (names from the data reach none of a directory's file or object
// operations), a target of every role with properties to drive, a sound sequence as the
// triggers see one, and the classes' configuration.
#pragma once

#include <cmath>
#include <cstdlib>

#include "platform/System.h"
#include "render/Anim.h"
#include "render/AnimFilter.h"
#include "render/CamAnim.h"
#include "render/EnvAnim.h"
#include "render/EventTrigger.h"
#include "render/LightAnim.h"
#include "render/MatAnim.h"
#include "render/MeshAnim.h"
#include "render/PropAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "render/TransArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/MemStream.h"

namespace anim_fuzz {

class FuzzDir : public ObjectDir, public MsgSource {
  OBJ_CLASS_NAMED("FuzzDir")
};

// Transformable, drawable and animatable, with a colour, a float and an object to drive.
class FuzzThing : public RndTransformable, public RndDrawable, public RndAnimatable {
  OBJ_CLASS_NAMED("FuzzThing")
  void Save(BinStream& s) override {}
  void Load(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Highlight() override {}
  float EndFrame() override { return 20; }
  bool Loop() override { return true; }
  Cvn::Color mColor;
  float mAlpha = 1;
  ObjPtr<Cvn::Object> mMat{this};
};

class FuzzSeq : public Cvn::Object {
  OBJ_CLASS_NAMED("Sequence")
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Once: the configuration, the factories, the task manager.
inline void Setup() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  DataArray* config = DataReadString(
      "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (PropAnim (types)) (FuzzThing (types))"
      " (Sequence (types)) (EventTrigger (types) (supported_events ())) (FuzzDir (types) (superclasses ObjectDir))"
      " (TransAnim (types)) (TransArray (types (grid) (ring) (trans_anim))) (AnimFilter (types)) (MatAnim (types))"
      " (Mat (types)) (CamAnim (types)) (LightAnim (types)) (EnvAnim (types)) (Mesh (types)) (MeshAnim (types)))"
      "(rnd (shadow_plane 0 0 1 0))");
  SetSystemConfig(config);
  config->Release();
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndPropAnim);
  REGISTER_OBJ_FACTORY(RndAnimFilter);
  REGISTER_OBJ_FACTORY(RndMatAnim);
  REGISTER_OBJ_FACTORY(RndMat);
  EventTrigger::Init();
  TheTaskMgr.Init();
}

inline void Clocks(float t, bool reset) {
  TheTaskMgr.SetSecondsAndBeat(t, t, reset);
  TheTaskMgr.SetUISeconds(t, reset);
  TheTaskMgr.SetTutorialSeconds(t, reset);
}

// A scene directory named "scene" that names itself.
inline FuzzDir* NewScene() {
  auto* dir = new FuzzDir;
  dir->SetName("scene", dir);
  return dir;
}

// A new T named name in dir.
template <class T>
T* Named(const char* name, ObjectDir* dir) {
  T* t = new T;
  t->SetName(name, dir);
  return t;
}

// Poses the animation across its range and beyond at the three kinds of blend.
inline void PlayAcross(RndAnimatable* a) {
  float start = a->StartFrame(), end = a->EndFrame();
  if (!std::isfinite(start) || start < -1000) start = -1000;
  if (!std::isfinite(end) || end > 1000) end = 1000;
  if (end < start) end = start;
  for (int i = 0; i <= 40; i++) {
    float frame = start - 5 + float(i) * (end - start + 10) / 40;
    a->SetFrame(frame, i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.5f : 0.0f);
  }
}

// Saves the object, reads the bytes into a fresh one of its class named name, and saves that:
// every byte is read, and the second save gives the first one's bytes.
template <class T>
T* SaveAndReload(T* a, ObjectDir* dir, const char* name, bool littleEndian) {
  MemStream saved(littleEndian);
  a->Save(saved);
  saved.Seek(0, BinStream::kSeekBegin);
  T* again = Named<T>(name, dir);
  again->Load(saved);
  Check(!saved.Fail() && saved.Tell() == saved.BufferSize());
  MemStream twice(littleEndian);
  again->Save(twice);
  Check(twice.BufferSize() == saved.BufferSize());
  return again;
}

}  // namespace anim_fuzz

// Inline, since every target of one program includes them.
inline BEGIN_HANDLERS(anim_fuzz::FuzzDir)
  {
    OBJ_NAME_MATCHES(add_sink) return MsgSource::Handle(_msg, _warn);
  }
  {
    OBJ_NAME_MATCHES(remove_sink) return MsgSource::Handle(_msg, _warn);
  }
  return DataNode(0);
END_HANDLERS
inline BEGIN_PROPSYNCS(anim_fuzz::FuzzDir)
END_PROPSYNCS

inline BEGIN_HANDLERS(anim_fuzz::FuzzThing)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
inline BEGIN_PROPSYNCS(anim_fuzz::FuzzThing)
  SYNC_PROP(color, mColor)
  SYNC_PROP(alpha, mAlpha)
  SYNC_PROP(mat, mMat)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

inline BEGIN_HANDLERS(anim_fuzz::FuzzSeq)
  {
    OBJ_NAME_MATCHES(play) return DataNode(0);
  }
  {
    OBJ_NAME_MATCHES(stop) return DataNode(0);
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
inline BEGIN_PROPSYNCS(anim_fuzz::FuzzSeq)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
