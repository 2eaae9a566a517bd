/*
 * Sets up venue objects from their descriptions by working the objects themselves. VenueGenObject
 * looks for four keys, checks that the object is of the class each key needs, and hands over to a
 * helper for camera keyframes, crowd places, a light preset's captured look or stage arrangements.
 * Capture and stage put the scene into the wanted state, have the object record it, and then put
 * back the old look or arrangement 0. The helpers share the number readers and report bad input
 * with a notice and false, which can leave an object partly set up.
 */
#include "scenetool/VenueGen.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bandobjects/ColorPalette.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Character.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "render/Dir.h"
#include "util/MakeString.h"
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
  // Copied only once the whole list has passed, so a missing or malformed key leaves the caller's
  // defaults in out.
  for (int i = 0; i < count; i++) out[i] = k->Float(i + 1);
  return true;
}

// The same as VenueGenNumbers, but a missing key is also a failure, with its own notice.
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
  // Builds the keyframe aside and appends it last, so a failed description adds no keyframe. Field
  // of view, screen offset and targets carry over from the one before; position, hold and move
  // must be given each time.
  ObjVector<CamShotFrame>& keys = shot->Keyframes();
  CamShotFrame key(shot);
  // Needs a keyframe already in the list, which VenueGenLook provides by making the first one from
  // the look itself.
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
  // Nothing follows this keyframe yet. The next one, if there is one, fills the blend in through
  // its (move), so the last keyframe keeps 0.
  key.mBlend = 0;
  float screen[2] = {0, 0};
  if (!VenueGenNumbers(d, "screen", screen, 2, where, found)) return false;
  if (found) key.mScreenOffset.Set(screen[0], screen[1]);
  if (DataArray* at = d->FindArray(Symbol("at"), false)) {
    // A given (at) replaces the carried targets and does not add to them; an empty (at) therefore
    // leaves none and is refused below.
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
    // Must come before the push_back, while back() is still the keyframe before: a (then) with
    // (move 30) sets the earlier keyframe's blend to 30.
    keys.back().mBlend = move;
  }
  keys.push_back(key);
  return true;
}

