// Fuzz target: the venue's population and props from damaged records. A crowd, a world instance,
// an event animation, a video screen or a reflection is built in a small fixed venue and saved;
// the input then rewrites the record's revision and damages its bytes, and the record is read
// back into a fresh object of the class. Each is worked as the show works it (the crowd's
// fullness and 3-D lists from the input, stale pairs among them; frames set, polled and drawn
// under a camera), and saved and read back to the same bytes. Everything made must go.
//
// Input: byte 0 the class (0 crowd, 1 instance, 2 event animation, 3 video screen,
// 4 reflection), byte 1 the revision written over the record's, byte 2 with bit 7 set keeps only
// byte 3 / 255 of the record; the rest is XORed over the record after its revision, and also
// gives the crowd its 3-D pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "character/Character.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Movie.h"
#include "render/MultiMesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"
#include "world/Crowd.h"
#include "world/EventAnim.h"
#include "world/Instance.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"
#include "world/World.h"

namespace {
void PropsSetup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (WorldDir (types)) (Group (types))"
               " (Environ (types)) (Trans (types)) (Cam (types)) (Mesh (types)) (Mat (types)) (Tex (types))"
               " (Character (types)) (WorldCrowd (types)) (WorldInstance (types)) (EventAnim (types))"
               " (VideoScreen (types)) (WorldReflection (types)) (Movie (types)) (EventTrigger (types)))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    WorldInit();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndMultiMesh);
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// The venue every record is read in: a camera, a crowd's templates and placement mesh, a
// screen's material, movie and target, and a trigger for the event keys.
struct PropsVenue {
  PropsVenue() {
    dir = new RndDir;
    dir->SetName("venue", dir);
    cam = new RndCam;
    cam->SetName("cam", dir);
    Transform t;
    t.Reset();
    t.v.Set(0, -40, 10);
    cam->SetLocalXfm(t);
    for (const char* name : {"a.char", "b.char"}) (new Character)->SetName(name, dir);
    (new RndMesh)->SetName("place.mesh", dir);
    (new RndMat)->SetName("screen.mat", dir);
    auto* movie = new RndMovie;
    movie->SetName("show.movie", dir);
    auto* tex = new RndTex;
    tex->SetName("show.tex", dir);
    movie->SetTex(tex);
    auto* target = new RndDir;
    target->SetName("singer", dir);
    target->SetSphere(Sphere(Vector3(0, 0, 0), 2));
    (new EventTrigger)->SetName("cue.trig", dir);
  }
  ~PropsVenue() {
    RndCam::sCurrent = nullptr;
    delete dir;
  }
  template <class T>
  T* Find(const char* name) {
    return dir->Find<T>(name, false);
  }
  RndDir* dir;
  RndCam* cam;
};

// The class's record, as the engine saves it, of an object worth reading.
Cvn::Object* PropsBuild(int which, PropsVenue& v) {
  switch (which) {
    case 0: {
      auto* crowd = new WorldCrowd;
      crowd->SetName("pit", v.dir);
      crowd->SetProperty(Symbol("placement_mesh"), DataNode(v.Find<RndMesh>("place.mesh")));
      for (const char* name : {"a.char", "b.char"}) {
        crowd->Chars().push_back(crowd->Chars().MakeElem());
        crowd->Chars().back().mChar = v.Find<Character>(name);
      }
      crowd->CreateMeshes();
      for (WorldCrowd::CharData& d : crowd->Chars()) {
        for (int k = 0; k < 5; k++) {
          Transform t;
          t.Reset();
          t.v.Set(float(k), 0, 0);
          d.mMMesh->mInstances.push_back(RndMultiMesh::Instance(t));
        }
      }
      return crowd;
    }
    case 1: {
      auto* inst = new WorldInstance;
      inst->SetName("rig.inst", v.dir);
      return inst;
    }
    case 2: {
      auto* anim = new EventAnim;
      anim->SetName("cues.anim", v.dir);
      for (float f : {0.0f, 10.0f}) {
        anim->Keys().push_back(anim->Keys().MakeElem());
        anim->Keys().back().mFrame = f;
        anim->Keys().back().mEvents.push_back(EventAnim::EventCall(anim));
        anim->Keys().back().mEvents.back().mDir = v.dir;
        anim->Keys().back().mEvents.back().mEvent = v.Find<EventTrigger>("cue.trig");
      }
      return anim;
    }
    case 3: {
      auto* screen = new VideoScreen;
      screen->SetName("big.screen", v.dir);
      screen->SetProperty(Symbol("screen_material"), DataNode(v.Find<RndMat>("screen.mat")));
      screen->SetProperty(Symbol("movie"), DataNode(v.Find<RndMovie>("show.movie")));
      screen->SetProperty(Symbol("target"), DataNode(v.Find<RndDir>("singer")));
      return screen;
    }
    default: {
      auto* refl = new WorldReflection;
      refl->SetName("floor.refl", v.dir);
      refl->Draws().push_back(v.Find<Character>("a.char"));
      return refl;
    }
  }
}

// The object worked through a few frames, as its owners drive it.
void PropsWork(Cvn::Object* o, PropsVenue& v, const uint8_t* data, size_t size) {
  v.cam->Select();
  if (auto* crowd = dynamic_cast<WorldCrowd*>(o)) {
    WorldCrowd::CharList pairs;
    for (size_t i = 0; i + 1 < size && pairs.size() < 8; i += 2) pairs.push_back({int(int8_t(data[i])) % 4, int(int8_t(data[i + 1])) % 9});
    const float fullness[] = {1, 0.5f, 0.25f, 1, 0};
    for (float f : fullness) {
      crowd->SetFullness(f, 1 - f);
      crowd->Set3DCharList(pairs, nullptr);
      crowd->SetRotateMode(int(f * 4));
      crowd->DrawShowing();
      crowd->Poll();
    }
    crowd->Set3DCharList({}, nullptr);
    crowd->Enter();
    crowd->Exit();
  }
  if (auto* anim = dynamic_cast<EventAnim*>(o)) {
    for (float f : {0.0f, 5.0f, 12.0f, 3.0f, 1e9f}) anim->SetFrame(f, 1);
    (void)anim->EndFrame();
  }
  if (auto* screen = dynamic_cast<VideoScreen*>(o)) {
    for (int i = 0; i < 3; i++) {
      TheTaskMgr.SetSecondsAndBeat(float(i), float(i) * 2, false);
      screen->Poll();
    }
    RndCam::sCurrent = nullptr;
    screen->Poll();
    v.cam->Select();
  }
  if (auto* refl = dynamic_cast<WorldReflection*>(o)) refl->DrawShowing();
  if (auto* inst = dynamic_cast<WorldInstance*>(o)) {
    inst->SyncDir();
    inst->DrawShowing();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  PropsSetup();
  FuzzDisc();
  if (size < 2 || size > (1 << 16)) return 0;
  int which = data[0] % 5;
  std::string record;
  {
    PropsVenue built;
    Cvn::Object* o = PropsBuild(which, built);
    record = FuzzSaved(o);
    delete o;
  }
  // The revision, then the damage.
  if (record.size() < 4) return 0;
  record[0] = record[1] = record[2] = 0;
  record[3] = char(data[1]);
  if (size > 3 && (data[2] & 0x80)) record.resize(4 + (record.size() - 4) * data[3] / 255);
  for (size_t i = 4; i < size && i < record.size(); i++) record[i] = char(uint8_t(record[i]) ^ data[i]);

  PropsVenue venue;
  Cvn::Object* o = PropsBuild(which, venue);
  MemStream s;
  s.Write(record.data(), int(record.size()));
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  PropsWork(o, venue, data + 2, size - 2);
  FuzzCheckReadsBack(o);
  delete o;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(SharedGroup::sGroups.empty());
  FuzzCheck(TheLoadMgr.Loaders().empty());
  return 0;
}
