// OutfitConfig: applying colour options to materials, the saved form, messages and properties.
#include "bandobjects/OutfitConfig.h"

#include "math/Rand.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// The configuration being loaded, and the one whose properties are being synced; property and
// load code run one at a time on the main thread.
int gOutfitCfgRev = 0;
OutfitConfig* gOutfitCfgOwner = nullptr;

// The PropSync overloads below receive only an option, not the configuration that holds it, so
// they reach it through this pointer.
void OutfitCfgReapply() {
  if (gOutfitCfgOwner) gOutfitCfgOwner->Apply();
}

// Reads the fields in the order Save writes them. Load has to set gOutfitCfgRev first, because
// revision 0 has no secondary palette.
void OutfitCfgReadMatOption(BinStream& s, OutfitConfig::MatOption& m) {
  s >> m.mMat >> m.mPrimaryPalette;
  if (gOutfitCfgRev >= 1) s >> m.mSecondaryPalette;
  m.mTextures.Load(s, true);
}
}  // namespace

OutfitConfig::MatOption::MatOption(Cvn::Object* owner)
    : mMat(owner), mPrimaryPalette(owner), mSecondaryPalette(owner), mTextures(owner) {}

OutfitConfig::OutfitConfig() : mColors(this) {}

OutfitConfig::~OutfitConfig() {
  // Otherwise a later reapply could follow a pointer to a destroyed configuration.
  if (gOutfitCfgOwner == this) gOutfitCfgOwner = nullptr;
}

void OutfitConfig::Init() {
  REGISTER_OBJ_FACTORY(ColorPalette);
  REGISTER_OBJ_FACTORY(OutfitConfig);
}

void OutfitConfig::Enter() { RndPollable::Enter(); }

void OutfitConfig::Apply() {
  for (const ColorOption& o : mColors) {
    const int index = o.mColorIndex;
    if (index < 0) continue;
    for (const MatOption& m : o.mMats) {
      // The primary palette bounds the index even where a texture is used: a material whose
      // palette has 5 colours is left alone at index 5.
      if (!m.mMat || !m.mPrimaryPalette || index >= m.mPrimaryPalette->NumColors()) continue;
      // A texture at that position wins over the colour. With 2 textures and 5 colours, index 1
      // sets the second texture and index 3 sets colour 3.
      if (index < m.mTextures.size()) {
        auto it = m.mTextures.begin();
        for (int k = 0; k < index; k++) ++it;
        m.mMat->SetDiffuseTex(*it);
      } else {
        m.mMat->SetColor(m.mPrimaryPalette->Colors()[index]);
      }
    }
  }
}

void OutfitConfig::Randomize() {
  for (ColorOption& o : mColors) {
    if (o.mMats.empty()) continue;
    const MatOption& m = o.mMats.front();
    // The first material's palette decides for the whole option, its secondary one only when there
    // is no primary. Apply still checks the drawn index against each material's own primary
    // palette.
    ColorPalette* pal = m.mPrimaryPalette ? m.mPrimaryPalette.Ptr() : m.mSecondaryPalette.Ptr();
    // An empty palette offers nothing to draw: the index stays.
    if (pal && pal->NumColors() > 0) o.mColorIndex = RandomInt(0, pal->NumColors());
  }
  Apply();
}

void OutfitConfig::SetColorIndex(int option, int index) {
  // The cast turns a negative option into a very large number, so one comparison refuses both
  // ends. The index itself is stored unchecked, and Apply skips one that does not fit.
  if (unsigned(option) < mColors.size()) mColors[option].mColorIndex = index;
  Apply();
}

// Answers a newly made array, the symbol first and then one index for each option: two options at
// 3 and 0 give (colors 3 0).
DataArray* OutfitConfig::MakeColorConfig() const {
  DataArray* a = new DataArray(int(mColors.size()) + 1);
  static const Symbol kColors("colors");
  a->Node(0) = DataNode(kColors);
  for (size_t k = 0; k < mColors.size(); k++) a->Node(int(k) + 1) = DataNode(mColors[k].mColorIndex);
  return a;
}