// Replaces the shot's keyframes. On failure the shot keeps those made so far, and CacheFrames is
// not called.
bool VenueGenLook(CamShot* shot, DataArray* look, ObjectDir* dir, const char* where) {
  shot->Keyframes().clear();
  if (!VenueGenKey(shot, look, dir, true, where)) return false;
  for (int i = 1; i < look->Size(); i++) {
    DataArray* then = look->Type(i) == kDataArray ? look->Array(i) : nullptr;
    // The look's own (from), (fov) and the like sit in the same array and were read for the first
    // keyframe, so everything but (then ...) is passed over.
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
  // The unsigned product wraps by design. The top 24 bits fit a float exactly, so the result is at
  // least 0 and always below 1.
  float Next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

bool VenueGenRows(WorldCrowd* crowd, DataArray* rows, const char* where) {
  // Both counts must be whole numbers of at least 1; this also ensures that elements 1 and 2 exist
  // before they are read.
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
  // Keeps pointers into the crowd's own list, so that list must not grow or shrink while the rows
  // are placed. Definitions without a multimesh have nowhere to put instances and are left out.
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
    // An empty palette counts as none, which also keeps the remainder by NumColors below from
    // dividing by zero.
    if (pal && pal->NumColors() == 0) pal = nullptr;
    palettes.push_back(pal);
    d->mUseRandomColor = pal != nullptr;
  }
  // Each (rows) starts its own sequence, so changing one block does not disturb another; blocks
  // with the same seed draw the same numbers.
  VenueGenRand rand{uint32_t(seed)};
  // The range includes both ends: 5 columns from 0 to 8 stand 2 apart. A single column or row
  // stands at the first value.
  const float dx = cols > 1 ? (x[1] - x[0]) / float(cols - 1) : 0;
  const float dy = numRows > 1 ? (y[1] - y[0]) / float(numRows - 1) : 0;
  for (int r = 0; r < numRows; r++) {
    for (int c = 0; c < cols; c++) {
      Transform t;
      t.Reset();
      // Odd rows move sideways by a fraction of the spacing: with spacing 2 and stagger 0.5 they
      // shift by 1, so their last place lies past the end of the x range.
      float shift = (r % 2) * stagger * dx;
      // One draw at a time: the order of a call's arguments is the compiler's.
      const float jx = jitter * (2 * rand.Next() - 1);
      // Both jitter draws are made even when jitter is 0, so changing the jitter moves people
      // without changing which character stands where.
      const float jy = jitter * (2 * rand.Next() - 1);
      t.v.Set(x[0] + dx * float(c) + shift + jx, y[0] + dy * float(r) + jy, z);
      // Scales the draw to an index: with 3 definitions, 0.5 gives 1.5 and so definition 1.
      const size_t k = size_t(rand.Next() * float(defs.size())) % defs.size();
      RndMultiMesh::Instance inst(t);
      if (ColorPalette* pal = palettes[k]) {
        // This extra draw happens only for a character with a palette, so adding or removing a
        // palette changes the sequence for the places after it.
        inst.color = pal->GetColor(int(rand.Next() * float(pal->NumColors())) % pal->NumColors());
      }
      defs[k]->mMMesh->mInstances.push_back(inst);
    }
  }
  return true;
}

bool VenueGenPlacements(WorldCrowd* crowd, DataArray* placements, const char* where) {
  // Has to come before the rows, which place only characters that have a multimesh. Several (rows)
  // add to the same instances, and those placed before a failure stay.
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
  // The entry is (PROPERTY VALUE); VenueGenCapture has checked that it has two elements. An array
  // that is not three numbers is passed on unchanged.
  if (entry->Type(1) != kDataArray) return entry->Node(1);
  DataArray* c = entry->Array(1);
  bool colour = c->Size() == 3;
  for (int i = 0; colour && i < 3; i++) colour = VenueGenIsNumber(c, i);
  if (!colour) return entry->Node(1);
  int packed = 0;
  for (int i = 0; i < 3; i++) {
    float v = c->Float(i);
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    // Red goes in the lowest byte, and fractions are cut off: (1 0.5 0) becomes 255 + 127 * 256 =
    // 32767.
    packed |= int(v * 255) << (8 * i);
  }
  return DataNode(packed);
}

// Gives the listed objects the wanted values for a moment, has the preset record them through its
// set_preset message, and restores the old values.
bool VenueGenCapture(LightPreset* preset, DataArray* capture, ObjectDir* dir, const char* where) {
  struct Saved {
    Cvn::Object* obj;
    Symbol prop;
    DataNode value;
  };
  // Holds the old values in the order they were changed. They are restored backwards, so a
  // property listed twice ends at its first, original value.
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
      // The old value has to be saved before SetProperty changes it.
      saved.push_back({obj, p->Sym(0), *now});
      obj->SetProperty(p->Sym(0), VenueGenValue(p));
    }
  }
  // A preset is recorded only when every property was found and set; the values are restored in
  // either case.
  if (ok) {
    DataArrayPtr msg(DataNode(static_cast<Cvn::Object*>(preset)), DataNode(Symbol("set_preset")));
    preset->Handle(msg.Ptr(), true);
  }
  // The directory keeps its own look; the preset keeps the captured one.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->obj->SetProperty(it->prop, it->value);
  return ok;
}
}  // namespace

// ---- Stage arrangements ---------------------------------------------------------------------

int VenueGenMember(const char* name) {
  // The index found here is the member number used throughout the stage code, so it depends on the
  // order of sCharNames. -1 marks an object that is not a band member.
  for (int k = 0; k < TqWaypointConfiguration::kNumMembers; k++) {
    if (std::strcmp(name, TqCharacter::sCharNames[k]) == 0) return k;
  }
  return -1;
}

