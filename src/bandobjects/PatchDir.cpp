// PatchDir and PatchLayer: the stored integers of a layer, the sticker table, drawing and the
// packed form.
#include "bandobjects/PatchDir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bandobjects/ColorPalette.h"
#include "platform/File.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIManager.h"
#include "ui/UIUtl.h"
#include "util/BinStream.h"
#include "util/IntPacker.h"
#include "util/MakeString.h"

// Keeps sticker layers as small integers, draws them through one shared scene and reads and writes
// them as a packed bit stream. The setters turn floats into steps of fixed size, which are the
// very values SavePacked writes. A layer names its sticker by category and index, and FindSticker
// resolves that against the static category table, so the category has to be loaded at that
// moment. The drawing resources are static too: they are pointers into one scene, set together by
// UseResources. PatchDir owns the list of layers and packs, loads and draws them in list order.
std::vector<PatchLayer::StickerCategory*> PatchLayer::sStickerCategories;
RndDir* PatchLayer::sResource = nullptr;
RndMat* PatchLayer::sMat = nullptr;
RndAnimatable* PatchLayer::sTransAnim = nullptr;
RndAnimatable* PatchLayer::sGrpAnim = nullptr;
ColorPalette* PatchLayer::sColorPalette = nullptr;
bool PatchLayer::sSynchLoaded = false;

namespace {
// The categories by the identity of their names, for bisection.
bool PatchStickerCatLess(const PatchLayer::StickerCategory* a, const PatchLayer::StickerCategory* b) {
  // Compares addresses, not letters, so the order has no alphabetical meaning and may differ
  // between runs. Whatever fills or searches sStickerCategories has to use this same order.
  return uintptr_t(a->mName.Str()) < uintptr_t(b->mName.Str());
}
bool PatchStickerCatBefore(const PatchLayer::StickerCategory* a, Symbol name) {
  return uintptr_t(a->mName.Str()) < uintptr_t(name.Str());
}

// The configured categories, one array each: (name count) or (name "file.vesk").
DataArray* PatchStickerConfig() {
  DataArray* cc = SystemConfig(Symbol("objects"), Symbol("CompositeCharacter"));
  DataArray* patch = cc ? cc->FindArray(Symbol("patch"), false) : nullptr;
  return patch ? patch->FindArray(Symbol("stickers"), false) : nullptr;
}

// Bounds the length a packed form's length bytes may state.
bool PatchLengthFits(unsigned length, unsigned lengthBytes) {
  // The stated length counts its own length bytes, so a smaller value would make the subtraction
  // in LoadRemote wrap around.
  return length >= lengthBytes && length <= unsigned(PatchLayer::kMaxPackedBytes);
}

// Truncated toward zero into [lo, hi]; nothing outside reaches the conversion (a NaN gives 0,
// clamped).
int PatchQuantise(float f, int lo, int hi) {
  if (std::isnan(f)) return std::clamp(0, lo, hi);
  if (f <= float(lo)) return lo;
  if (f >= float(hi)) return hi;
  // 127.75 becomes 127 and -3.9 becomes -3.
  return int(f);
}
}  // namespace

// ---- Stickers ------------------------------------------------------------------------------------

PatchLayer::Sticker::~Sticker() { delete mTex; }

PatchLayer::StickerCategory::~StickerCategory() {
  for (Sticker* s : mStickers) delete s;
}

// Node 0 holds the list's own name, so the entry at node 3 has index 2. Malformed entries are
// passed over but still count. Packed patches store this index, so reordering the configured list
// changes which category a saved layer gets.
int PatchLayer::ConfiguredIndex(Symbol category) {
  DataArray* cfg = PatchStickerConfig();
  if (!cfg || category.Null()) return -1;
  for (int k = 1; k < cfg->Size(); k++) {
    DataArray* e = cfg->Node(k).Type() == kDataArray ? cfg->Array(k) : nullptr;
    if (e && e->Size() > 0 && e->Node(0).Type() == kDataSymbol && e->LiteralSym(0) == category) return k - 1;
  }
  return -1;
}

