// CompositeCharacter: skin, eye and eyebrow colours, outfit colours and patches, makeup, socks,
// the materials it hands the renderer, the body shape blended from a height and a weight, and
// the one-way step that frees what only editing needs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "bandobjects/ColorPalette.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/PatchRenderer.h"
#include "character/CharBonesMeshes.h"
#include "character/CharClip.h"
#include "character/CharCollide.h"
#include "character/CharCuff.h"
#include "character/CharForeTwist.h"
#include "character/CharIKHand.h"
#include "character/CharIKScale.h"
#include "character/CharUtl.h"
#include "math/Palettizer.h"
#include "platform/Debug.h"
#include "render/Bitmap.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "script/Dir.h"
#include "util/MakeString.h"

namespace {
// Red goes in the low byte and alpha is dropped. Channels must lie in 0 to 1, as nothing clamps
// them: (1, 0.5, 0) gives 255, 127 and 0, packed as 0x7FFF.
int CompositePack(const Cvn::Color& c) {
  return int(c.r * 255) | (int(c.g * 255) << 8) | (int(c.b * 255) << 16);
}

void CompositeSetColor(RndMat* m, const Cvn::Color& c) {
  // Through the property, so the material marks itself changed as a script would.
  m->SetProperty(Symbol("color"), DataNode(CompositePack(c)));
  // The packed form holds only 8 bits per channel, so the exact values are written again
  // afterwards. Starting from the current colour keeps the material's alpha.
  Cvn::Color now = m->GetColor();
  now.r = c.r, now.g = c.g, now.b = c.b;
  m->SetColor(now);
}

// Matches anywhere in the name, so "legs_skin.mat" counts as a "skin.mat". Unnamed objects never
// match.
bool CompositeNameHas(const Cvn::Object* o, const char* part) { return o->Name() && strstr(o->Name(), part); }
}  // namespace

// The stored reference can be any object, so the cast answers null for an unset one and for one
// that is not a palette.
ColorPalette* CompositeCharacter::SkinPalette() const { return dynamic_cast<ColorPalette*>(mSkinPalette.Ptr()); }
ColorPalette* CompositeCharacter::SkinTattooPalette() const {
  return dynamic_cast<ColorPalette*>(mSkinTattooPalette.Ptr());
}
ColorPalette* CompositeCharacter::EyePalette() const { return dynamic_cast<ColorPalette*>(mEyePalette.Ptr()); }

// ---- Skin lists and makeup -------------------------------------------------------------------------

void CompositeCharacter::SyncSkin() {
  // Both lists are rebuilt from nothing, so a repeated sync adds no duplicates. SetSkinColor and
  // the patch methods work from them and miss skin objects added since the last sync.
  mSkinMats.clear();
  mSkinRenderers.clear();
  for (ObjDirItr<RndMat> it(this, true); it; ++it) {
    if (CompositeNameHas(it, "skin.mat")) mSkinMats.push_back(it);
  }
  for (ObjDirItr<RndTexRenderer> it(this, true); it; ++it) {
    if (CompositeNameHas(it, "skin")) mSkinRenderers.push_back(it);
  }
  ObjectDir* head = Find<ObjectDir>("head_skin_proxy", false);
  // The skin lists are complete by now; without a head proxy only the makeup is skipped.
  if (!head) return;
  // Mask and material come from the head proxy, the texture from this character. Each overlay
  // layer shares the texture of its base layer.
  static const char* const kLayers[4][3] = {
      {"makeup_eyes.mask", "makeup_eyes.tex", "makeup_eyes.mat"},
      {"makeup_eyes_overlay.mask", "makeup_eyes.tex", "makeup_eyes_overlay.mat"},
      {"makeup_lips.mask", "makeup_lips.tex", "makeup_lips.mat"},
      {"makeup_lips_overlay.mask", "makeup_lips.tex", "makeup_lips_overlay.mat"},
  };
  for (const auto& layer : kLayers) {
    RndScreenMask* mask = head->Find<RndScreenMask>(layer[0], false);
    if (!mask) continue;
    RndTex* tex = Find<RndTex>(layer[1], false);
    RndMat* mat = head->Find<RndMat>(layer[2], false);
    // A mask is shown only when it has both its material and a texture. Otherwise it is hidden,
    // which also takes off makeup whose texture has gone since the last sync.
    if (tex && mat) {
      mat->SetDiffuseTex(tex);
      mask->SetShowing(true);
    } else {
      mask->SetShowing(false);
    }
  }
}