// (NAME (pos X Y Z) [(rot X Y Z)] [(stand 0|1)]): a place, rotated in degrees.
bool VenueGenPlace(DataArray* d, Transform& xfm, const char* where) {
  float pos[3], rot[3] = {0, 0, 0};
  bool found = false;
  if (!VenueGenRequired(d, "pos", pos, 3, where) || !VenueGenNumbers(d, "rot", rot, 3, where, found)) return false;
  xfm.Reset();
  // The angles are given in degrees and turned into radians here: 90 becomes about 1.571. Without
  // (rot) they are all zero.
  MakeRotMatrix(Vector3(rot[0], rot[1], rot[2]) * kVenueGenDegToRad, xfm.m, false);
  xfm.v.Set(pos[0], pos[1], pos[2]);
  return true;
}

// The band is not in the venue: stand-ins of its members take the places, the configuration
// records each arrangement as a stage manager would, and the stand-ins go, leaving the members'
// names for the band the director hands over.
bool VenueGenStage(TqWaypointConfiguration* config, DataArray* stage, ObjectDir* dir, const char* where) {
  RndDir* band = new RndDir;
  band->SetName("band", band);
  for (const char* name : TqCharacter::sCharNames) {
    Cvn::Object* c = Cvn::Object::NewObject(Symbol("Character"));
    if (c) c->SetName(name, band);
  }
  config->SetBand(band);
  // Every arrangement's places; arrangement 0 is where everyone stands unless another says.
  struct Place {
    RndTransformable* trans;
    int member;
    Transform xfm;
    bool stand;
  };
  std::vector<std::vector<Place>> arrangements(TqWaypointConfiguration::kNumConfigs);
  // Marks the arrangements the description lists; the others are not stored.
  std::vector<bool> given(TqWaypointConfiguration::kNumConfigs, false);
  bool ok = true;
  for (int i = 1; ok && i < stage->Size(); i++) {
    DataArray* a = stage->Type(i) == kDataArray ? stage->Array(i) : nullptr;
    if (!a || a->Size() < 2 || a->Type(0) != kDataInt || a->Int(0) < 0 || a->Int(0) >= TqWaypointConfiguration::kNumConfigs) {
      TheDebug.Notify(kNoticeScene, "%s: each of stage is (INDEX (NAME (pos X Y Z) ...) ...), INDEX 0 to 10", where);
      ok = false;
      break;
    }
    const int index = a->Int(0);
    given[size_t(index)] = true;
    for (int j = 1; ok && j < a->Size(); j++) {
      DataArray* p = a->Type(j) == kDataArray ? a->Array(j) : nullptr;
      if (!p || p->Size() < 2 || (p->Type(0) != kDataSymbol && p->Type(0) != kDataString)) {
        TheDebug.Notify(kNoticeScene, "%s: arrangement %d: each place is (NAME (pos X Y Z) ...)", where, index);
        ok = false;
        break;
      }
      Place place{nullptr, VenueGenMember(p->Str(0)), Transform(), true};
      if (place.member >= 0) {
        place.trans = band->Find<RndTransformable>(p->Str(0), false);
      } else {
        place.trans = dir->Find<RndTransformable>(p->Str(0), false);
      }
      if (!place.trans) {
        TheDebug.Notify(kNoticeScene, "%s: arrangement %d names no transformable %s", where, index, p->Str(0));
        ok = false;
        break;
      }
      // The drummer sits at the kit unless told.
      float stand = place.member == 3 ? 0 : 1;
      bool found = false;
      // Without (stand) the default chosen above remains, because VenueGenNumbers leaves its
      // output alone when the key is missing.
      ok = VenueGenPlace(p, place.xfm, where) && VenueGenNumbers(p, "stand", &stand, 1, where, found);
      place.stand = stand != 0;
      arrangements[size_t(index)].push_back(place);
    }
  }
  if (ok && !given[0]) {
    TheDebug.Notify(kNoticeScene, "%s: the stage has no arrangement 0", where);
    ok = false;
  }
  // Every member needs a place in arrangement 0, because the other arrangements fall back on it
  // for anyone they do not mention.
  for (int k = 0; ok && k < TqWaypointConfiguration::kNumMembers; k++) {
    bool placed = false;
    for (const Place& p : arrangements[0]) placed = placed || p.member == k;
    if (!placed) {
      TheDebug.Notify(kNoticeScene, "%s: arrangement 0 does not place %s", where, TqCharacter::sCharNames[k]);
      ok = false;
    }
  }
  if (ok) {
    // Track each other object once, from where it stands now.
    auto& objects = config->Objects();
    for (const auto& a : arrangements) {
      for (const Place& p : a) {
        // Members are not added here: the loops below count on the first kNumMembers objects being
        // the members, in the order of sCharNames. Other objects go after them, once each, however
        // many arrangements name them.
        if (p.member >= 0) continue;
        bool tracked = false;
        for (const auto& e : objects) tracked = tracked || e.mTrans.Ptr() == p.trans;
        if (tracked) continue;
        objects.push_back(objects.MakeElem());
        objects.back().SetTrans(p.trans);
      }
    }
    std::vector<Transform> home(objects.size());
    // Taken before any arrangement moves the objects, since SetLocalXfm below overwrites where
    // they stood.
    for (size_t e = 0; e < objects.size(); e++) home[e] = objects[e].mTrans->LocalXfm();
    // Ascending order matters: arrangement 0 is stored first, and later ones read its entries as
    // their starting point. An arrangement 2 that names one member moves that one and leaves the
    // rest where arrangement 0 has them.
    for (int index = 0; index < TqWaypointConfiguration::kNumConfigs; index++) {
      if (!given[size_t(index)]) continue;
      // Arrangement 0's places (the objects' own for 0), then this one's.
      for (size_t e = 0; e < objects.size(); e++) {
        Transform xfm = index == 0 ? home[e] : objects[e].mXfms[0];
        bool stand = index == 0 ? true : objects[e].mStand[0];
        // The search runs to the end, so if an arrangement names an object twice, the last place
        // wins.
        for (const Place& p : arrangements[size_t(index)]) {
          if (p.trans != objects[e].mTrans.Ptr()) continue;
          xfm = p.xfm;
          stand = p.stand;
        }
        objects[e].mTrans->SetLocalXfm(xfm);
        if (e < size_t(TqWaypointConfiguration::kNumMembers)) {
          // Only members have a stand property, named after them; for other objects the flag is
          // worked out but not set.
          config->SetProperty(Symbol(MakeString("%s_stand", TqCharacter::sCharNames[e])), DataNode(stand ? 1 : 0));
        }
      }
      // The configuration is chosen by a bit, not by its index: arrangement 3 is 1 << 3 = 8. It
      // must be set after the objects are in place and before the store call that records them.
      config->SetConfiguration(1 << index);
      config->OnStoreConfiguration(nullptr);
    }
    // The venue is saved as arrangement 0 has it.
    config->SetConfiguration(1);
    config->ViewConfiguration();
  }
  delete band;
  return ok;
}

// The keys are handled independently, and an object with none of them succeeds. A key on the wrong
// class returns at once, while a helper's failure still lets the later keys run.
bool VenueGenObject(Cvn::Object* obj, DataArray* desc, ObjectDir* dir) {
  const char* where = Cvn::PathName(obj);
  bool ok = true;
  if (DataArray* look = desc->FindArray(Symbol("look"), false)) {
    auto* shot = dynamic_cast<CamShot*>(obj);
    if (!shot) {
      TheDebug.Notify(kNoticeScene, "%s: only a camera shot takes (look)", where);
      return false;
    }
    // The helper stands before && ok so that it runs even after an earlier failure; the other way
    // round it would be skipped.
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
  if (DataArray* stage = desc->FindArray(Symbol("stage"), false)) {
    auto* config = dynamic_cast<TqWaypointConfiguration*>(obj);
    if (!config) {
      TheDebug.Notify(kNoticeScene, "%s: only a stage configuration takes (stage)", where);
      return false;
    }
    ok = VenueGenStage(config, stage, dir, where) && ok;
  }
  return ok;
}