// The inverse of ConfiguredIndex. An index out of range or a malformed entry gives the null
// symbol, which a layer treats as having no category.
Symbol PatchLayer::ConfiguredCategory(int index) {
  DataArray* cfg = PatchStickerConfig();
  if (!cfg || index < 0 || index + 1 >= cfg->Size()) return Symbol();
  DataArray* e = cfg->Node(index + 1).Type() == kDataArray ? cfg->Array(index + 1) : nullptr;
  return e && e->Size() > 0 && e->Node(0).Type() == kDataSymbol ? e->LiteralSym(0) : Symbol();
}

PatchLayer::StickerCategory* PatchLayer::FindStickerCategory(Symbol category) {
  auto it = std::lower_bound(sStickerCategories.begin(), sStickerCategories.end(), category, PatchStickerCatBefore);
  // The bisection yields the first entry not ordered before the name, which may be a different
  // category, hence the comparison.
  return it != sStickerCategories.end() && (*it)->mName == category ? *it : nullptr;
}

// Adds the category to the table unless it is there already or is not configured. A category whose
// scene did not load is still added, without stickers, so further calls do not try the file again
// until it is unloaded.
void PatchLayer::LoadSticker(Symbol category) {
  if (category.Null() || FindStickerCategory(category)) return;
  DataArray* cfg = PatchStickerConfig();
  int index = ConfiguredIndex(category);
  // An index of 0 or more also shows that cfg is not null, since ConfiguredIndex searched the same
  // configuration.
  if (index < 0) return;
  DataArray* entry = cfg->Array(index + 1);
  StickerCategory* cat = new StickerCategory;
  cat->mName = category;
  cat->mConfigIndex = index;
  if (entry->Size() > 1 && entry->Node(1).Type() == kDataInt) {
    // Blank stickers: at most what a packed layer can address.
    int n = std::clamp(entry->LiteralInt(1), 0, 64);
    // The packed sticker index has 6 bits, so it reaches 0 to 63.
    for (int k = 0; k < n; k++) cat->mStickers.push_back(new Sticker);
  } else if (entry->Size() > 1 && (entry->Node(1).Type() == kDataString || entry->Node(1).Type() == kDataSymbol)) {
    FilePath file = UIEntryPath(entry, entry->LiteralStr(1));
    ObjectDir* dir = UIPathInRoot(file, "patch stickers") ? DirLoader::LoadObjects(file, nullptr, nullptr) : nullptr;
    if (!dir) {
      TheDebug.Notify(kNoticeObjects, "sticker category %s: %s did not load", category.Str(), file.c_str());
    } else {
      static const Symbol kSizeX("sizex"), kSizeY("sizey"), kPaletteIndex("palette_index"),
          kAllowColor("allow_color"), kDisplayName("display_name");
      for (ObjDirItr<RndTex> it(dir, true); it; ++it) {
        Sticker* s = new Sticker;
        // The sticker keeps a copy, so the scene can go at once.
        // (unnamed: it lies in no directory)
        s->mTex = new RndTex;
        s->mTex->Copy(it, Cvn::Object::kCopyFull);
        // A property the texture lacks leaves the sticker's default in place.
        if (const DataNode* n = it->Property(kSizeX, false)) s->mSizeX = n->LiteralFloat();
        if (const DataNode* n = it->Property(kSizeY, false)) s->mSizeY = n->LiteralFloat();
        if (const DataNode* n = it->Property(kPaletteIndex, false)) s->mPaletteIndex = n->LiteralInt();
        if (const DataNode* n = it->Property(kAllowColor, false)) s->mAllowColor = n->LiteralInt() != 0;
        if (const DataNode* n = it->Property(kDisplayName, false)) s->mDisplayName = n->ForceSym();
        s->mTexName = it->Name();
        cat->mStickers.push_back(s);
      }
      delete dir;
      // Layers refer to stickers by position, so the positions are fixed by texture name and not
      // by the order in which the scene lists them. Equal names keep the scene's order.
      std::stable_sort(cat->mStickers.begin(), cat->mStickers.end(),
                       [](const Sticker* a, const Sticker* b) { return a->mTexName < b->mTexName; });
    }
  }
  sStickerCategories.push_back(cat);
  // Restores the order that the bisecting lookups rely on.
  std::sort(sStickerCategories.begin(), sStickerCategories.end(), PatchStickerCatLess);
}