// ---- Colours ---------------------------------------------------------------------------------------

void CompositeCharacter::SetSkinColor(int index, bool textures) {
  ColorPalette* pal = SkinPalette();
  if (!pal) return;
  if (pal->NumColors() == 0) {
    TheDebug.Notify(kNoticeChar, "%s: the skin palette %s holds no colours", Cvn::PathName(this), pal->Name());
    return;
  }
  // Out-of-range indexes go to the nearest end: with 10 colours, 12 becomes 9 and -3 becomes 0.
  // The empty palette was ruled out above, so index 0 exists. Without a usable palette, the stored
  // index stays as it was.
  if (index > pal->NumColors() - 1) index = pal->NumColors() - 1;
  if (index < 0) index = 0;
  mSkinColorIndex = index;
  const Cvn::Color c = pal->GetColor(index);
  for (RndMat* m : mSkinMats) CompositeSetColor(m, c);
  // Callers that pass false recolour the materials only and leave the rendered skin textures as
  // they are.
  if (!textures) return;
  static const Symbol kSkinProxy("skin_proxy"), kColor("color"), kTattoo("tattoo_overlay_color");
  ColorPalette* tattoo = SkinTattooPalette();
  static DataArrayPtr sUpdate(DataNode(), Symbol("update"));
  for (RndTexRenderer* r : mSkinRenderers) {
    Cvn::Object* draw = r->Drawn() ? dynamic_cast<Cvn::Object*>(r->Drawn()) : nullptr;
    if (!draw || draw->Type() != kSkinProxy) continue;
    draw->SetProperty(kColor, DataNode(CompositePack(c)));
    // The tattoo palette is read with the skin's index, so the two must match entry for entry. If
    // their sizes differ, the proxy keeps its old overlay colour.
    if (tattoo && tattoo->NumColors() == pal->NumColors()) {
      draw->SetProperty(kTattoo, DataNode(CompositePack(tattoo->GetColor(index))));
    }
    // Sent after both colours are set, so that the handler sees the new pair together.
    draw->Handle(sUpdate.Ptr(), false);
    r->SetFrame(r->GetFrame(), 1);
  }
}

void CompositeCharacter::SetEyeColor(int index) {
  // Unlike the skin index, this one is stored even when no palette is there, and it is not capped.
  // Index 40 with 32 colours is remembered, but the eyes keep their present colour.
  mEyeColorIndex = index < 0 ? 0 : index;
  ColorPalette* pal = EyePalette();
  RndMat* eyes = Find<RndMat>("eyes.mat", false);
  if (pal && eyes && mEyeColorIndex < pal->NumColors()) CompositeSetColor(eyes, pal->GetColor(mEyeColorIndex));
}

void CompositeCharacter::SetEyebrowColor(int index) {
  mEyebrowColorIndex = index < 0 ? 0 : index;
  RndMat* brows = Find<RndMat>("eyebrows.mat", false);
  // Eyebrows have no palette of their own: the index picks from the hair colours. As with the
  // eyes, an index past the end is stored but not applied.
  ColorPalette* hair = Find<ColorPalette>("hair.pal", false);
  if (brows && hair && mEyebrowColorIndex < hair->NumColors()) {
    CompositeSetColor(brows, hair->GetColor(mEyebrowColorIndex));
  }
}

