#include "scenetool/VenueGen.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bandobjects/ColorPalette.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"

namespace {
constexpr float kVenueGenDegToRad = 0.017453292f;

bool VenueGenIsNumber(const DataArray* a, int i) {
  return i < a->Size() && (a->Type(i) == kDataInt || a->Type(i) == kDataFloat);
}

// (KEY N ...) under a: count numbers after the key into out. False, with a notice, when it is
// there but holds other than count numbers; missing is left to the caller (found says which).
bool VenueGenNumbers(DataArray* a, const char* key, float* out, int count, const char* where, bool& found) {
  DataArray* k = a->FindArray(Symbol(key), false);
  found = k != nullptr;
  if (!k) return true;
  bool ok = k->Size() == count + 1;
  for (int i = 1; ok && i <= count; i++) ok = VenueGenIsNumber(k, i);
  if (!ok) {
    TheDebug.Notify(kNoticeScene, "%s: (%s) takes %d number%s", where, key, count, count == 1 ? "" : "s");
    return false;
  }
  for (int i = 0; i < count; i++) out[i] = k->Float(i + 1);
  return true;
}

bool VenueGenRequired(DataArray* a, const char* key, float* out, int count, const char* where) {
  bool found = false;
  if (!VenueGenNumbers(a, key, out, count, where, found)) return false;
  if (!found) TheDebug.Notify(kNoticeScene, "%s: (%s) is missing", where, key);
  return found;
}

// ---- Camera shots ---------------------------------------------------------------------------

// One keyframe of a (look) or a (then) description; targets carry over from the keyframe before
// when the description names none.
bool VenueGenKey(CamShot* shot, DataArray* d, ObjectDir* dir, bool first, const char* where) {
  ObjVector<CamShotFrame>& keys = shot->Keyframes();
  CamShotFrame key(shot);
  if (!first) key = keys.back();
  key.mWorldOffset.Reset();
  float from[3];
  if (!VenueGenRequired(d, "from", from, 3, where)) return false;
  key.mWorldOffset.v.Set(from[0], from[1], from[2]);
  bool found = false;
  float fov = 0;
  if (!VenueGenNumbers(d, "fov", &fov, 1, where, found)) return false;
  if (found) {
    key.mFieldOfView = fov * kVenueGenDegToRad;
  } else if (first) {
    TheDebug.Notify(kNoticeScene, "%s: (fov) is missing", where);
    return false;
  }
  float hold = 0;
  if (!VenueGenRequired(d, "hold", &hold, 1, where)) return false;
  key.mDuration = hold;
  key.mBlend = 0;
  float screen[2] = {0, 0};
  if (!VenueGenNumbers(d, "screen", screen, 2, where, found)) return false;
  if (found) key.mScreenOffset.Set(screen[0], screen[1]);
  if (DataArray* at = d->FindArray(Symbol("at"), false)) {
    key.mTargets.clear();
    for (int i = 1; i < at->Size(); i++) {
      RndTransformable* t = at->Type(i) == kDataSymbol || at->Type(i) == kDataString
                                ? dir->Find<RndTransformable>(at->Str(i), false)
                                : nullptr;
      if (!t) {
        TheDebug.Notify(kNoticeScene, "%s: (at) names no transformable %s", where,
                        at->Type(i) == kDataSymbol || at->Type(i) == kDataString ? at->Str(i) : "");
        return false;
      }
      key.mTargets.push_back(ShotTarget(shot));
      key.mTargets.back().SetEntity(t);
    }
  }
  if (key.mTargets.empty()) {
    TheDebug.Notify(kNoticeScene, "%s: the shot frames nothing: (at TARGET ...)", where);
    return false;
  }
  if (!first) {
    // The move into this keyframe is the blend of the one before.
    float move = 0;
    if (!VenueGenRequired(d, "move", &move, 1, where)) return false;
    keys.back().mBlend = move;
  }
  keys.push_back(key);
  return true;
}

bool VenueGenLook(CamShot* shot, DataArray* look, ObjectDir* dir, const char* where) {
  shot->Keyframes().clear();
  if (!VenueGenKey(shot, look, dir, true, where)) return false;
  for (int i = 1; i < look->Size(); i++) {
    DataArray* then = look->Type(i) == kDataArray ? look->Array(i) : nullptr;
    if (!then || then->Size() < 1 || then->Type(0) != kDataSymbol || then->Sym(0) != Symbol("then")) continue;
    if (!VenueGenKey(shot, then, dir, false, where)) return false;
  }
  shot->CacheFrames();
  return true;
}

// ---- Crowd placements -----------------------------------------------------------------------

// A small generator of our own, so that a crowd is laid out alike on every build.
struct VenueGenRand {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

bool VenueGenRows(WorldCrowd* crowd, DataArray* rows, const char* where) {
  if (rows->Size() < 3 || rows->Type(1) != kDataInt || rows->Type(2) != kDataInt || rows->Int(1) < 1 ||
      rows->Int(2) < 1) {
    TheDebug.Notify(kNoticeScene, "%s: (rows ROWS COLS ...) takes two counts", where);
    return false;
  }
  float x[2], y[2], z = 0, stagger = 0, jitter = 0, seed = 1;
  bool found = false;
  if (!VenueGenRequired(rows, "x", x, 2, where) || !VenueGenRequired(rows, "y", y, 2, where) ||
      !VenueGenRequired(rows, "z", &z, 1, where) || !VenueGenNumbers(rows, "stagger", &stagger, 1, where, found) ||
      !VenueGenNumbers(rows, "jitter", &jitter, 1, where, found) ||
      !VenueGenNumbers(rows, "seed", &seed, 1, where, found)) {
    return false;
  }
  const int numRows = rows->Int(1), cols = rows->Int(2);
  std::vector<WorldCrowd::CharData*> defs;
  for (WorldCrowd::CharData& d : crowd->Chars()) {
    if (d.mMMesh) defs.push_back(&d);
  }
  if (defs.empty()) {
    TheDebug.Notify(kNoticeScene, "%s: the crowd has no character to place", where);
    return false;
  }
  // The palette each definition's colours come from, when its template has one.
  std::vector<ColorPalette*> palettes;
  for (WorldCrowd::CharData* d : defs) {
    auto* pal = d->mChar ? dynamic_cast<ColorPalette*>(d->mChar->FindObject("random1.pal", false)) : nullptr;
    if (pal && pal->NumColors() == 0) pal = nullptr;
    palettes.push_back(pal);
    d->mUseRandomColor = pal != nullptr;
  }
  VenueGenRand rand{uint32_t(seed)};
  const float dx = cols > 1 ? (x[1] - x[0]) / float(cols - 1) : 0;
  const float dy = numRows > 1 ? (y[1] - y[0]) / float(numRows - 1) : 0;
  for (int r = 0; r < numRows; r++) {
    for (int c = 0; c < cols; c++) {
      Transform t;
      t.Reset();
      float shift = (r % 2) * stagger * dx;
      // One draw at a time: the order of a call's arguments is the compiler's.
      const float jx = jitter * (2 * rand.Next() - 1);
      const float jy = jitter * (2 * rand.Next() - 1);
      t.v.Set(x[0] + dx * float(c) + shift + jx, y[0] + dy * float(r) + jy, z);
      const size_t k = size_t(rand.Next() * float(defs.size())) % defs.size();
      RndMultiMesh::Instance inst(t);
      if (ColorPalette* pal = palettes[k]) {
        inst.color = pal->GetColor(int(rand.Next() * float(pal->NumColors())) % pal->NumColors());
      }
      defs[k]->mMMesh->mInstances.push_back(inst);
    }
  }
  return true;
}

bool VenueGenPlacements(WorldCrowd* crowd, DataArray* placements, const char* where) {
  crowd->CreateMeshes();
  for (int i = 1; i < placements->Size(); i++) {
    DataArray* p = placements->Type(i) == kDataArray ? placements->Array(i) : nullptr;
    if (!p || p->Size() < 1 || p->Type(0) != kDataSymbol || p->Sym(0) != Symbol("rows")) {
      TheDebug.Notify(kNoticeScene, "%s: each of placements is (rows ...)", where);
      return false;
    }
    if (!VenueGenRows(crowd, p, where)) return false;
  }
  return true;
}

// ---- Light presets --------------------------------------------------------------------------

// A colour (R G B) in 0..1 as the packed value colour properties take; anything else as written.
DataNode VenueGenValue(DataArray* entry) {
  if (entry->Type(1) != kDataArray) return entry->Node(1);
  DataArray* c = entry->Array(1);
  bool colour = c->Size() == 3;
  for (int i = 0; colour && i < 3; i++) colour = VenueGenIsNumber(c, i);
  if (!colour) return entry->Node(1);
  int packed = 0;
  for (int i = 0; i < 3; i++) {
    float v = c->Float(i);
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    packed |= int(v * 255) << (8 * i);
  }
  return DataNode(packed);
}

bool VenueGenCapture(LightPreset* preset, DataArray* capture, ObjectDir* dir, const char* where) {
  struct Saved {
    Cvn::Object* obj;
    Symbol prop;
    DataNode value;
  };
  std::vector<Saved> saved;
  bool ok = true;
  for (int i = 1; ok && i < capture->Size(); i++) {
    DataArray* e = capture->Type(i) == kDataArray ? capture->Array(i) : nullptr;
    Cvn::Object* obj = e && e->Size() >= 1 && (e->Type(0) == kDataSymbol || e->Type(0) == kDataString)
                           ? dir->FindObject(e->Str(0), false)
                           : nullptr;
    if (!obj) {
      TheDebug.Notify(kNoticeScene, "%s: each of capture is (OBJECT (PROPERTY VALUE) ...) of the directory", where);
      ok = false;
      break;
    }
    for (int k = 1; k < e->Size(); k++) {
      DataArray* p = e->Type(k) == kDataArray ? e->Array(k) : nullptr;
      const DataNode* now = p && p->Size() == 2 && p->Type(0) == kDataSymbol ? obj->Property(p->Sym(0), false) : nullptr;
      if (!now) {
        TheDebug.Notify(kNoticeScene, "%s: %s has no such property to capture", where, obj->Name());
        ok = false;
        break;
      }
      saved.push_back({obj, p->Sym(0), *now});
      obj->SetProperty(p->Sym(0), VenueGenValue(p));
    }
  }
  if (ok) {
    DataArrayPtr msg(DataNode(static_cast<Cvn::Object*>(preset)), DataNode(Symbol("set_preset")));
    preset->Handle(msg.Ptr(), true);
  }
  // The directory keeps its own look; the preset keeps the captured one.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->obj->SetProperty(it->prop, it->value);
  return ok;
}
}  // namespace

bool VenueGenObject(Cvn::Object* obj, DataArray* desc, ObjectDir* dir) {
  const char* where = Cvn::PathName(obj);
  bool ok = true;
  if (DataArray* look = desc->FindArray(Symbol("look"), false)) {
    auto* shot = dynamic_cast<CamShot*>(obj);
    if (!shot) {
      TheDebug.Notify(kNoticeScene, "%s: only a camera shot takes (look)", where);
      return false;
    }
    ok = VenueGenLook(shot, look, dir, where) && ok;
  }
  if (DataArray* placements = desc->FindArray(Symbol("placements"), false)) {
    auto* crowd = dynamic_cast<WorldCrowd*>(obj);
    if (!crowd) {
      TheDebug.Notify(kNoticeScene, "%s: only a crowd takes (placements)", where);
      return false;
    }
    ok = VenueGenPlacements(crowd, placements, where) && ok;
  }
  if (DataArray* capture = desc->FindArray(Symbol("capture"), false)) {
    auto* preset = dynamic_cast<LightPreset*>(obj);
    if (!preset) {
      TheDebug.Notify(kNoticeScene, "%s: only a light preset takes (capture)", where);
      return false;
    }
    ok = VenueGenCapture(preset, capture, dir, where) && ok;
  }
  return ok;
}