// Deletes the category's stickers with their textures, so pointers obtained from FindSticker end
// here. Erasing one entry keeps the rest sorted.
void PatchLayer::UnloadSticker(Symbol category) {
  auto it = std::lower_bound(sStickerCategories.begin(), sStickerCategories.end(), category, PatchStickerCatBefore);
  if (it == sStickerCategories.end() || (*it)->mName != category) return;
  delete *it;
  sStickerCategories.erase(it);
}

void PatchLayer::UnloadAllStickers() {
  for (StickerCategory* c : sStickerCategories) delete c;
  sStickerCategories.clear();
}

// On success the static pointers refer into the scene, which then has to outlive its use for
// drawing. On failure none of them changes and the scene is still the caller's to delete, as
// LoadResources does.
bool PatchLayer::UseResources(ObjectDir* scene) {
  RndDir* res = dynamic_cast<RndDir*>(scene);
  RndMat* mat = res ? res->Find<RndMat>("patch.mat", false) : nullptr;
  RndAnimatable* trans = res ? res->Find<RndAnimatable>("root.tnm", false) : nullptr;
  RndAnimatable* grp = res ? res->Find<RndAnimatable>("warp.grp", false) : nullptr;
  ColorPalette* pal = res ? res->Find<ColorPalette>("sticker.pal", false) : nullptr;
  if (!res || !mat || !trans || !grp || !pal) {
    TheDebug.Notify(kNoticeObjects, "%s lacks what stickers draw with (patch.mat, root.tnm, warp.grp, sticker.pal)",
                    Cvn::PathName(scene));
    return false;
  }
  sResource = res, sMat = mat, sTransAnim = trans, sGrpAnim = grp, sColorPalette = pal;
  return true;
}

void PatchLayer::LoadResources() {
  // Allows one attempt: later calls return at once, whether it failed or the pointers were since
  // dropped by ClearResources.
  static bool sTried = false;
  if (sResource || sTried) return;
  sTried = true;
  ObjectDir* scene = DirLoader::LoadObjects(FilePath(FileRoot(), kResourceFile), nullptr, nullptr);
  if (!scene) {
    TheDebug.Notify(kNoticeObjects, "the stickers' drawing resources %s did not load", kResourceFile);
    return;
  }
  if (!UseResources(scene)) delete scene;
}

// Only forgets the pointers; the scene itself is not deleted here.
void PatchLayer::ClearResources() {
  sResource = nullptr, sMat = nullptr, sTransAnim = nullptr, sGrpAnim = nullptr, sColorPalette = nullptr;
}

// ---- A layer -------------------------------------------------------------------------------------

PatchLayer::PatchLayer()
    : mStickerIndex(0),
      mColorIndex(0),
      mSelectTime(0),
      mX(0),
      mY(0),
      mRotation(0),
      mScaleX(kDefaultScale),
      mScaleY(kDefaultScale),
      mDeformFrame(0) {}

// The object base is default-constructed, so just the layer's own fields are taken over. This is
// what happens when the vector of layers grows or is copied.
PatchLayer::PatchLayer(const PatchLayer& l) : Cvn::Object() {
  CopyFields(l);
  mSelectTime = l.mSelectTime;
}

PatchLayer& PatchLayer::operator=(const PatchLayer& l) {
  if (this != &l) {
    CopyFields(l);
    mSelectTime = l.mSelectTime;
  }
  return *this;
}

PatchLayer::~PatchLayer() = default;

// Leaves out mSelectTime. The copy constructor and the assignment add it themselves, while Copy
// keeps the target's own highlight time.
void PatchLayer::CopyFields(const PatchLayer& l) {
  mCategory = l.mCategory;
  mStickerIndex = l.mStickerIndex;
  mColorIndex = l.mColorIndex;
  mX = l.mX;
  mY = l.mY;
  mRotation = l.mRotation;
  mScaleX = l.mScaleX;
  mScaleY = l.mScaleY;
  mDeformFrame = l.mDeformFrame;
}