OutfitConfig* CompositeCharacter::FindOutfitConfig(Symbol category) {
  return Find<OutfitConfig>(MakeString("%s.cfg", category.Str()), false);
}

DataArray* CompositeCharacter::OutfitColorConfig(Symbol category) {
  OutfitConfig* c = FindOutfitConfig(category);
  return c ? c->MakeColorConfig() : nullptr;
}

void CompositeCharacter::SetOutfitColor(Symbol category, int option, int index) {
  if (OutfitConfig* c = FindOutfitConfig(category)) c->SetColorIndex(option, index);
  static const Symbol kLegs("legs"), kFeet("feet");
  // Foot materials are copies of the leg ones, so a new colour on either must be followed by a
  // fresh copy.
  if (category == kLegs || category == kFeet) FixSocks();
}

// ---- Patches ---------------------------------------------------------------------------------------

PatchRenderer* CompositeCharacter::FindPatchRenderer(Symbol category) {
  return Find<PatchRenderer>(MakeString("%s.patch", category.Str()), false);
}

void CompositeCharacter::SetPatch(Symbol category, RndDir* patch) {
  if (PatchRenderer* r = FindPatchRenderer(category)) r->SetPatch(patch);
}

void CompositeCharacter::SetTattooPatch(Symbol proxy, Symbol category, RndDir* patch) {
  ObjectDir* dir = Find<ObjectDir>(proxy.Str(), false);
  if (!dir) return;
  // The renderer is sought inside the proxy directory, not in the character as SetPatch does. A
  // missing proxy is passed over silently, while a proxy without the renderer is reported.
  PatchRenderer* r = dir->Find<PatchRenderer>(MakeString("%s.patch", category.Str()), false);
  if (!r) {
    TheDebug.Notify(kNoticeChar, "%s: no patch renderer %s.patch", Cvn::PathName(dir), category.Str());
    return;
  }
  r->SetPatch(patch);
}

void CompositeCharacter::SetForcePatch(const char* name, bool on) {
  const char* wanted = name ? name : "";
  static const Symbol kForce("force");
  auto force = [&](ObjectDir* dir) {
    for (ObjDirItr<PatchRenderer> it(dir, true); it; ++it) {
      if (it->Name() && !strcmp(it->Name(), wanted)) {
        it->SetProperty(kForce, DataNode(on ? 1 : 0));
        it->SetDirty();
      }
    }
  };
  // Patches exist both on the character and in the directories its skin renderers draw, so both
  // places are searched. Every renderer of that exact name is changed, not just the first.
  force(this);
  for (RndTexRenderer* r : mSkinRenderers) {
    if (RndDir* d = dynamic_cast<RndDir*>(r->Drawn())) force(d);
  }
}

void CompositeCharacter::MakePatchesDirty() {
  for (ObjDirItr<PatchRenderer> it(this, true); it; ++it) it->SetDirty();
  for (RndTexRenderer* r : mSkinRenderers) {
    RndDir* d = dynamic_cast<RndDir*>(r->Drawn());
    if (!d) continue;
    bool any = false;
    for (ObjDirItr<PatchRenderer> it(d, true); it; ++it) {
      it->SetDirty();
      any = true;
    }
    // The skin texture is drawn from these patches, so its renderer must draw again too. Renderers
    // whose directory holds no patches are spared that work.
    if (any) r->SetDirty();
  }
}

// ---- Materials -------------------------------------------------------------------------------------

