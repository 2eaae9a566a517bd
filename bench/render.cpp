// Renderer hot paths: world transforms (clean reads, recomputes, dirtying a subtree), culling a
// sphere against a camera's frustum, a whole frame of the null back-end over a directory of
// drawables, a render directory rebuilding its lists, a property animation posing its tracks, and
// a transform animation's evaluation.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/Rand.h"
#include "util/MakeString.h"
#include "render/Cam.h"
#include "render/Anim.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Poll.h"
#include "render/NullRnd.h"
#include "render/PropAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "script/Dir.h"
#include "script/PropSync.h"

namespace {

constexpr int kInputs = 1024;  // a power of two

Transform Offset(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  t.v.Set(x, y, z);
  return t;
}

void BM_WorldXfmClean(benchmark::State& state) {
  RndTransformable parent, child;
  child.SetTransParent(&parent, false);
  child.SetLocalXfm(Offset(1, 2, 3));
  child.WorldXfm();
  for (auto _ : state) benchmark::DoNotOptimize(child.WorldXfm());
}
BENCHMARK(BM_WorldXfmClean);

// A child of a clean parent marked dirty and worked out again: the parent × local product.
void BM_WorldXfmRecompute(benchmark::State& state) {
  RndTransformable parent, child;
  parent.SetLocalXfm(Offset(4, 5, 6));
  child.SetTransParent(&parent, false);
  child.SetLocalXfm(Offset(1, 2, 3));
  parent.WorldXfm();
  for (auto _ : state) {
    child.SetDirty();
    benchmark::DoNotOptimize(child.WorldXfm());
  }
}
BENCHMARK(BM_WorldXfmRecompute);

// A root with ten children of nine children each: 100 transforms under it, all clean.
void BM_SetDirtySubtree(benchmark::State& state) {
  RndTransformable root;
  std::vector<RndTransformable*> nodes;
  for (int i = 0; i < 10; i++) {
    auto* c = new RndTransformable;
    c->SetTransParent(&root, false);
    c->SetLocalXfm(Offset(float(i), 0, 0));
    nodes.push_back(c);
    for (int k = 0; k < 9; k++) {
      auto* g = new RndTransformable;
      g->SetTransParent(c, false);
      g->SetLocalXfm(Offset(0, float(k), 0));
      nodes.push_back(g);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (RndTransformable* n : nodes) n->WorldXfm();
    state.ResumeTiming();
    root.SetDirty();
  }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
}
BENCHMARK(BM_SetDirtySubtree);

// Spheres around the camera, some inside its frustum and some outside.
void BM_SphereOutsideFrustum(benchmark::State& state) {
  RndCam cam;
  cam.SetFrustum(1, 500, 0.8f);
  cam.Select();
  Rand r(3);
  std::vector<Sphere> spheres(kInputs);
  for (Sphere& s : spheres) s = Sphere(Vector3(r.Float(-100, 100), r.Float(-50, 400), r.Float(-100, 100)), r.Float(0, 5));
  const Frustum& f = cam.WorldFrustum();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(spheres[i++ & (kInputs - 1)] > f);
  RndCam::sCurrent = nullptr;
}
BENCHMARK(BM_SphereOutsideFrustum);

// A drawable placed by its transform, whose world sphere culls it and whose drawing is nothing.
class Prop : public RndTransformable, public RndDrawable {
  OBJ_CLASS_NAMED("Prop")
  void Save(BinStream& s) override {}
  void Load(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Highlight() override {}
  bool MakeWorldSphere(Sphere& s, bool total) override {
    Multiply(GetSphere().center, WorldXfm(), s.center);
    s.radius = GetSphere().radius;
    return true;
  }
};

// 1,000 drawables scattered around the camera, about half of them in view, drawn in one frame
// with the frame's begin and end; the drawing itself costs nothing.
void BM_NullFrame1000Drawables(benchmark::State& state) {
  ObjectDir dir;
  dir.SetName("bench", &dir);
  Rand r(4);
  for (int i = 0; i < 1000; i++) {
    auto* p = new Prop;
    p->SetName(MakeString("prop%d", i), &dir);
    p->SetLocalPos(Vector3(r.Float(-200, 200), r.Float(-50, 400), r.Float(-100, 100)));
    p->SetSphere(Sphere(Vector3(), r.Float(0.5f, 5)));
  }
  std::vector<RndDrawable*> draws;
  for (ObjDirItr<RndDrawable> d(&dir, true); d; ++d) draws.push_back(d);
  NullRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  RndCam cam;
  cam.SetFrustum(1, 500, 0.8f);
  for (auto _ : state) {
    rnd.BeginDrawing();
    cam.Select();
    for (RndDrawable* d : draws) d->Draw();
    rnd.EndDrawing();
  }
  TheRnd = old;
  RndCam::sCurrent = nullptr;
}
BENCHMARK(BM_NullFrame1000Drawables)->Unit(benchmark::kMicrosecond);

// A scene object of every role, for the directory's three lists.
class Actor : public RndTransformable, public RndDrawable, public RndAnimatable, public RndPollable {
  OBJ_CLASS_NAMED("Actor")
  void Save(BinStream& s) override {}
  void Load(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Highlight() override {}
};

// A directory of 5,000 objects: 4,000 actors in random draw orders (1,000 of them in 500
// groups), 500 groups, 500 lights; its draw, animation and poll lists rebuilt and sorted.
void BM_RndDirSyncObjects5000(benchmark::State& state) {
  RndDir dir;
  dir.SetName("bench", &dir);
  dir.Reserve(16384, 131072);
  Rand r(5);
  std::vector<Actor*> actors;
  for (int i = 0; i < 4000; i++) {
    auto* a = new Actor;
    a->SetName(MakeString("actor%d", i), &dir);
    a->SetOrder(float(r.Int(0, 8)));
    actors.push_back(a);
  }
  for (int i = 0; i < 500; i++) {
    auto* g = new RndGroup;
    g->SetName(MakeString("group%d", i), &dir);
    g->AddObject(actors[size_t(2 * i)]);
    g->AddObject(actors[size_t(2 * i + 1)]);
  }
  for (int i = 0; i < 500; i++) (new RndLight)->SetName(MakeString("light%d", i), &dir);
  for (auto _ : state) dir.SyncObjects();
  state.counters["draws"] = dir.Draws().size();
}
BENCHMARK(BM_RndDirSyncObjects5000)->Unit(benchmark::kMicrosecond);

// A material's colour and alpha, as a property animation drives them.
class BenchMat : public Cvn::Object {
  OBJ_CLASS_NAMED("BenchMat")
 public:
  Cvn::Color mColor;
  float mAlpha = 1;
};

DataArrayPtr OnePath(const char* name) {
  DataArrayPtr p;
  p->Resize(1);
  p->Node(0) = DataNode(Symbol(name));
  return p;
}

// 250 materials, each with an alpha (float) and a colour track of eight keys: 500 tracks, posed
// at a frame that moves every pass, as a venue's direction does. The time is per track.
void BM_PropAnimSetFrame(benchmark::State& state) {
  ObjectDir dir;
  dir.SetName("bench", &dir);
  auto* anim = new RndPropAnim;
  anim->SetName("anim", &dir);
  Rand r(5);
  for (int m = 0; m < 250; m++) {
    auto* mat = new BenchMat;
    mat->SetName(MakeString("mat%d", m), &dir);
    FloatKeys* alpha = anim->AddKeys(mat, OnePath("alpha").Ptr(), PropKeys::kFloat)->AsFloatKeys();
    ColorKeys* color = anim->AddKeys(mat, OnePath("color").Ptr(), PropKeys::kColor)->AsColorKeys();
    for (int k = 0; k < 8; k++) {
      alpha->Add(r.Float(0, 1), float(k * 30), false);
      color->Add(Cvn::Color(r.Float(0, 1), r.Float(0, 1), r.Float(0, 1), 1), float(k * 30), false);
    }
  }
  float frame = 0;
  for (auto _ : state) {
    anim->SetFrame(frame, 1);
    frame += 0.37f;
    if (frame > 240) frame = 0;
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_PropAnimSetFrame);

// The property writes alone that those tracks make: what the lookup and blend add is the rest.
void BM_PropAnimPropertyWrites(benchmark::State& state) {
  ObjectDir dir;
  dir.SetName("bench", &dir);
  std::vector<BenchMat*> mats;
  for (int m = 0; m < 250; m++) {
    mats.push_back(new BenchMat);
    mats.back()->SetName(MakeString("mat%d", m), &dir);
  }
  DataArrayPtr alpha = OnePath("alpha"), color = OnePath("color");
  float v = 0;
  for (auto _ : state) {
    for (BenchMat* m : mats) {
      m->SetProperty(alpha.Ptr(), DataNode(v));
      m->SetProperty(color.Ptr(), DataNode(0x336699));
    }
    v += 0.01f;
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_PropAnimPropertyWrites);

// A transform animation of 30 translation, rotation and scale keys each (a second of motion),
// evaluated whole at frames spread over its range, linearly (arg 0) or by splines (arg 1), as
// camera shots and menus call it.
void BM_TransAnimMakeTransform(benchmark::State& state) {
  const bool spline = state.range(0) != 0;
  RndTransAnim anim;
  Rand r(9);
  for (int i = 0; i < 30; i++) {
    float f = float(i);
    anim.TransKeys().Add(Vector3(r.Float(-10, 10), r.Float(-10, 10), r.Float(-10, 10)), f, false);
    Cvn::Quat q;
    q.Set(Vector3(r.Float(-3, 3), r.Float(-3, 3), r.Float(-3, 3)));
    anim.RotKeys().Add(q, f, false);
    anim.ScaleKeys().Add(Vector3(r.Float(0.5f, 2), r.Float(0.5f, 2), r.Float(0.5f, 2)), f, false);
  }
  anim.SetTransSpline(spline);
  anim.SetScaleSpline(spline);
  anim.SetRotSpline(spline);
  std::vector<float> frames(kInputs);
  for (float& f : frames) f = r.Float(0, 29);
  Transform t;
  t.Reset();
  int i = 0;
  for (auto _ : state) {
    anim.MakeTransform(frames[size_t(i++ & (kInputs - 1))], t, true, 1);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TransAnimMakeTransform)->Arg(0)->Arg(1);

}  // namespace

BEGIN_HANDLERS(Actor)
END_HANDLERS

BEGIN_PROPSYNCS(Actor)
END_PROPSYNCS

BEGIN_HANDLERS(BenchMat)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BenchMat)
  SYNC_PROP(color, mColor)
  SYNC_PROP(alpha, mAlpha)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(Prop)
END_HANDLERS

BEGIN_PROPSYNCS(Prop)
END_PROPSYNCS
