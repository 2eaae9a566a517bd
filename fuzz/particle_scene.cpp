// Fuzz target: particle systems, their animations and generators read from damaged bytes, as a
// particle-system part (followed by an animation part and a generator part), or as whole scene
// files of them; then run for a few frames on either clock, driven by their animations and
// generators, sent the script messages that launch and set, copied, saved and read back. Nothing may crash or hang, the shared pool must
// get every record back, and a system's current form must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/Rand.h"
#include "platform/System.h"
#include "render/Generator.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ParticleSys.h"
#include "render/ParticleSysAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {

// The objects particle parts name, in a directory of their own.
ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (ParticleSys (types))"
               " (ParticleSysAnim (types)) (Generator (types)) (TransAnim (types)) (Mesh (types)) (Mat (types)))"
               "(rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndParticleSys);
    REGISTER_OBJ_FACTORY(RndParticleSysAnim);
    REGISTER_OBJ_FACTORY(RndGenerator);
    InitParticleSystem();
    TheTaskMgr.Init();
    auto* root = new ObjectDir;
    root->SetName("root", root);
    (new RndTransformable)->SetName("floor", root);
    (new RndTransformable)->SetName("parent", root);
    (new RndMat)->SetName("spark.mat", root);
    (new RndMesh)->SetName("emitter.mesh", root);
    auto* path = new RndTransAnim;
    path->SetName("path.tnm", root);
    path->TransKeys().Add(Vector3(0, 0, 0), 0, true);
    path->TransKeys().Add(Vector3(100, 0, 0), 100, true);
    return root;
  }();
  return sRoot;
}

std::string Saved(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Loads the bytes, which must be read to their end.
void ReadBack(Cvn::Object* o, const std::string& bytes) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
}

template <class... Args>
void Send(Cvn::Object* o, const char* msg, const Args&... args) {
  DataArrayPtr m(DataNode(0), DataNode(Symbol(msg)), DataNode(args)...);
  o->Handle(m.Ptr(), false);
}

// A few frames on the system's clock, its animation driving it; the messages that launch and set.
void Run(RndParticleSys* p, RndParticleSysAnim* anim) {
  for (float frame : {0.0f, 1.0f, 2.5f, 30.0f, 10.0f, 400.0f}) {
    if (anim) anim->SetFrame(frame, 0.5f);
    p->SetFrame(frame, 1);
    TheTaskMgr.SetDeltaTime(kTaskSeconds, 1 / 30.0f);
    TheTaskMgr.SetDeltaTime(kTaskUISeconds, 1 / 30.0f);
    p->Poll();
    p->Poll();
    p->DrawShowing();
  }
  Send(p, "launch_parts", 100000, 1);
  Send(p, "launch_part");
  Send(p, "add_emit_rate", 1.5f);
  p->Enter();
  p->Poll();
  p->DrawShowing();
  Sphere s;
  p->MakeWorldSphere(s, true);
  p->UpdateSphere();
  if (anim) anim->SetKey(3);
  int n = 0;
  for (RndParticle* q = p->ActiveParticles(); q; q = q->next) FuzzCheck(++n <= p->MaxParticles());
  FuzzCheck(n == p->NumActiveParticles());
}

// A generator pairing its instances with the system's particles, driven back and forth.
void RunGenerator(RndGenerator* g, RndParticleSys* p, ObjectDir* dir) {
  g->SetParticleSys(p);
  for (float frame : {0.0f, 1.0f, 50.0f, 20.0f, 3000.0f, -5.0f}) {
    g->SetFrame(frame, 1);
    g->DrawShowing();
  }
  g->UpdateSphere();
  const std::string once = Saved(g);
  ReadBack(g, once);
  FuzzCheck(Saved(g) == once);
  auto* copy = new RndGenerator;
  copy->SetName("gen copy", dir);
  copy->Copy(g, Cvn::Object::kCopyFull);
  copy->SetFrame(0, 1);
  copy->SetFrame(10, 1);
  delete copy;
}

// Copies of every kind, then the current form read back to itself (twice, since each load
// reverses the preserved particles' order).
void Work(RndParticleSys* p, RndParticleSysAnim* anim, ObjectDir* dir) {
  Run(p, anim);
  for (auto type : {Cvn::Object::kCopyFull, Cvn::Object::kCopyShared, Cvn::Object::kCopyContentOnly}) {
    auto* copy = new RndParticleSys;
    copy->SetName("copy", dir);
    copy->Copy(p, type);
    Run(copy, nullptr);
    delete copy;
  }
  const std::string once = Saved(p);
  ReadBack(p, once);
  ReadBack(p, Saved(p));
  FuzzCheck(Saved(p) == once);
  if (anim) {
    const std::string a = Saved(anim);
    ReadBack(anim, a);
    FuzzCheck(Saved(anim) == a);
  }
}
}  // namespace

// The first byte: bit 0 little-endian; bit 2 a whole scene file (bit 1 its cached form), else a
// particle-system part, followed by an animation part with bit 1 and a generator part with bit 3;
// the rest is the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  ObjectDir* root = Root();
  if (size == 0 || size > (1 << 16)) return 0;
  const int freeAtStart = gParticlePool->NumFree();
  SeedRand(7);
  const uint8_t plan = data[0];
  if (plan & 4) {
    std::vector<uint8_t> scene(data, data + size);
    scene[0] = plan & 3;
    if (ObjectDir* dir = LoadSceneInput(scene.data(), scene.size(), "fz/parts.vesk")) {
      int n = 0;
      for (ObjDirItr<RndParticleSys> p(dir, true); p && n < 8; ++p, ++n) Work(p, nullptr, dir);
      for (ObjDirItr<RndParticleSysAnim> a(dir, true); a && n < 16; ++a, ++n) a->SetFrame(5, 1);
      for (ObjDirItr<RndGenerator> g(dir, true); g && n < 24; ++g, ++n) RunGenerator(g, g->ParticleSys(), dir);
      delete dir;
    }
    FuzzCheck(gParticlePool->NumFree() == freeAtStart);
    return 0;
  }
  FuzzStream s(data, size);
  auto* p = new RndParticleSys;
  p->SetName("sys", root);
  p->Load(s);
  RndParticleSysAnim* anim = nullptr;
  if (plan & 2) {
    anim = new RndParticleSysAnim;
    anim->SetName("anim", root);
    anim->Load(s);
    anim->SetParticleSys(p);
  }
  RndGenerator* gen = nullptr;
  if (plan & 8) {
    gen = new RndGenerator;
    gen->SetName("gen", root);
    gen->Load(s);
  }
  Work(p, anim, root);
  if (gen) RunGenerator(gen, p, root);
  delete gen;
  delete anim;
  delete p;
  // What an old bounce plane made.
  delete root->FindObject("sys_bounce.trans", false);
  FuzzCheck(gParticlePool->NumFree() == freeAtStart);
  return 0;
}