void OutfitConfig::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  // Each count comes ahead of its entries, and Load reads them back in this same order; a change
  // here needs a new revision there.
  s << int32_t(mColors.size());
  for (const ColorOption& o : mColors) {
    s << int32_t(o.mColorIndex) << int32_t(o.mMats.size());
    for (const MatOption& m : o.mMats) {
      s << m.mMat << m.mPrimaryPalette << m.mSecondaryPalette << m.mTextures;
    }
  }
}

void OutfitConfig::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev > kRev || rev < 0) {
    SceneDamage(s, MakeString("%s: revision %d is not one of 0 to %d", Cvn::PathName(this), int(rev), kRev));
    return;
  }
  // Has to be set before the options are read, as OutfitCfgReadMatOption chooses its fields by it.
  gOutfitCfgRev = rev;
  Cvn::Object::Load(s);
  int32_t count = 0;
  s >> count;
  if (s.Fail()) return;
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d colour options", Cvn::PathName(this), int(count)));
    return;
  }
  // Options are gathered in a local list, so a damaged or short stream leaves the present ones as
  // they were.
  ObjVector<ColorOption> colors(this);
  // No allocation depends on a stored count: options are read until it is used up or the
  // stream ends.
  for (int k = 0; k < count && !s.Fail(); k++) {
    ColorOption o(this);
    int32_t index = 0, mats = 0;
    s >> index >> mats;
    if (mats < 0) {
      SceneDamage(s, MakeString("%s: %d materials in option %d", Cvn::PathName(this), int(mats), k));
      return;
    }
    o.mColorIndex = index;
    for (int m = 0; m < mats && !s.Fail(); m++) {
      MatOption mo(this);
      OutfitCfgReadMatOption(s, mo);
      o.mMats.push_back(mo);
    }
    colors.push_back(o);
  }
  // Revision 1 ends with a list of names that is no longer kept; it is read and dropped so the
  // stream stands at the end of this object's data.
  if (rev == 1) {
    int32_t dirs = 0;
    s >> dirs;
    for (int k = 0; k < dirs && !s.Fail(); k++) {
      char name[256];
      s.ReadString(name, sizeof(name));
    }
  }
  if (s.Fail()) return;
  mColors = colors;
}

void OutfitConfig::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const OutfitConfig* c = dynamic_cast<const OutfitConfig*>(from);
  // The base part is copied from any source, the options only from another configuration.
  if (c && c != this) mColors = c->mColors;
}

BEGIN_HANDLERS(OutfitConfig)
  HANDLE_ACTION(apply, Apply())
  HANDLE_ACTION(randomize_colors, Randomize())
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(OutfitConfig::MatOption& o, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the option itself is accepted without touching a value.
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kMat("mat"), kPrimary("primary_palette"), kSecondary("secondary_palette"),
      kTextures("textures");
  bool done = false;
  if (key == kMat) {
    done = PropSync(o.mMat, val, path, i + 1, op);
  } else if (key == kPrimary) {
    done = PropSync(o.mPrimaryPalette, val, path, i + 1, op);
  } else if (key == kSecondary) {
    done = PropSync(o.mSecondaryPalette, val, path, i + 1, op);
  } else if (key == kTextures) {
    done = PropSync(o.mTextures, val, path, i + 1, op);
  }
  // Reading a value or a size changes nothing, so only a successful write puts the colours on the
  // materials again.
  if (done && !(op & (kPropGet | kPropSize))) OutfitCfgReapply();
  return done;
}

bool PropSync(OutfitConfig::ColorOption& o, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kIndex("color_index"), kMats("mats");
  if (key == kIndex) {
    // A refused write returns before the reapply, so the materials are not touched for it.
    if (!PropSync(o.mColorIndex, val, path, i + 1, op)) return false;
    if (!(op & (kPropGet | kPropSize))) OutfitCfgReapply();
    return true;
  }
  if (key == kMats) return PropSync(o.mMats, val, path, i + 1, op);
  return false;
}

bool OutfitConfig::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // Set before going down the path, since a write inside mColors calls OutfitCfgReapply, which
  // applies whichever configuration stands here.
  gOutfitCfgOwner = this;
  if (_i == _prop->Size()) return true;
  static const Symbol kColors("colors");
  if (Cvn::PathKey(_prop, _i) == kColors) return PropSync(mColors, _val, _prop, _i + 1, _op);
  return Cvn::Object::SyncProperty(_val, _prop, _i, _op);
}