void PatchLayer::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const PatchLayer* l = dynamic_cast<const PatchLayer*>(from);
  if (l && l != this) CopyFields(*l);
}

PatchLayer::Sticker* PatchLayer::FindSticker() const {
  StickerCategory* c = FindStickerCategory(mCategory);
  // The cast turns a negative index into a huge one, so a single comparison covers both ends.
  if (!c || unsigned(mStickerIndex) >= c->mStickers.size()) return nullptr;
  return c->mStickers[mStickerIndex];
}

int PatchLayer::NumStickers() const {
  StickerCategory* c = FindStickerCategory(mCategory);
  return c ? int(c->mStickers.size()) : 0;
}

Vector3 PatchLayer::Position() const { return Vector3(float(mX), 0, float(mY)); }

// Layers lie in the x-z plane, so v.y is dropped. The limits are those of the 9 signed bits that
// SavePacked writes.
void PatchLayer::SetPosition(const Vector3& v) {
  mX = PatchQuantise(v.x, -256, 255);
  mY = PatchQuantise(v.z, -256, 255);
}

// Steps 0 to 511 span 0 to 360 degrees with both ends included, so steps 0 and 511 show the same
// angle.
float PatchLayer::Rotation() const { return float(mRotation) * 360.0f / 511.0f; }

void PatchLayer::SetRotation(float degrees) {
  if (!std::isfinite(degrees)) degrees = 0;
  // Into [-360, 360] by whole turns (a huge angle takes no long loop); a positive angle keeps a
  // full turn as 360.
  if (degrees > 360) {
    degrees = std::fmod(degrees, 360.0f);
    // 725 becomes 5, but 720 leaves 0 and is set to 360, which is stored as step 511.
    if (degrees == 0) degrees = 360;
  } else if (degrees < -360) {
    degrees = std::fmod(degrees, 360.0f);
  }
  // -90 becomes 270, and 270 * 511 / 360 = 383.25 is stored as 383.
  if (degrees < 0) degrees += 360;
  mRotation = PatchQuantise(degrees * 511.0f / 360.0f, 0, 511);
}

// Steps 0 to 16383 cover scales from -5 to 5; a negative X scale means a mirrored picture.
float PatchLayer::ScaleX() const { return float(mScaleX) * (1 / 1638.3f) - 5; }
float PatchLayer::ScaleY() const { return float(mScaleY) * (1 / 1638.3f) - 5; }

void PatchLayer::SetScaleX(float scale) {
  // Scale 1 gives 6 * 1638.3 = 9829.8, stored as 9829 and read back as about 0.9995. Scales beyond
  // 5 either way are clamped.
  mScaleX = PatchQuantise((scale + 5) * 1638.3f, 0, 16383);
}
void PatchLayer::SetScaleY(float scale) {
  mScaleY = PatchQuantise((scale + 5) * 1638.3f, 0, 16383);
}

float PatchLayer::DeformFrame() const { return float(mDeformFrame) * (1 / 20.46f); }

void PatchLayer::SetDeformFrame(float frame) {
  // Frames 0 to 50 map to steps 0 to 1023; frame 25 gives 511.5 and is stored as 511.
  mDeformFrame = PatchQuantise(frame * 20.46f, 0, 1023);
}

// Category and sticker index are kept; only colour, placement and highlight return to their
// defaults.
void PatchLayer::Reset() {
  mColorIndex = 0;
  mX = mY = 0;
  mRotation = 0;
  mScaleX = mScaleY = kDefaultScale;
  mDeformFrame = 0;
  mSelectTime = 0;
}

// The sticker index survives this call, which is why LoadRemote zeroes it separately.
void PatchLayer::ClearSticker() {
  Reset();
  mCategory = Symbol();
}

