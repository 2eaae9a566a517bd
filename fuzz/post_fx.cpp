// Fuzz target: post-processing settings, screen masks, lens flares and distortion pulses read from
// damaged bytes, as one part or as whole scene files, then worked as frames, blends and scripts
// work them: selected and post-processed on a moving clock, blended (past both ends too), copied,
// drawn through the null back-end with their point tests answered, and saved and read back.
// Nothing may crash or hang, a kaleidoscope complexity never passes the back-end's tables, and
// each current form must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "platform/System.h"
#include "render/Cam.h"
#include "render/Distort.h"
#include "render/Flare.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/PostProc.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"

namespace {

// The renderer the parts draw through, and a directory of the objects they name.
ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (PostProc (types)) (ScreenMask (types)) (Flare (types))"
               " (Distort (types)) (Mat (types)) (Tex (types)) (Trans (types)))"
               " (rnd (shadow_plane 0 0 1 0))");
    static NullRnd* sRnd = new NullRnd;
    TheRnd = sRnd;
    sRnd->GetProcCounter().SetEvenOddDisabled(true);
    sRnd->SetPointTestAnswer([](const Rnd::PointTest& t) { return ((t.x ^ t.y) & 1) != 0; });
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndPostProc);
    REGISTER_OBJ_FACTORY(RndScreenMask);
    REGISTER_OBJ_FACTORY(RndFlare);
    REGISTER_OBJ_FACTORY(RndDistort);
    REGISTER_OBJ_FACTORY(RndMat);
    RndTex::Init();
    InitShaderOptions();
    TheTaskMgr.Init();
    auto* root = new ObjectDir;
    root->SetName("root", root);
    for (const char* name : {"lum.tex", "noise.tex", "grad.tex", "refract.tex"}) (new RndTex)->SetName(name, root);
    (new RndMat)->SetName("flare.mat", root);
    (new RndTransformable)->SetName("a", root);
    return root;
  }();
  return sRoot;
}

void CheckKaleidoscope(const RndPostProc* pp) {
  FuzzCheck(!(pp->KaleidoscopeComplexity() > RndPostProc::kMaxKaleidoscopeComplexity));
}

void WorkPostProc(RndPostProc* pp) {
  CheckKaleidoscope(pp);
  pp->Select();
  for (float t : {0.1f, 0.2f, 5.0f, 4.0f, 4.01f}) {
    TheTaskMgr.SetSeconds(t, false);
    TheRnd->BeginDrawing();
    TheRnd->EndDrawing();
  }
  (void)(pp->HallOfTime() + pp->DoMotionBlur() + pp->DoGradientMap() + pp->DoRefraction() +
         pp->DoChromaticAberration() + pp->DoVignette() + pp->BlendPrevious() + pp->Distort() +
         pp->ColorXfmEnabled());
  RndPostProc other, blend;
  for (float t : {-2.0f, 0.0f, 1.1920929e-07f, 0.5f, 1.0f, 9.0f}) {
    blend.Interp(pp, &other, t);
    CheckKaleidoscope(&blend);
    blend.Interp(&other, pp, t);
    CheckKaleidoscope(&blend);
  }
  RndPostProc copy;
  copy.Copy(pp, Cvn::Object::kCopyFull);
  CheckKaleidoscope(&copy);
  RndPostProc::Reset();
  FuzzCheckReadsBack(pp);
  CheckKaleidoscope(pp);
}

void Frame(RndDrawable* d) {
  static RndCam* sCam = [] {
    auto* cam = new RndCam;
    cam->SetLocalPos(Vector3(0, -20, 0));
    return cam;
  }();
  TheRnd->BeginDrawing();
  sCam->Select();
  d->DrawShowing();
  TheRnd->EndDrawing();
}

void WorkFlare(RndFlare* f) {
  for (int i = 0; i < 4; i++) Frame(f);
  float area = 0;
  f->CalcRect(Vector2(0.5f, 0.5f), area);
  f->SetSteps(f->Steps() + 1);
  Frame(f);
  std::list<RndMat*> mats;
  f->Mats(mats, false);
  RndFlare copy;
  copy.Copy(f, Cvn::Object::kCopyFull);
  FuzzCheckReadsBack(f);
}

void Work(Cvn::Object* o) {
  if (auto* pp = dynamic_cast<RndPostProc*>(o)) {
    WorkPostProc(pp);
  } else if (auto* mask = dynamic_cast<RndScreenMask*>(o)) {
    Frame(mask);
    mask->SetProperty(Symbol("use_cam_rect"), DataNode(mask->UseCamRect() ? 0 : 1));
    Frame(mask);
    FuzzCheckReadsBack(mask);
  } else if (auto* flare = dynamic_cast<RndFlare*>(o)) {
    WorkFlare(flare);
  } else if (auto* d = dynamic_cast<RndDistort*>(o)) {
    std::list<RndDrawable*> children;
    d->ListDrawChildren(children);
    Message pulse{Symbol("fire_pulse")};
    d->Handle(pulse, false);
    RndDistort copy;
    copy.Copy(d, Cvn::Object::kCopyFull);
    FuzzCheckReadsBack(d);
  }
}

Cvn::Object* NewPart(int kind) {
  switch (kind) {
    case 0: return new RndPostProc;
    case 1: return new RndScreenMask;
    case 2: return new RndFlare;
    default: return new RndDistort;
  }
}
}  // namespace

// The first byte: bit 0 little-endian; bit 4 a whole scene file (bit 1 its cached form), else one
// part of the class bits 2 and 3 choose (post-processing settings, screen mask, flare,
// distortion); the rest is the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  ObjectDir* root = Root();
  if (size == 0 || size > (1 << 16)) return 0;
  const uint8_t plan = data[0];
  if (plan & 16) {
    std::vector<uint8_t> scene(data, data + size);
    scene[0] = plan & 3;
    if (ObjectDir* dir = LoadSceneInput(scene.data(), scene.size(), "fz/post.vesk")) {
      std::vector<Cvn::Object*> objs;
      for (ObjDirItr<Cvn::Object> o(dir, true); o && objs.size() < 16; ++o) objs.push_back(o);
      for (Cvn::Object* o : objs) Work(o);
      delete dir;
    }
    RndPostProc::Reset();
    return 0;
  }
  FuzzStream s(data, size);
  Cvn::Object* o = NewPart((plan >> 2) & 3);
  o->SetName("part", root);
  o->Load(s);
  Work(o);
  delete o;
  return 0;
}
