// What the track display's scene tests share: the null renderer started, the song clock at zero
// and set by the test, the track classes registered over a small type configuration, a mesh that
// records where and in which colour it was drawn, and helpers that build track directories and
// widgets in code and read stored forms back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "track/Track.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"
#include "util/MemStream.h"

inline Transform TrackAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// A mesh that notes each draw: its world transform, its material's colour and texture then.
class DrawnMesh : public RndMesh {
 public:
  struct Draw {
    Transform xfm;
    Cvn::Color color;
    RndTex* tex;
  };
  void DrawShowing() override {
    RndMat* m = Mat();
    mDraws.push_back({WorldXfm(), m ? m->GetColor() : Cvn::Color(), m ? m->GetDiffuseTex() : nullptr});
  }
  std::vector<Draw> mDraws;
};

inline const char* kTrackTestConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Cam (types))"
    " (Trans (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types))"
    " (MultiMesh (types)) (TrackDir (types)) (TrackWidget (types)) (TrackWidgetColored (types)))"
    " (track_graphics (slot_colors green red yellow blue orange))";

class TrackSceneTest : public testing::Test {
 protected:
  TrackSceneTest() : mConfig(kTrackTestConfig) {
    TheTaskMgr.Init();
    SetNow(0);
    TrackInit();
  }
  ~TrackSceneTest() override {
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
  }

  // The raw song clock.
  static void SetNow(float seconds) { TheTaskMgr.SetSecondsAndBeat(seconds, seconds * 2, true); }

  // A track directory named in itself (the root of its own file), owned by the test, with five
  // lanes two units apart.
  TrackDir* MakeTrack(const char* name = "track") {
    TrackDir* t = new TrackDir;
    t->SetName(name, t);
    for (int i = 0; i < 5; i++) t->SetSlotPosition(i, SlotPosition{float(i * 2 - 4), 0.5f});
    mOwned.push_back(t);
    return t;
  }
  // Deleted with its directory.
  template <class T>
  T* Make(const char* name, ObjectDir* in) {
    T* t = new T;
    t->SetName(name, in);
    return t;
  }
  // A widget of the track, entered, drawing the meshes.
  template <class W = TrackWidget>
  W* MakeWidget(const char* name, TrackDir* track, std::vector<RndMesh*> meshes = {}) {
    W* w = Make<W>(name, track);
    for (RndMesh* m : meshes) w->Meshes().push_back(m);
    w->Enter();
    return w;
  }

  // The y of each instance, in list order.
  static std::vector<float> Ys(TrackWidget* w) {
    std::vector<float> ys;
    for (const RndMultiMesh::Instance& i : w->Instances()) ys.push_back(i.xfm.v.y);
    return ys;
  }

  // Bytes written by fill, as a stream to read from the start.
  template <class F>
  static void Bytes(MemStream& s, F fill) {
    fill(s);
    s.Seek(0, BinStream::kSeekBegin);
  }

  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
  std::vector<Cvn::Object*> mOwned;
};