// Sets the time at which the highlight ends, half a second from now; Draw works out the frame from
// what remains.
void PatchLayer::SelectFX() { mSelectTime = TheTaskMgr.UISeconds() + 0.5f; }

void PatchLayer::FlipX() {
  SetScaleX(-ScaleX());
  // Mirroring reverses the sense of rotation, so 30 degrees becomes 330.
  SetRotation(std::fmod(360 - Rotation(), 360.0f));
}

// A vertical flip is a horizontal mirror plus a half turn: 30 degrees becomes 540 - 30 = 510, that
// is 150. Scale Y therefore keeps its sign.
void PatchLayer::FlipY() {
  SetScaleX(-ScaleX());
  SetRotation(std::fmod(540 - Rotation(), 360.0f));
}

// The arguments are divisors, each 1 when absent: 2 stores a scale of 0.5, and 0.1 asks for 10,
// which is clamped to 5.
DataNode PatchLayer::SetScale(DataArray* msg) {
  float x = msg->Size() > 2 ? msg->Float(2) : 1, y = msg->Size() > 3 ? msg->Float(3) : 1;
  // A zero divisor would give no picture at all; the scale stays.
  if (x != 0) SetScaleX(1 / x);
  if (y != 0) SetScaleY(1 / y);
  return DataNode(0);
}

// Returns 1 when the colour was set. Without a loaded sticker it returns 0 and keeps the current
// colour.
DataNode PatchLayer::SetDefaultColor(DataArray*) {
  Sticker* s = FindSticker();
  if (!s) return DataNode(0);
  mColorIndex = s->mPaletteIndex;
  return DataNode(1);
}

DataNode PatchLayer::AllowColor(DataArray*) {
  Sticker* s = FindSticker();
  return DataNode(s && s->mAllowColor ? 1 : 0);
}

void PatchLayer::Draw() {
  // Unless sSynchLoaded is set, the category is loaded for this one draw and unloaded at the end,
  // even if it was in the table before. The sticker pointer is good only in between.
  const bool load = !sSynchLoaded && !mCategory.Null();
  if (load) LoadSticker(mCategory);
  Sticker* s = FindSticker();
  if (s && sResource && sMat && sTransAnim && sGrpAnim && sColorPalette) {
    sMat->SetDiffuseTex(s->mTex);
    sMat->SetColor(sColorPalette->GetColor(mColorIndex));
    const float a = Rotation() * 0.0174532924f;
    const float c = std::cos(a), n = std::sin(a);
    Transform xfm;
    // A rotation in the x-z plane; the zero y row keeps the picture flat.
    xfm.m.x.Set(c, 0, -n);
    xfm.m.y.Set(0, 0, 0);
    xfm.m.z.Set(n, 0, c);
    // The X scale loses its sign here because mirroring is done in the texture transform below. Y
    // keeps its sign in the matrix.
    const float sx = 7.5f * s->mSizeX * std::fabs(ScaleX()), sy = 7.5f * s->mSizeY * ScaleY();
    xfm.m.x.x *= sx, xfm.m.x.z *= sx;
    xfm.m.z.x *= sy, xfm.m.z.z *= sy;
    xfm.v = Position();
    Transform tex;
    tex.Reset();
    if (ScaleX() < 0) tex.m.x.x = -1;
    sMat->SetTexXfm(tex);
    const float now = TheTaskMgr.UISeconds();
    // The highlight runs backwards from frame 100 + 40 * 0.5 = 120 to 100 as the half second
    // passes; after that the frame is 0.
    sTransAnim->SetFrame(mSelectTime >= now ? 100 + 40 * (mSelectTime - now) : 0, 1);
    // Uses the stored step, 0 to 1023, not the value of DeformFrame(). The animation is set only
    // when the step differs from its current frame, as the layers share it.
    if (float(mDeformFrame) != sGrpAnim->GetFrame()) sGrpAnim->SetFrame(float(mDeformFrame), 1);
    sResource->SetLocalXfm(xfm);
    sResource->DrawShowing();
  }
  if (load) UnloadSticker(mCategory);
}

