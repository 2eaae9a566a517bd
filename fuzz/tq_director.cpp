// Fuzz target: venue director records read from damaged bytes at any revision, then copied, saved
// and read back, and driven through its song messages without an outfit loader and with one in
// an empty world. Nothing may crash, hang or leak, and the record reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "bandobjects/TqDirector.h"
#include "character/OutfitLoader.h"
#include "script/Msg.h"
#include "support/FuzzEnv.h"
#include "world/WorldDir.h"

namespace {
void DirectorFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (WorldDir (types))"
        " (OutfitLoader (types (show (category (songs (outfits (demo))) (lyric_font (outfits (f)))"
        "   (v1 (outfits (slot))) (s1 (outfits (slot)))))))"
        " (TqDirector (types (show (pick_venue () arena) (pick_intro_shot ($w) 7)))))");
    TqDirector::Register();
    WorldDir::Init();
    return true;
  }();
  (void)sDone;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  DirectorFuzzSetup();
  FuzzStream s(data, size);
  WorldDir* world = new WorldDir;
  world->SetName("global", world);
  TqDirector* d = new TqDirector;
  d->SetName("tqdirector", world);
  d->Load(s);
  FuzzCheckReadsBack(d);
  FuzzCheck(!(d->IsDreamscape() && d->IsHistorical()));
  TqDirector copy;
  copy.Copy(d, Cvn::Object::kCopyFull);
  FuzzCheck(copy.Venue() == d->Venue());
  // Without a loader the song messages do nothing; with one in an empty world nothing loads.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) {
      OutfitLoader* l = new OutfitLoader;
      l->SetName("OutfitLoader.outfit", world);
      l->SetType(Symbol("show"));
      d->SetType(Symbol("show"));
      d->SetOutfitLoader(l);
    }
    for (const char* cat : {"v1", "s1", ""}) d->Handle(Message(Symbol("venue_path"), Symbol(cat)), false);
    d->Handle(Message(Symbol("save_song")), false);
    d->Handle(Message(Symbol("on_outfit_load_started"), "none"), false);
    d->Enter();
    d->Poll();
    d->Exit();
  }
  delete world;
  return 0;
}
