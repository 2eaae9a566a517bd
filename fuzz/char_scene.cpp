// Fuzz target: character scene files (every record layout, levels of detail, shadow groups of
// skinned meshes, drivers, servos, poll groups, weightables, eyes, waypoints and limb solvers)
// read from damaged bytes, then worked as a frame and the world work them: synced and sorted,
// entered, polled, drawn in every pass and mode, shadowed, measured, teleported, given interests,
// limbs re-measured and re-captured, copied. Nothing
// may crash, hang or leave a shadow bone behind, a poll group never holds itself, and the
// character's own record reads back to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "character/Char.h"
#include "character/CharClipSamples.h"
#include "character/CharDriver.h"
#include "character/CharForeTwist.h"
#include "character/CharIKHand.h"
#include "character/CharIKMidi.h"
#include "character/CharIKRod.h"
#include "character/CharIKScale.h"
#include "character/CharMirror.h"
#include "character/CharPollGroup.h"
#include "character/Character.h"
#include "character/Waypoint.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {

NullRnd& Setup() {
  static NullRnd* sRnd = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Group (types))"
        " (Trans (types)) (Mesh (types)) (Cam (types)) (Environ (types)) (CharPollGroup (types))"
        " (CharWeightable (types)) (CharDriver (types)) (CharServoBone (types)) (CharEyes (types))"
        " (CharInterest (types)) (CharWalk (types)) (Waypoint (types)) (CharClipSamples (types)) (CharIKHand (types))"
        " (CharIKFoot (types)) (CharIKHead (types)) (CharIKMidi (types)) (CharIKRod (types)) (CharIKScale (types))"
        " (CharForeTwist (types)) (CharUpperTwist (types)) (CharNeckTwist (types)) (CharTransCopy (types))"
        " (CharPosConstraint (types)) (CharGuitarString (types))"
        " (CharMirror (types (mirror (mappings (a.pos b.pos x) (a.quat b.quat mirror_x) (c.quat b.quat zw))))))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndDir);
    CharClipSamples::Init();
    CharInit();
    NullRnd* rnd = new NullRnd;
    TheRnd = rnd;
    return rnd;
  }();
  return *sRnd;
}

void CheckGroups(Character* c) {
  for (ObjDirItr<CharPollGroup> g(c, true); g; ++g) {
    for (CharPollable* p : g->Polls()) FuzzCheck(p != static_cast<CharPollable*>(static_cast<CharPollGroup*>(g)));
  }
}

// What resizes and song events do to the limb parts between frames, then a frame.
void WorkLimbs(Character* c) {
  RndTransformable* any = nullptr;
  for (ObjDirItr<RndTransformable> t(c, true); t && !any; ++t) any = t;
  for (ObjDirItr<CharIKHand> h(c, true); h; ++h) h->MeasureLengths();
  for (ObjDirItr<CharIKScale> s(c, true); s; ++s) {
    s->CaptureBefore();
    s->CaptureAfter();
  }
  for (ObjDirItr<CharForeTwist> f(c, true); f; ++f) f->MeasureLengthScale();
  for (ObjDirItr<CharIKRod> r(c, true); r; ++r) r->SyncBones();
  for (ObjDirItr<CharMirror> m(c, true); m; ++m) m->SetType(Symbol("mirror"));
  for (ObjDirItr<CharIKMidi> m(c, true); m; ++m) {
    m->NewSpot(any, 2);
    m->NewSpot(nullptr, 0);
  }
  c->Poll();
}

void Work(Character* c, NullRnd& rnd) {
  CheckGroups(c);
  c->SyncObjects();
  c->Enter();
  c->Poll();
  c->Poll();
  for (int pass : {0, 2, 3, 4}) {
    rnd.SetDrawPass(pass);
    for (Character::DrawMode mode : {Character::kCharDrawOpaque, Character::kCharDrawTranslucent, Character::kCharDrawAll}) {
      c->SetDrawMode(mode);
      for (int lod : {-1, 0, 1, 9}) {
        c->SetForcedLod(lod);
        c->DrawShowing();
        FuzzCheck(c->Lods().empty() || (c->LastLod() >= 0 && c->LastLod() < int(c->Lods().size())));
      }
    }
  }
  rnd.SetDrawPass(0);

  Transform down;
  down.m.Set(1, 0, 0, 0, 0, -1, 0, 1, 0);
  down.v.Set(0, 0, 10);
  c->DrawShadow(down, Plane(0, 0, 1, 0));
  Transform along;
  along.Reset();
  c->DrawShadow(along, Plane(0, 0, 1, 0));
  for (ShadowBone* b : c->ShadowBones()) {
    const Vector3& v = b->LocalXfm().v;
    FuzzCheck(!std::isinf(v.x) && !std::isinf(v.y) && !std::isinf(v.z));
  }

  c->CalcBoundingSphere();
  RndCam cam;
  cam.SetLocalPos(Vector3(0, -50, 10));
  cam.SetFrustum(1, 1000, 1);
  c->ComputeScreenSize(&cam);
  c->ComputeScreenSize(nullptr);
  for (ObjDirItr<RndTransformable> t(c, true); t; ++t) {
    if (t->Name() && std::strncmp(t->Name(), "bone_", 5) == 0) {
      c->SetSphereBase(t);
      break;
    }
  }
  Sphere s;
  c->MakeWorldSphere(s, false);
  c->SetSphereBase(nullptr);
  for (ObjDirItr<Waypoint> w(c, true); w; ++w) c->Teleport(w);
  c->Teleport(nullptr);
  c->FindInterestObjects(c);
  WorkLimbs(c);
  c->Exit();

  Character copy;
  copy.SetName("copy", &copy);
  copy.Copy(c, Cvn::Object::kCopyFull);
  FuzzCheck(!copy.Driver() || copy.Driver()->Dir() == &copy);

  c->UnhookShadow();
  FuzzCheckReadsBack(c);
  c->SyncObjects();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  NullRnd& rnd = Setup();
  FuzzDisc();
  ObjectDir* loaded = LoadSceneInput(data, size, "fz/char.vesk");
  if (Character* c = dynamic_cast<Character*>(loaded)) Work(c, rnd);
  delete loaded;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