// Writes 85 bits: 8 + 6 + 6 + 9 + 9 + 9 + 14 + 14 + 10. SaveRemote counts on that sum, and
// LoadPacked reads the fields in the same order, so a change of width or order needs all three and
// a new revision.
void PatchLayer::SavePacked(IntPacker& p) const {
  const StickerCategory* c = FindStickerCategory(mCategory);
  // A category that is not loaded is looked up in the configuration; an unknown one is written as
  // -1 and loads as no category.
  p.AddS(c ? c->mConfigIndex : ConfiguredIndex(mCategory), 8);
  p.AddU(unsigned(mStickerIndex), 6);
  p.AddU(unsigned(mColorIndex), 6);
  p.AddS(mX, 9);
  p.AddS(mY, 9);
  p.AddU(unsigned(mRotation), 9);
  p.AddU(unsigned(mScaleX), 14);
  p.AddU(unsigned(mScaleY), 14);
  p.AddU(unsigned(mDeformFrame), 10);
}

void PatchLayer::LoadPacked(IntPacker& p, int rev) {
  // Revisions up to 4 have 6 bits here and those up to 3 have 5 for the sticker index. A wrong
  // width would shift every field after it.
  const int index = p.ExtractS(rev <= 4 ? 6 : 8);
  // A loaded category answers without a walk of the configuration.
  mCategory = Symbol();
  for (const StickerCategory* c : sStickerCategories) {
    if (c->mConfigIndex == index) mCategory = c->mName;
  }
  // An index of -1, or one past the configured list, leaves the category null.
  if (mCategory.Null()) mCategory = ConfiguredCategory(index);
  mStickerIndex = int(p.ExtractU(rev <= 3 ? 5 : 6));
  mColorIndex = int(p.ExtractU(6));
  if (rev == 1) {
    // The two reads are separate declarators, so x is sure to be read first. As arguments of one
    // call their order would be unspecified.
    const int x = p.ExtractS(9), y = p.ExtractS(9);
    SetPosition(Vector3(float(x), 0, float(y)));
    // Revision 1 used other step sizes, so its values pass through the setters. An angle step of
    // 128 means 90 degrees and is stored as 127; a scale step of 8192 means 2.5 and is stored as
    // 12287.
    SetRotation(float(p.ExtractU(9)) * 360.0f / 512.0f);
    SetScaleX(float(p.ExtractU(14)) / 3276.8f);
    SetScaleY(float(p.ExtractU(14)) / 3276.8f);
    SetDeformFrame(float(p.ExtractU(10)) * 0.048828125f);
  } else {
    mX = p.ExtractS(9);
    mY = p.ExtractS(9);
    mRotation = int(p.ExtractU(9));
    mScaleX = int(p.ExtractU(14));
    mScaleY = int(p.ExtractU(14));
    mDeformFrame = int(p.ExtractU(10));
  }
}

BEGIN_HANDLERS(PatchLayer)
  HANDLE_EXPR(color_palette, static_cast<Cvn::Object*>(sColorPalette))
  HANDLE_EXPR(has_sticker, HasSticker() ? 1 : 0)
  HANDLE(set_scale, SetScale)
  HANDLE(allow_color, AllowColor)
  HANDLE(set_default_color, SetDefaultColor)
  HANDLE_ACTION(select_fx, SelectFX())
  HANDLE_ACTION(flip_x, FlipX())
  HANDLE_ACTION(flip_y, FlipY())
  HANDLE_ACTION(clear_sticker, ClearSticker())
  HANDLE_EXPR(num_stickers, NumStickers())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(PatchLayer)
  OBJ_NAME_MATCHES(sticker_category) {
    // The category is a plain value: a path that goes on past it, or an operation that is not
    // scalar, is refused.
    if (_i + 1 != _prop->Size() || !ScalarOp(_op)) return false;
    if (_op == kPropGet) {
      _val = DataNode(mCategory);
    } else {
      mCategory = Symbol(_val.LiteralStr());
      // The old index counted within the previous category's stickers, so setting a category
      // starts again at the first one.
      mStickerIndex = 0;
    }
    return true;
  }
  // The index is not checked against the category here; FindSticker does that at each use.
  SYNC_PROP(sticker_idx, mStickerIndex)
  SYNC_PROP(color_idx, mColorIndex)
