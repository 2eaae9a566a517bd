// RndOverlay: the overlays made from the configuration and found by name.
#include "render/RndOverlay.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

std::vector<RndOverlay*>& RndOverlay::sOverlays = *new std::vector<RndOverlay*>;

void RndOverlay::Init() {
  Terminate();
  DataArray* defs = SystemConfig("rnd", "overlays");
  for (int i = 1; defs && i < defs->Size(); i++) {
    DataArray* def = defs->Type(i) == kDataArray ? defs->Array(i) : nullptr;
    if (!def || def->Size() < 1 || def->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeRnd, "overlays: each definition begins with its name");
      continue;
    }
    RndOverlay* o = new RndOverlay(def->LiteralSym(0));
    def->FindData("showing", o->mShowing, false);
    sOverlays.push_back(o);
  }
}

void RndOverlay::Terminate() {
  for (RndOverlay* o : sOverlays) delete o;
  sOverlays.clear();
}

RndOverlay* RndOverlay::Find(Symbol name, bool fail) {
  for (RndOverlay* o : sOverlays) {
    if (o->mName == name) return o;
  }
  if (fail) TheDebug.Notify(kNoticeRnd, "no overlay %s in the configuration", name);
  return nullptr;
}