void CompositeCharacter::FixSocks() {
  RndMat* legsSkin = Find<RndMat>("legs_skin.mat", false);
  if (RndMat* feetSocksSkin = Find<RndMat>("feet_socks_skin.mat", false)) {
    RndMat* legsSocks = Find<RndMat>("legs_socks.mat", false);
    RndGroup* feet = Find<RndGroup>("feet.grp", false);
    RndGroup* sock = Find<RndGroup>("sock.grp", false);
    RndGroup* toes = Find<RndGroup>("toes.grp", false);
    static const Symbol kDrawOnly("draw_only");
    if (feet) {
      // With leg socks, the feet draw only the sock group and its material follows the leg socks.
      // Without them, they draw only the toes. If the needed group is missing, draw_only keeps its
      // earlier value.
      if (legsSocks && sock) {
        feet->SetProperty(kDrawOnly, DataNode(static_cast<Cvn::Object*>(sock)));
        if (RndMat* feetSocks = Find<RndMat>("feet_socks.mat", false)) feetSocks->Copy(legsSocks, kCopyShared);
      } else if (!legsSocks && toes) {
        feet->SetProperty(kDrawOnly, DataNode(static_cast<Cvn::Object*>(toes)));
      }
    }
    // The sock part of the foot takes the leg sock's look if there is one, otherwise the bare
    // leg's skin.
    if (legsSocks) feetSocksSkin->Copy(legsSocks, kCopyShared);
    else if (legsSkin) feetSocksSkin->Copy(legsSkin, kCopyShared);
  }
  RndMat* feetSkin = Find<RndMat>("feet_skin.mat", false);
  if (feetSkin && legsSkin) {
    // Copying the leg skin would replace the foot's own maps, so they are fetched first and put
    // back after. A map the foot didn't have stays as the copy left it.
    RndTex* normal = feetSkin->NormalMap();
    RndTex* specular = feetSkin->SpecularMap();
    feetSkin->Copy(legsSkin, kCopyShared);
    if (normal) feetSkin->SetNormalMap(normal);
    if (specular) feetSkin->SetSpecularMap(specular);
  }
}

void CompositeCharacter::Mats(std::list<RndMat*>& mats, bool) {
  for (ObjDirItr<RndMat> it(this, true); it; ++it) {
    // Both names match as substrings. Matching materials are appended to the caller's list, which
    // is not cleared, and their shader options are overwritten on the way.
    if (!CompositeNameHas(it, "skin.mat") && !CompositeNameHas(it, "naked.mat")) continue;
    MatShaderOptions opts;
    opts.mOptions = 0x53;
    opts.mExtra = 0;
    it->SetShaderOptions(opts);
    mats.push_back(it);
  }
}

// ---- Body shape ------------------------------------------------------------------------------------

void CompositeCharacter::SetHeight(float height) {
  // A new value only marks the body as due. Height and weight can thus change one after the other
  // at the cost of a single Deform.
  if (height == mHeight) return;
  mHeight = height;
  mDeformPending = true;
}

void CompositeCharacter::SetWeight(float weight) {
  if (weight == mWeight) return;
  mWeight = weight;
  mDeformPending = true;
}