END_PROPSYNCS

// ---- A patch -------------------------------------------------------------------------------------

PatchDir::PatchDir(int layers) : mLayers(std::max(layers, 0)) {}

PatchDir::~PatchDir() = default;

// Goes by the category names alone, so it holds whether or not their stickers are loaded.
bool PatchDir::HasLayers() const {
  for (const PatchLayer& l : mLayers) {
    if (!l.Category().Null()) return true;
  }
  return false;
}

// Empties the layers but keeps their number.
void PatchDir::Clear() {
  for (PatchLayer& l : mLayers) l.ClearSticker();
}

// Replaces the layers with those listed; null leaves none. An entry holds category, sticker,
// colour, x, y, z, rotation, the two scales and the deform frame. Value 4, the y, is not read, as
// layers have no depth. The setters clamp the placement values.
void PatchDir::LoadArray(DataArray* array) {
  mLayers.clear();
  if (!array) return;
  for (int k = 0; k < array->Size(); k++) {
    DataArray* e = array->Node(k).Type() == kDataArray ? array->Array(k) : nullptr;
    if (!e || e->Size() < 10) {
      TheDebug.Notify(kNoticeObjects, "patch layer %d is not a list of ten values; left out", k);
      continue;
    }
    PatchLayer l;
    l.SetCategory(e->ForceSym(0));
    l.SetStickerIndex(e->Int(1));
    l.SetColorIndex(e->Int(2));
    l.SetPosition(Vector3(e->Float(3), 0, e->Float(5)));
    l.SetRotation(e->Float(6));
    l.SetScaleX(e->Float(7));
    l.SetScaleY(e->Float(8));
    l.SetDeformFrame(e->Float(9));
    mLayers.push_back(l);
  }
}

void PatchDir::DrawShowing() {
  // The resource scene is fetched at the first draw with a category set, so an empty patch does
  // not load it.
  if (!PatchLayer::sResource && HasLayers()) PatchLayer::LoadResources();
  if (TheUI && TheUI->GetCam()) TheUI->GetCam()->Select();
  for (PatchLayer& l : mLayers) l.Draw();
}

RndCam* PatchDir::CamOverride() { return TheUI ? TheUI->GetCam() : nullptr; }

void PatchDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const PatchDir* p = dynamic_cast<const PatchDir*>(from);
  if (p && p != this) mLayers = p->mLayers;
}

// Writes a 16-bit length, an 8-bit count, then for each layer a presence bit followed by 85 bits
// if it has a sticker. The revision is not part of it; the reader has to pass it to LoadRemote.
void PatchDir::SaveRemote(BinStream& s) const {
  // The count is stored in eight bits: layers past 255 are not stored.
  const size_t n = std::min<size_t>(mLayers.size(), 255);
  static uint8_t sBuffer[PatchLayer::kMaxPackedBytes];
  // Only as much is cleared as the longest form of n layers needs.
  IntPacker p(sBuffer, unsigned(24 + n * 86 + 7) / 8);
  // Holds the place of the length, which is known only once the layers are packed.
  p.AddU(0, 16);
  if (n < mLayers.size()) {
    TheDebug.Notify(kNoticeObjects, "a patch of %d layers keeps only its first 255", int(mLayers.size()));
  }
  p.AddU(unsigned(n), 8);
  unsigned bits = 24;
  for (size_t k = 0; k < n; k++) {
    const bool has = mLayers[k].HasSticker();
    p.AddBool(has);
    bits++;
    if (has) {
      mLayers[k].SavePacked(p);
      bits += 85;
    }
  }
  // Rounds up to whole bytes and includes the two length bytes. Two layers, one with a sticker,
  // take 24 + 2 + 85 = 111 bits, so 14 bytes.
  const unsigned length = (bits + 7) / 8;
  p.SetPos(0);
  p.AddU(length, 16);
  s.Write(sBuffer, int(length));
}

