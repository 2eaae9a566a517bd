// CharDesc: reading a character description and configuring a composite character from it.
#include "bandobjects/CharDesc.h"

#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/PatchDir.h"
#include "character/OutfitLoader.h"
#include "platform/Debug.h"
#include "platform/System.h"

// The patch owns its dir and deletes it here. The header deletes the copy operations so that two
// patches cannot end up deleting the same dir.
CharDesc::Patch::~Patch() { delete dir; }

// The count starts at 1 for the creator, so a single Release without an AddRef before it deletes
// the object.
CharDesc::CharDesc(DataArray* description)
    : mDesc(description),
      mTattooDefs(SystemConfig(Symbol("objects"), Symbol("CompositeCharacter"), Symbol("tattoos"))),
      mRefs(1) {
  // Without the tattoo definitions ConfigureChar skips its tattoo loop; the rest of the
  // description is still applied.
  if (!mTattooDefs) {
    TheDebug.Notify(kNoticeChar, "the configuration has no tattoos (objects CompositeCharacter tattoos)");
  }
  // A virtual call from a constructor runs CharDesc's own version, so an override in a derived
  // class is not reached from here.
  SetupPatches();
}

CharDesc::~CharDesc() {
  for (Patch* p : mPatches) delete p;
  for (Patch* p : mTattooPatches) delete p;
  mPatches.clear();
  mTattooPatches.clear();
}

// With one AddRef the count goes 1, 2, then 1 and 0 over two calls, and the second call deletes
// the object. A caller must not touch the description after giving up its own reference.
void CharDesc::Release() {
  if (--mRefs <= 0) delete this;
}

// Scans the top level in order, so the first of two entries with the same key wins. Elements that
// are not arrays, empty arrays and arrays that do not start with a symbol are passed over.
DataArray* CharDesc::Entry(Symbol key) const {
  if (!mDesc) return nullptr;
  for (int i = 0; i < mDesc->Size(); i++) {
    if (mDesc->Type(i) != kDataArray) continue;
    DataArray* a = mDesc->Array(i);
    if (a->Size() > 0 && a->Type(0) == kDataSymbol && a->LiteralSym(0) == key) return a;
  }
  return nullptr;
}

DataArray* CharDesc::OutfitEntry(Symbol category) const {
  DataArray* outfits = Entry(Symbol("outfit"));
  // Element 0 is the key "outfit" itself, so the categories start at 1. A missing outfit entry
  // ends the loop at once and gives null.
  for (int i = 1; outfits && i < outfits->Size(); i++) {
    if (outfits->Type(i) != kDataArray) continue;
    DataArray* e = outfits->Array(i);
    if (e->Size() > 0 && e->ForceSym(0) == category) return e;
  }
  return nullptr;
}

// An entry with a key but no value, such as (attitude), has size 1 and reads as the fallback, just
// like a missing entry.
int CharDesc::IntAt(const char* key, int fallback) const {
  DataArray* e = Entry(Symbol(key));
  return e && e->Size() > 1 ? e->Int(1) : fallback;
}

float CharDesc::FloatAt(const char* key, float fallback) const {
  DataArray* e = Entry(Symbol(key));
  return e && e->Size() > 1 ? e->Float(1) : fallback;
}

Symbol CharDesc::GetGender() const {
  DataArray* e = Entry(Symbol("gender"));
  return e && e->Size() > 1 ? e->ForceSym(1) : Symbol();
}
int CharDesc::GetAttitude() const { return IntAt("attitude", 0); }
int CharDesc::SkinColor() const { return IntAt("skin_color_index", 0); }
int CharDesc::EyeColor() const { return IntAt("eye_color_index", 0); }
int CharDesc::EyebrowColor() const { return IntAt("eyebrow_color_index", 0); }
// 0.5 for both height and weight is the middle of the unit square that CharDeform covers, and also
// what a new CompositeCharacter starts with.
float CharDesc::Height() const { return FloatAt("height", 0.5f); }
float CharDesc::Weight() const { return FloatAt("weight", 0.5f); }

Symbol CharDesc::SelectedOutfit(Symbol category) const {
  DataArray* e = OutfitEntry(category);
  return e && e->Size() > 1 ? e->ForceSym(1) : Symbol();
}

// Builds both patch lists by appending, without clearing them first; the constructor calls it once
// while they are empty.
void CharDesc::SetupPatches() {
  if (!mDesc) return;
  static const Symbol kPatch("patch");
  if (DataArray* outfits = Entry(Symbol("outfit"))) {
    for (int i = 1; i < outfits->Size(); i++) {
      if (outfits->Type(i) != kDataArray) continue;
      DataArray* e = outfits->Array(i);
      DataArray* patch = e->Size() > 0 ? e->FindArray(kPatch, false) : nullptr;
      // A category without a patch entry gets no Patch, so PatchProxy answers null for it.
      if (!patch) continue;
      PatchDir* dir = new PatchDir;
      // The dir is made even when the patch entry holds no array. Such a category yields an empty
      // dir rather than null.
      if (patch->Size() > 1 && patch->Type(1) == kDataArray) dir->LoadArray(patch->Array(1));
      mPatches.push_back(new Patch(e->ForceSym(0), dir));
    }
  }
  if (DataArray* tattoos = Entry(Symbol("tattoo"))) {
    for (int i = 1; i < tattoos->Size(); i++) {
      if (tattoos->Type(i) != kDataArray) continue;
      DataArray* e = tattoos->Array(i);
      if (e->Size() < 1) continue;
      PatchDir* dir = new PatchDir;
      // In a tattoo entry the patch data is element 1 itself, not a keyed sub-array as in an
      // outfit entry.
      if (e->Size() > 1 && e->Type(1) == kDataArray) dir->LoadArray(e->Array(1));
      mTattooPatches.push_back(new Patch(e->ForceSym(0), dir));
    }
  }
}