void CompositeCharacter::Deform() {
  ObjectDir* clips = Find<ObjectDir>("deform_clips", false);
  // Leaving here or at the missing clip keeps mDeformPending set, so the deformation stays due.
  if (!clips) return;
  CharClip* clip = clips->Find<CharClip>("deform", false);
  if (!clip) {
    // A proxy whose file has not arrived holds nothing yet: the step after it arrives deforms.
    bool empty = true;
    for (ObjDirItr<Cvn::Object> it(clips, false); it && empty; ++it) empty = false;
    if (!empty) TheDebug.Notify(kNoticeChar, "%s: no deform clip", Cvn::PathName(clips));
    return;
  }
  // Created by hand and deleted at the end, so an early return added in between would leave
  // "tmp_bones" behind in this character.
  CharBonesMeshes* bones = new CharBonesMeshes;
  bones->SetName("tmp_bones", this);
  clip->StuffBones(*bones);
  {
    MeshCacheMgr cache;
    // Meshes from the previous deformation enter the cache first, before any bone moves. The list
    // is then replaced with what the cache holds after this run.
    for (RndMesh* m : mDeformedMeshes) cache.SyncMesh(m, 0xa1);
    clip->ScaleDown(*bones, 0);
    // First pose: frame 0 at full weight, the base that the blended shape is compared with.
    // ScaleDown to 0 beforehand clears what the bones held, since ScaleAdd accumulates.
    clip->ScaleAdd(*bones, 1, 0, 0);
    CharCuff::DeformAll(this, &cache);
    bones->PoseMeshes();
    mDeformedMeshes.clear();
    cache.StuffMeshes(mDeformedMeshes);
    std::vector<CharIKScale*> scales;
    std::vector<CharIKHand*> hands;
    std::vector<CharForeTwist*> twists;
    std::vector<CharCollide*> collides;
    for (ObjDirItr<Cvn::Object> it(this, true); it; ++it) {
      if (auto* s = dynamic_cast<CharIKScale*>(&*it)) scales.push_back(s);
      if (auto* h = dynamic_cast<CharIKHand*>(&*it)) hands.push_back(h);
      if (auto* t = dynamic_cast<CharForeTwist*>(&*it)) twists.push_back(t);
      if (auto* c = dynamic_cast<CharCollide*>(&*it)) collides.push_back(c);
    }
    // Must run while the bones stand in the base pose. CaptureAfter supplies the other half once
    // the blended pose is set.
    for (CharIKScale* s : scales) s->CaptureBefore();
    clip->ScaleDown(*bones, 0);
    // Second pose: frames 0 to 4 are summed, each with the weight that height and weight give it.
    // If frames 1 and 2 had weights 0.25 and 0.75 and the rest 0, the body would lie three
    // quarters of the way from frame 1 to frame 2.
    for (int i = 0; i < 5; i++) clip->ScaleAdd(*bones, DeformFrame(i), float(i), 0);
    bones->PoseMeshes();
    // Reads mDeformPending, so the flag may be cleared only after this call.
    RndMeshDeform::ReskinAll(this, &cache, mDeformPending);
    // Leaving the scope restores the cached meshes' data.
  }
  for (ObjDirItr<CharIKScale> it(this, true); it; ++it) it->CaptureAfter();
  // Lengths and radii depend on the body's size, so they are measured after the blended pose has
  // been applied.
  for (ObjDirItr<CharIKHand> it(this, true); it; ++it) it->MeasureLengths();
  for (ObjDirItr<CharForeTwist> it(this, true); it; ++it) it->MeasureLengthScale();
  for (ObjDirItr<CharCollide> it(this, true); it; ++it) it->ComputeRadius();
  delete bones;
  mDeformPending = false;
}

// ---- Memory ----------------------------------------------------------------------------------------

void CompositeCharacter::CompressTextures() {
  std::vector<RndTex*> texes;
  // The textures are listed first, so that replacing their bitmaps doesn't happen in the middle of
  // the directory walk.
  for (ObjDirItr<RndTex> it(this, true); it; ++it) texes.push_back(it);
  for (RndTex* tex : texes) {
    RndBitmap src;
    tex->LockBitmap(src, 1);
    const int w = src.Width(), h = src.Height();
    // Images of 8 bits per pixel or fewer are left alone, as are those with a side under 16. This
    // path must release the lock too.
    if (src.Bpp() <= 8 || w < 16 || h < 16) {
      tex->UnlockBitmap();
      continue;
    }
    std::vector<Cvn::Color> colors;
    colors.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint8_t r, g, b, a;
        src.PixelColor(x, y, r, g, b, a);
        colors.emplace_back(r, g, b, a);
      }
    }
    // MakePalette gets a copy it may reorder. The original has to stay in row order, because the
    // loop below finds a pixel by position: x 3, y 2 at width 16 is entry 35.
    std::vector<Cvn::Color> sorted = colors;
    Palettizer pal;
    pal.MakePalette(sorted.data(), sorted.data() + sorted.size());
    int bpp = 24, order = 0;
    RndTex::PlatformBppOrder("_norm", bpp, order, false);
    // The quantised image in full colour first; the copy into the platform's format encodes it.
    RndBitmap staged;
    staged.Create(w, h, 0, 32, 0, nullptr, nullptr, nullptr);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        Cvn::Color c = colors[size_t(y) * size_t(w) + size_t(x)];
        pal.Quantize(c);
        // Channels run from 0 to 255 here. Rounding turns 127.6 into 128, where a plain cast would
        // cut it to 127.
        staged.SetPixelColor(x, y, uint8_t(std::lround(c.r)), uint8_t(std::lround(c.g)), uint8_t(std::lround(c.b)), 255);
      }
    }
    RndBitmap out;
    out.Create(staged, bpp, order, nullptr);
    // The lock is released before SetBitmap replaces the image; the pixels needed were copied out
    // above.
    tex->UnlockBitmap();
    tex->SetBitmap(out, "_norm", false);
  }
}

