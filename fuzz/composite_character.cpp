// Fuzz target: composite character records of every revision read from damaged bytes (the first
// byte picks the character's place and the byte order, the next four the revision; the rest is
// what follows the character part), at the root of its file or inside another directory, then
// synced, entered, polled, described and copied. Nothing may crash, and a root character's
// record reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/CompositeCharacter.h"
#include "character/Char.h"
#include "character/CharClipSamples.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void CompositeSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(rnd (shadow_plane 0 0 1 0))"
        " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Cam (types)) (Trans (types))"
        " (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types)) (TexRenderer (types))"
        " (Poll (types)) (ColorPalette (types)) (OutfitConfig (types)) (LayerDir (types)) (PatchRenderer (types))"
        " (BandSwatch (types)) (Character (types)) (CharDriver (types)) (CharClipSet (types)) (Waypoint (types))"
        " (CompositeCharacter (types (drum))) (tattoos (arm 0 arm_proxy)))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndDir);
    CharClipSamples::Init();
    CharInit();
    TheRnd = new NullRnd;
    TheTaskMgr.Init();
    BandInit();
    return true;
  }();
  (void)sDone;
}

void CompositeWork(CompositeCharacter* c) {
  c->SyncObjects();
  c->Enter();
  c->Poll();
  c->DircutFile("dircut3");
  CompositeCharacter::FlagString(c->PlayFlags());
  c->SetSkinColor(c->SkinColorIndex(), true);
  c->SetEyeColor(c->EyeColorIndex());
  c->Deform();
  DataArray* cfg = c->MakeConfig();
  cfg->Release();
  CompositeCharacter copy;
  copy.Copy(c, Cvn::Object::kCopyFull);
  c->Exit();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  CompositeSetup();
  const bool inside = data[0] & 2;
  const bool little = data[0] & 1;
  uint32_t rev = 0;
  std::memcpy(&rev, data + 1, 4);
  RndDir* scene = new RndDir;
  scene->SetName("scene", scene);
  CompositeCharacter* c = new CompositeCharacter;
  c->SetName(inside ? "c" : "scene", inside ? static_cast<ObjectDir*>(scene) : c);
  ObjectDir* home = inside ? static_cast<ObjectDir*>(scene) : c;
  for (const char* name : {"skin.pal", "eyes.pal"}) {
    ColorPalette* p = new ColorPalette;
    p->Colors().assign(3, Cvn::Color(0.5f, 0.25f, 1));
    p->SetName(name, home);
  }
  // The character part as a plain character in the same place writes it, then the damaged rest.
  MemStream s(little);
  s << rev;
  {
    Character plain;
    plain.SetName(inside ? "plain" : "scene", inside ? static_cast<ObjectDir*>(scene) : &plain);
    plain.Save(s);
  }
  s.Write(data + 5, int(size - 5));
  s.Seek(0, BinStream::kSeekBegin);
  const int revs = Cvn::Object::NumRevs();
  c->PreLoad(s);
  c->PostLoad(s);
  if (Cvn::Object::NumRevs() != revs) std::abort();
  CompositeWork(c);
  if (!inside) FuzzCheckReadsBack(c);
  delete c;
  delete scene;
  return 0;
}