int CharDesc::OutfitColor(Symbol category, Symbol, int which) {
  DataArray* e = OutfitEntry(category);
  DataArray* colors = e ? e->FindArray(Symbol("colors"), false) : nullptr;
  // Element 0 is the key, so option which sits at which + 1. For (colors 3 7) the size is 3: which
  // 0 gives 3, which 1 gives 7, and which 2 gives 0 because 2 + 1 reaches the size.
  if (!colors || which < 0 || which + 1 >= colors->Size()) return 0;
  return colors->Int(which + 1);
}

// The first patch with the name wins. The returned dir still belongs to its Patch and dies with
// the CharDesc, so callers must not delete it.
PatchDir* CharDesc::FindPatchDir(const std::vector<Patch*>& list, Symbol name) {
  for (Patch* p : list) {
    if (p->name == name) return p->dir;
  }
  return nullptr;
}

PatchDir* CharDesc::PatchProxy(Symbol category, Symbol) { return FindPatchDir(mPatches, category); }

PatchDir* CharDesc::TattooPatchProxy(Symbol tattoo) { return FindPatchDir(mTattooPatches, tattoo); }

// A character that has no outfit loader yet is left as it is.
void CharDesc::UpdatePref(CompositeCharacter* c, Symbol category, Symbol outfit) {
  if (c && c->GetOutfitLoader()) c->GetOutfitLoader()->Select(category, outfit, 1);
}

// Pushes the whole description onto the character. Keys the description lacks are applied with
// their fallbacks, so they overwrite what the character had instead of leaving it.
void CharDesc::ConfigureChar(CompositeCharacter* c) {
  if (!c || !mDesc) return;
  if (DataArray* outfits = Entry(Symbol("outfit"))) {
    for (int i = 1; i < outfits->Size(); i++) {
      if (outfits->Type(i) != kDataArray) continue;
      DataArray* e = outfits->Array(i);
      if (e->Size() < 2) continue;
      const Symbol category = e->ForceSym(0), outfit = e->ForceSym(1);
      UpdatePref(c, category, outfit);
      // Both colour options are set for each category; one the description lacks is set to 0.
      for (int which = 0; which < 2; which++) c->SetOutfitColor(category, which, OutfitColor(category, outfit, which));
      c->SetPatch(category, PatchProxy(category, outfit));
    }
  }
  // Walks the configured tattoos rather than the description's own. A tattoo the description lacks
  // is therefore passed with a null patch.
  for (int i = 1; mTattooDefs && i < mTattooDefs->Size(); i++) {
    if (mTattooDefs->Type(i) != kDataArray) continue;
    DataArray* def = mTattooDefs->Array(i);
    // A definition needs its tattoo name at 0 and its target at 2, hence at least three elements.
    if (def->Size() < 3) continue;
    const Symbol tattoo = def->ForceSym(0), target = def->ForceSym(2);
    c->SetTattooPatch(target, tattoo, TattooPatchProxy(tattoo));
  }
  c->SetSkinColor(SkinColor(), true);
  c->SetEyeColor(EyeColor());
  c->SetEyebrowColor(EyebrowColor());
  c->SetAttitude(GetAttitude());
  c->SetWeight(Weight());
  c->SetHeight(Height());
}

// The message's own arguments start at index 2. The data is returned as the description's array
// itself, or 0 when there is none.
DataNode CharDesc::Handle(DataArray* msg, bool warn) {
  const Symbol sel = Cvn::MsgSelector(msg);
  static const Symbol kName("get_char_name"), kData("get_char_data"), kGender("get_gender"),
      kSelected("selected_outfit"), kConfigure("configure_char");
  if (sel == kName) return DataNode(CharName());
  if (sel == kData) return mDesc ? DataNode(mDesc, kDataArray) : DataNode(0);
  if (sel == kGender) return DataNode(GetGender());
  if (sel == kSelected) return DataNode(SelectedOutfit(msg->ForceSym(2)));
  if (sel == kConfigure) {
    CompositeCharacter* c = dynamic_cast<CompositeCharacter*>(msg->GetObj(2));
    if (c) ConfigureChar(c);
    else TheDebug.Notify(kNoticeChar, "configure_char: %s is no composite character", Cvn::PathName(msg->GetObj(2)));
    return DataNode(0);
  }
  if (warn) Cvn::ReportUnhandled(this, msg);
  // The kDataUnhandled type lets a caller tell an unknown message from one that was answered with
  // 0.
  return DataNode(kDataUnhandled, 0);
}