void CompositeCharacter::ClearRam() {
  // A generator of its own: the shared one's draws after this stay unrepeated.
  std::mt19937 gen(838383);
  // Both ends are included, giving 32 possible indexes. Six are drawn, two options for each of
  // three categories, and the fixed seed repeats the same sequence on each run.
  std::uniform_int_distribution<int> pick(0, 31);
  static const Symbol kTorso("torso"), kLegs("legs"), kFeet("feet");
  for (Symbol cat : {kTorso, kLegs, kFeet}) {
    for (int option = 0; option < 2; option++) SetOutfitColor(cat, option, pick(gen));
  }
  std::vector<Cvn::Object*> doomed;
  for (ObjDirItr<RndTexRenderer> it(this, true); it; ++it) {
    Cvn::Object* drawn = it->Drawn() ? dynamic_cast<Cvn::Object*>(it->Drawn()) : nullptr;
    // The blank patch is a shared static object and must outlive this character's cleanup. A
    // renderer may also draw the character itself, which must not be deleted from here.
    if (drawn && drawn != static_cast<Cvn::Object*>(PatchRenderer::sBlankPatch) && drawn != this) doomed.push_back(drawn);
  }
  for (ObjDirItr<RndMeshDeform> it(this, true); it; ++it) doomed.push_back(it);
  // Delete each once, through references that notice deletions made on the way.
  ObjPtrList<Cvn::Object> list(this);
  for (Cvn::Object* o : doomed) {
    bool held = false;
    for (Cvn::Object* h : list) held = held || h == o;
    if (!held) list.push_back(o);
  }
  // Deleting one object can take others with it and so shorten the list, which is why the loop
  // tests for empty instead of counting. Each entry is removed before its object is deleted.
  while (!list.empty()) {
    Cvn::Object* o = list.back();
    list.pop_back();
    delete o;
  }
  for (ObjDirItr<RndMesh> it(this, true); it; ++it) {
    RndMesh* m = it;
    m->Verts().resize(0, true);
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<RndMesh::Face>().swap(m->Faces());
  }
  // Once this directory is gone, Deform returns at its first test, so later changes of height or
  // weight no longer reshape the body.
  if (Cvn::Object* clips = FindObject("deform_clips", false)) {
    delete clips;
  } else {
    TheDebug.Notify(kNoticeChar, "%s: no deform_clips to free", Cvn::PathName(this));
  }
  // Runs after the deletions, so no time goes into textures that were about to be freed.
  CompressTextures();
  std::vector<Cvn::Object*> exo;
  for (ObjDirItr<RndTransformable> it(this, true); it; ++it) {
    if (!CompositeNameHas(it, "exo_")) continue;
    std::vector<Cvn::Object*> owners;
    for (ObjRef* r : it->Refs()) {
      Cvn::Object* o = r->RefOwner();
      if (o && std::find(owners.begin(), owners.end(), o) == owners.end()) owners.push_back(o);
    }
    // Counts distinct owners, not references: three references from one owner count as one and the
    // transform goes. With two owners, or none, it stays.
    if (owners.size() == 1) exo.push_back(it);
  }
  // Deleted only after the walk, since removing objects during it would disturb the iterator.
  for (Cvn::Object* o : exo) delete o;
}
