// Fuzz target: the band's colour and patch records read from damaged bytes: colour palettes,
// outfit colour configurations, texture layer directories, packed patches and patch renderers,
// each in a directory that holds objects their references may name. Nothing may crash, and each
// record reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "support/FuzzEnv.h"

namespace {
void ColoursFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(rnd (shadow_plane 0 0 1 0)) (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Mat (types)) (Tex (types))"
        " (Cam (types)) (TexRenderer (types)) (Poll (types)) (ColorPalette (types)) (OutfitConfig (types))"
        " (LayerDir (types)) (PatchRenderer (types))"
        " (CompositeCharacter (types) (patch (stickers (shapes 3) (letters 5)))))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTex);
    BandInit();
    return true;
  }();
  (void)sDone;
}
}  // namespace

// The plan byte's bits 4 to 6 pick the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  ColoursFuzzSetup();
  FuzzStream s(data, size);
  PatchLayer::LoadSticker(Symbol("shapes"));
  PatchLayer::LoadSticker(Symbol("letters"));
  const int kind = (data[0] >> 4) % 5;
  RndDir* dir = new RndDir;
  dir->SetName("root", dir);
  (new RndMat)->SetName("a.mat", dir);
  (new RndTex)->SetName("a.tex", dir);
  auto* pal = new ColorPalette;
  pal->SetName("a.pal", dir);
  pal->Colors() = {Cvn::Color(1, 0, 0), Cvn::Color(0, 1, 0)};
  switch (kind) {
    case 0: {
      auto* p = new ColorPalette;
      p->SetName("b.pal", dir);
      p->Load(s);
      p->Sync();
      FuzzCheckReadsBack(p);
      break;
    }
    case 1: {
      auto* c = new OutfitConfig;
      c->SetName("a.cfg", dir);
      c->Load(s);
      c->Apply();
      c->SetColorIndex(0, 1);
      FuzzCheckReadsBack(c);
      break;
    }
    case 2: {
      auto* l = new LayerDir;
      l->SetName("a.layers", l);
      l->Load(s);
      for (LayerDir::Layer& layer : l->Layers()) l->RefreshLayer(layer, true);
      FuzzCheckReadsBack(l);
      delete l;
      break;
    }
    case 3: {
      PatchDir p;
      p.Load(s);
      for (PatchLayer& l : p.Layers()) {
        l.FlipX();
        l.FlipY();
      }
      FuzzCheckReadsBack(&p);
      break;
    }
    default: {
      auto* r = new PatchRenderer;
      r->SetName("a.patch", dir);
      r->Load(s);
      FuzzCheckReadsBack(r);
      break;
    }
  }
  delete dir;
  PatchLayer::UnloadAllStickers();
  return 0;
}