bool PatchDir::LoadRemote(BinStream& s, int rev) {
  // Revisions below 3 state the length in a single byte.
  const unsigned lengthBytes = rev < 3 ? 1 : 2;
  unsigned length = 0;
  if (lengthBytes == 1) {
    uint8_t l = 0;
    s >> l;
    length = l;
  } else {
    uint8_t b[2] = {0, 0};
    s.Read(b, 2);
    // The length was packed least significant bit first.
    length = unsigned(b[0]) | unsigned(b[1]) << 8;
  }
  if (s.Fail()) return false;
  if (!PatchLengthFits(length, lengthBytes)) {
    SceneDamage(s, MakeString("a packed patch states %u bytes (%u to %d allowed)", length, lengthBytes,
                              PatchLayer::kMaxPackedBytes));
    return false;
  }
  static uint8_t sBuffer[PatchLayer::kMaxPackedBytes];
  // The buffer holds what follows the length, so the count is at its start here, while SaveRemote
  // has it after 16 bits.
  IntPacker p(sBuffer, length - lengthBytes);
  s.Read(sBuffer, int(length - lengthBytes));
  if (s.Fail()) return false;
  const unsigned n = p.ExtractU(8);
  // Nothing can fail from here on: the layers change in place.
  mLayers.resize(n);
  for (unsigned k = 0; k < n; k++) {
    if (p.ExtractBool()) mLayers[k].LoadPacked(p, rev);
  }
  // Layers with stickers to the front, in order; the places they leave are cleared.
  unsigned kept = 0;
  for (unsigned k = 0; k < n; k++) {
    if (!mLayers[k].HasSticker()) continue;
    // kept never passes k, so no layer is overwritten before it has been looked at. With stickers
    // in places 0 and 2 of three, layer 2 moves to place 1 and place 2 is cleared; the count stays
    // 3.
    if (kept != k) mLayers[kept] = mLayers[k];
    kept++;
  }
  for (unsigned k = kept; k < n; k++) {
    mLayers[k].ClearSticker();
    mLayers[k].SetStickerIndex(0);
  }
  return true;
}

// Writes the revision and the packed layers, with no data of the RndDir base; Load expects just
// that.
void PatchDir::Save(BinStream& s) {
  s << int32_t(kRev);
  SaveRemote(s);
}

void PatchDir::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (s.Fail()) return;
  if (rev < 0 || rev > kRev) {
    SceneDamage(s, MakeString("patch revision %d is not one of 0 to %d", int(rev), kRev));
    return;
  }
  // From revision 1 on the layers are packed; revision 0, below, stored them as plain values.
  if (rev > 0) {
    LoadRemote(s, rev);
    return;
  }
  int32_t count = 0;
  s >> count;
  if (s.Fail()) return;
  if (count < 0 || count > 255) {
    SceneDamage(s, MakeString("a patch states %d layers", int(count)));
    return;
  }
  // Collected in a local list, so a read that fails midway leaves the present layers untouched.
  std::vector<PatchLayer> layers;
  for (int k = 0; k < count && !s.Fail(); k++) {
    PatchLayer l;
    Symbol category;
    int32_t sticker = 0, color = 0;
    float x = 0, y = 0, z = 0, rot = 0, sx = 1, sy = 1, frame = 0;
    // The reads follow the stored order. y has to be read to stay in step, although SetPosition
    // ignores it.
    s >> category >> sticker >> color >> x >> y >> z >> rot >> sx >> sy >> frame;
    l.SetCategory(category);
    l.SetStickerIndex(sticker);
    l.SetColorIndex(color);
    l.SetPosition(Vector3(x, y, z));
    l.SetRotation(rot);
    l.SetScaleX(sx);
    l.SetScaleY(sy);
    l.SetDeformFrame(frame);
    layers.push_back(l);
  }
  if (!s.Fail()) mLayers = std::move(layers);
}

BEGIN_HANDLERS(PatchDir)
  HANDLE_EXPR(has_layers, HasLayers() ? 1 : 0)
  HANDLE_ACTION(clear, Clear())
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(PatchDir)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
