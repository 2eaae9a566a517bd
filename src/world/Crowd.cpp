// WorldCrowd: the impostors rendered per definition, the billboards and 3-D members, fullness,
// the stored form with its older revisions, copies, properties and "iterate_frac".
#include "world/Crowd.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "character/Character.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render_console/WiiRnd.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "world/World.h"

// Draws many figures from a few characters. For each definition DrawImpostor renders the character
// once into a shared texture, and a multi-mesh repeats that picture on billboards at the stored
// placements. Members picked by Set3DCharList leave the billboard list and are drawn as the real
// character instead. ApplyFullness moves placements between the shown and hidden lists without
// losing their order, because 3-D members are known by their index in the full list. The textures,
// material and camera are shared by all crowds, so each draw sets them up again for its own crowd
// and definition.
int WorldCrowd::sNumCrowd = 0;
RndTex* WorldCrowd::sImpostorTextures[3] = {nullptr, nullptr, nullptr};
RndMat* WorldCrowd::sImpostorMat = nullptr;
RndCam* WorldCrowd::sImpostorCamera = nullptr;

// ---- Definitions ------------------------------------------------------------------------------

WorldCrowd::CharDef::CharDef(Cvn::Object* owner)
    : mChar(owner),
      mHeight(75),
      mDensity(1),
      mRadius(10),
      mUseRandomColor(false),
      mPalette(owner),
      mMats(owner) {}

// The copy takes over the other's owner along with its objects. The assignment below passes the
// objects alone.
WorldCrowd::CharDef::CharDef(const CharDef& o)
    : mChar(o.mChar.Owner(), o.mChar.Ptr()),
      mHeight(o.mHeight),
      mDensity(o.mDensity),
      mRadius(o.mRadius),
      mUseRandomColor(o.mUseRandomColor),
      mPalette(o.mPalette.Owner(), o.mPalette.Ptr()),
      mMats(o.mMats) {}

WorldCrowd::CharDef& WorldCrowd::CharDef::operator=(const CharDef& o) {
  mChar = o.mChar.Ptr();
  mHeight = o.mHeight;
  mDensity = o.mDensity;
  mRadius = o.mRadius;
  mUseRandomColor = o.mUseRandomColor;
  mPalette = o.mPalette.Ptr();
  mMats = o.mMats;
  return *this;
}

WorldCrowd::CharData::~CharData() { DeleteMeshes(); }

// The shown placements live in the multi-mesh and the rest in mHidden, so both halves must go
// together: hidden entries left behind would be spliced into the next multi-mesh. The multi-mesh
// goes before the billboard it draws. The pointers are nulled, so a second call does nothing. The
// 3-D lists are left to the caller.
void WorldCrowd::CharData::DeleteMeshes() {
  delete mMMesh;
  mMMesh = nullptr;
  delete mBillboard;
  mBillboard = nullptr;
  mHidden.clear();
}

bool PropSync(WorldCrowd::CharData& d, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the definition itself succeeds without touching val; an unknown key
  // returns false.
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kChar("character"), kHeight("height"), kDensity("density"), kRadius("radius");
  if (s == kChar) return PropSync(d.mChar, val, path, i + 1, op);
  if (s == kHeight) return PropSync(d.mHeight, val, path, i + 1, op);
  if (s == kDensity) return PropSync(d.mDensity, val, path, i + 1, op);
  if (s == kRadius) return PropSync(d.mRadius, val, path, i + 1, op);
  return false;
}

// ---- The crowd --------------------------------------------------------------------------------

WorldCrowd::WorldCrowd()
    : mPlacementMesh(this),
      mCharacters(this),
      mNum(0),
      mShow3DOnly(false),
      mFullness3D(1),
      mFullness(1),
      mLod(0),
      mEnviron(this),
      mEnviron3D(this),
      mModifyStamp(0),
      mRotateMode(0) {
  // The first crowd makes the shared objects and the last one to go deletes them, so the count
  // must be changed exactly once in each constructor and destructor.
  if (sNumCrowd++ == 0) {
    // Indexed by mLod, with 0 the largest. Each is twice as high as wide, the same shape as the
    // quad from BuildBillboard, so the picture is not stretched.
    static const int kSizes[3][2] = {{128, 256}, {64, 128}, {32, 64}};
    for (int i = 0; i < 3; i++) {
      sImpostorTextures[i] = WorldNew<RndTex>("Tex");
      sImpostorTextures[i]->SetBitmap(kSizes[i][0], kSizes[i][1], 16, RndTex::kRendered, true, nullptr);
    }
    sImpostorMat = WorldNew<RndMat>("Mat");
    static const char* const kOff[] = {"use_environ", "prelit", "per_pixel_lit"};
    for (const char* p : kOff) sImpostorMat->SetProperty(Symbol(p), DataNode(0));
    sImpostorMat->SetProperty(Symbol("blend"), DataNode(1));
    sImpostorMat->SetProperty(Symbol("alpha_cut"), DataNode(1));
    sImpostorMat->SetProperty(Symbol("alpha_threshold"), DataNode(128));
    sImpostorMat->SetProperty(Symbol("tex_wrap"), DataNode(0));
    sImpostorMat->SetProperty(Symbol("point_lights"), DataNode(1));
    sImpostorCamera = WorldNew<RndCam>("Cam");
  }
  SetMatAndCameraLod();
}

WorldCrowd::~WorldCrowd() {
  // The billboards refer to the shared material and camera, so they are deleted before those can
  // go.
  mCharacters.clear();
  if (--sNumCrowd == 0) {
    // The current camera pointer must not outlive the camera it names.
    if (RndCam::sCurrent == sImpostorCamera) RndCam::sCurrent = nullptr;
    delete sImpostorCamera;
    sImpostorCamera = nullptr;
    delete sImpostorMat;
    sImpostorMat = nullptr;
    for (RndTex*& t : sImpostorTextures) {
      delete t;
      t = nullptr;
    }
  }
}

// Out-of-range levels are clamped, so 5 becomes 2. Only the number is stored here;
// SetMatAndCameraLod brings the matching texture into use at the next impostor draw.
void WorldCrowd::SetLod(int lod) { mLod = std::clamp(lod, 0, 2); }

// The camera must render into the same texture that the material shows. Another crowd may have
// left a different size in place, so this runs before each impostor is drawn; the comparisons skip
// the setters when nothing changed.
void WorldCrowd::SetMatAndCameraLod() {
  if (!sImpostorCamera) return;
  RndTex* tex = sImpostorTextures[mLod];
  if (sImpostorCamera->TargetTex() != tex) sImpostorCamera->SetTargetTex(tex);
  if (sImpostorMat->GetDiffuseTex() != tex) sImpostorMat->SetDiffuseTex(tex);
}

// The material is shared, so its setting may still be that of another crowd and has to be matched
// to this one before its billboards are drawn.
void WorldCrowd::SetUseEnviron() {
  bool on = mEnviron.Ptr() != nullptr;
  if (sImpostorMat->UseEnviron() != on) sImpostorMat->SetProperty(Symbol("use_environ"), DataNode(on));
}

RndMesh* WorldCrowd::BuildBillboard(Character*, float height) {
  RndMesh* mesh = WorldNew<RndMesh>("Mesh");
  // These are half extents: a height of 75 gives w = 18.75 and h = 37.5, a quad 37.5 wide and 75
  // high, centred on its origin. A placement therefore marks the middle of a figure, not its feet.
  float w = 0.25f * height, h = 0.5f * height;
  RndMesh::VertVector& v = mesh->Verts();
  v.resize(4, true);
  const float pos[4][3] = {{-w, 0, h}, {-w, 0, -h}, {w, 0, h}, {w, 0, -h}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    v[i].pos.Set(pos[i][0], pos[i][1], pos[i][2]);
    v[i].norm.Set(0, -1, 0);
    v[i].uv.Set(uv[i][0], uv[i][1]);
  }
  std::vector<RndMesh::Face>& f = mesh->Faces();
  f.resize(2);
  f[0].Set(0, 1, 2);
  f[1].Set(1, 3, 2);
  mesh->Sync(0x3f);
  mesh->SetMat(sImpostorMat);
  // The quad is constrained to the impostor camera rather than the view camera. DrawImpostor gives
  // that camera the view's rotation before the billboards are drawn.
  mesh->SetTransConstraint(RndTransformable::kFastBillboardXYZ, sImpostorCamera, false);
  return mesh;
}

// The new multi-meshes are empty, so callers fill in the placements afterwards. Fullness returns
// to 1 to agree with the emptied hidden lists. A definition without a character gets no meshes,
// which is why other methods test mMMesh.
void WorldCrowd::CreateMeshes() {
  mFullness = mFullness3D = 1;
  mLod = 0;
  for (CharData& d : mCharacters) {
    d.DeleteMeshes();
    if (!d.mChar) continue;
    d.mBillboard = BuildBillboard(d.mChar, d.mHeight);
    d.mMMesh = WorldNew<RndMultiMesh>("MultiMesh");
    d.mMMesh->SetMesh(d.mBillboard);
  }
}

int WorldCrowd::FindCharDef(const RndMultiMesh* mm) const {
  int i = 0;
  for (const CharData& d : mCharacters) {
    // Definitions without meshes hold null, so a null argument must not match them; it gives -1.
    if (mm && d.mMMesh == mm) return i;
    i++;
  }
  return -1;
}

// ---- Fullness and the 3-D members -----------------------------------------------------------

void WorldCrowd::SetFullness(float fullness, float fullness3D) {
  mFullness = fullness;
  mFullness3D = fullness3D;
  ApplyFullness();
}

void WorldCrowd::ApplyFullness() {
  for (CharData& d : mCharacters) {
    if (!d.mMMesh) continue;
    RndMultiMesh::InstanceList& shown = d.mMMesh->mInstances;
    // Members taken out as 3-D figures are in neither list, so fullness is a share of the
    // remaining billboards only.
    int n = shown.size(), total = n + int(d.mHidden.size());
    // With placements p0 to p7, fullness 0.5 gives target 4 and hides p0 to p3. Going on to 0.75
    // gives target 6, so p2 and p3 return to the front and p0 and p1 stay hidden. Fractions are
    // cut off, not rounded.
    int target = int(float(total) * mFullness);
    // The hidden ones, then the shown, are always the full list in its first order: hiding
    // takes from the front of the shown, restoring gives back the last hidden, so any sequence
    // of fullness values restores every placement where it was (the 3-D indices count on it).
    if (target > n) {
      shown.SpliceFrontFrom(d.mHidden, target - n);
    } else if (target < n) {
      shown.SpliceFrontTo(n - target, d.mHidden);
      d.mMMesh->InvalidateProxies();
    }
    // The shown 3-D members are a leading part of the chosen ones, so growing appends the next
    // chosen and shrinking drops the last. Five chosen at 0.5 show the first two; fullness above 1
    // shows all five and below 0 none.
    int chosen = int(d.m3DChosen.size());
    int wanted = std::min(int(float(chosen) * mFullness3D), chosen);
    wanted = std::max(wanted, 0);
    while (int(d.m3DShown.size()) < wanted) d.m3DShown.push_back(d.m3DChosen[d.m3DShown.size()]);
    while (int(d.m3DShown.size()) > wanted) d.m3DShown.pop_back();
  }
}

// Replaces the whole set of 3-D members: the full lists are rebuilt first, then the requested
// placements are copied out and erased. An empty list simply turns the members back into
// billboards.
void WorldCrowd::Set3DCharList(const CharList& chars, Cvn::Object*) {
  float fullness = mFullness;
  // Hidden placements must be back before an index is counted, since indices refer to the full
  // list. The fullness was saved above because this call overwrites it.
  SetFullness(1, mFullness3D);
  std::vector<CharData*> defs;
  for (CharData& d : mCharacters) {
    defs.push_back(&d);
    if (d.mMMesh) {
      RndMultiMesh::InstanceList& list = d.mMMesh->mInstances;
      // Ascending indices: each goes back where it was with the earlier ones already in.
      auto it = list.begin();
      // at is the index that it stands on. With a, c, e in the list and b (1) and d (3) chosen, b
      // goes in before c and at becomes 2; one step on, d goes in before e.
      int at = 0;
      for (const CharData::Char3D& c : d.m3DChosen) {
        while (at < c.index && it != list.end()) ++it, ++at;
        RndMultiMesh::Instance inst(c.xfm);
        inst.color = c.color;
        it = std::next(list.insert(it, inst));
        at++;
      }
    }
    d.m3DChosen.clear();
    d.m3DShown.clear();
  }
  // Every index is taken against the full lists; the marked instances go afterwards.
  std::vector<std::vector<RndMultiMesh::InstanceList::iterator>> marked(defs.size());
  for (auto [def, index] : chars) {
    CharData* d = def >= 0 && def < int(defs.size()) ? defs[size_t(def)] : nullptr;
    // A definition without meshes is passed over silently, while an unknown definition or index is
    // reported.
    if (d && !d->mMMesh) continue;
    if (!d || index < 0 || index >= d->mMMesh->mInstances.size()) {
      TheDebug.Notify(kNoticeWorld, "%s: no placement %d of character definition %d; skipped",
                      Cvn::PathName(this), index, def);
      continue;
    }
    auto it = std::next(d->mMMesh->mInstances.begin(), index);
    // Transform and colour are copied now, as the instance is erased further down.
    d->m3DShown.push_back({it->xfm, index, it->color});
    auto& m = marked[size_t(def)];
    // A placement named twice is marked once, because its iterator may be erased only once.
    if (std::find(m.begin(), m.end(), it) == m.end()) m.push_back(it);
  }
  for (size_t i = 0; i < defs.size(); i++) {
    CharData& d = *defs[i];
    for (auto it : marked[i]) d.mMMesh->mInstances.erase(it);
    if (!marked[i].empty()) d.mMMesh->InvalidateProxies();
    // The chosen members must be in ascending order for the reinsertion at the next call, whatever
    // order the caller used.
    std::stable_sort(d.m3DShown.begin(), d.m3DShown.end(),
                     [](const CharData::Char3D& a, const CharData::Char3D& b) { return a.index < b.index; });
    d.m3DChosen = d.m3DShown;
  }
  // The lists are shorter now, so the saved fullness is applied again to what is left.
  SetFullness(fullness, mFullness3D);
}

WorldCrowd::CharList WorldCrowd::Chars3D() const {
  CharList out;
  int i = 0;
  for (const CharData& d : mCharacters) {
    // Taken from the chosen members, not the shown ones, so 3-D fullness does not change the
    // answer. The pairs have the form that Set3DCharList accepts.
    for (const CharData::Char3D& c : d.m3DChosen) out.push_back({i, c.index});
    i++;
  }
  return out;
}

// ---- Drawing ----------------------------------------------------------------------------------

Cvn::Matrix3 WorldCrowd::TurnedRotation() const {
  // Needs a placement mesh, which DrawShowing has checked before a draw gets here.
  RndMesh* placement = mPlacementMesh.Ptr();
  Cvn::Matrix3 m = placement->WorldXfm().m;
  if (mRotateMode == 0 || !RndCam::sCurrent) return m;
  const Vector3 z = m.z;
  const Vector3 c = RndCam::sCurrent->WorldXfm().m.y;
  // The figure turns about the placement's z axis only. With z = (0,0,1) and a camera looking
  // along (0,1,0), mode 1 gives x = (-1,0,0) and y = (0,-1,0), against the view. Other non-zero
  // modes swap the product, giving y = (0,1,0), along it.
  Vector3 x = mRotateMode == 1 ? Cross(z, c) : Cross(c, z);
  // The product is shorter than 1 unless the camera's axis is at right angles to z, so it is
  // scaled to keep the matrix a pure rotation.
  Normalize(x, x);
  m.x = x;
  m.y = Cross(z, x);
  m.z = z;
  return m;
}

bool WorldCrowd::Crowd3DExists() const {
  for (const CharData& d : mCharacters) {
    if (d.mChar && d.mMMesh && !d.m3DShown.empty()) return true;
  }
  return false;
}

void WorldCrowd::Draw3DChars() {
  if (!Crowd3DExists()) return;
  // Without an environment of their own the 3-D members use the crowd's.
  RndEnviron* env = mEnviron3D ? mEnviron3D.Ptr() : mEnviron.Ptr();
  EnvironScope scope(env, nullptr);
  const Cvn::Matrix3 rot = TurnedRotation();
  for (CharData& d : mCharacters) {
    if (!d.mChar || !d.mMMesh) continue;
    for (const CharData::Char3D& c : d.m3DShown) {
      Transform t;
      t.m = rot;
      t.v = c.xfm.v;
      // The placement marks the middle of the figure and the character is set down half its height
      // lower: at z 40 with height 75 it stands at 2.5.
      t.v.z -= 0.5f * d.mHeight;
      d.mChar->SetWorldXfm(t);
      // One character object stands in for all its members in turn, so place and colour must be
      // set before each draw.
      if (d.mUseRandomColor) SetMatColorFlags(d.mMats, RndMat::kColor2Second, &c.color);
      d.mChar->Draw();
    }
  }
}

// Renders the character at the world origin with the impostor camera, framed to fill the texture
// from foot to head. The definition's billboards must be drawn straight after, since the next
// definition reuses the same texture.
void WorldCrowd::DrawImpostor(CharData& d) {
  RndCam* cam = RndCam::sCurrent;
  if (!cam) return;
  SetMatAndCameraLod();
  // The picture is drawn untinted; each billboard showing it takes its own colour.
  if (d.mUseRandomColor) SetMatColorFlags(d.mMats, RndMat::kColor2Impostor, nullptr);
  float h = 0.5f * d.mHeight;
  const Transform& camXfm = cam->WorldXfm();
  Vector3 off = camXfm.v - mPlacementMesh->WorldXfm().v;
  off.z -= h;
  // Only the length of off is used. The lower limit keeps the near plane at least half a height in
  // front of the figure's middle when the view camera comes close to the crowd.
  float dist = std::max(Length(off), h + cam->NearPlane());
  Transform placed;
  placed.m = camXfm.m;
  // The camera backs away from the figure's middle, at height h above the origin, along its own
  // viewing axis. It thus sees the figure from the view's direction and about the view's distance.
  placed.v = camXfm.m.y * -dist;
  placed.v.z += h;
  sImpostorCamera->SetLocalXfm(placed);
  // The angle spans the height exactly at that distance: h = 37.5 and dist = 375 give 2 *
  // atan(0.1), about 0.2 radians.
  sImpostorCamera->SetFrustum(cam->NearPlane(), cam->FarPlane(), 2 * std::atan(h / dist));
  Transform at;
  at.m = TurnedRotation();
  at.v.Zero();
  d.mChar->SetWorldXfm(at);

  WiiRnd* wii = TheRnd == static_cast<Rnd*>(&TheWiiRnd) ? &TheWiiRnd : nullptr;
  if (wii) wii->PrepareRenderAlley();
  // The texture is drawn in pass 0 only, but the camera is placed in other passes too because the
  // billboards are constrained to it.
  if (!TheRnd || TheRnd->DrawPass() == 0) {
    static const Vector3 kOrigin(0, 0, 0);
    {
      EnvironScope scope(mEnviron, &kOrigin);
      sImpostorCamera->Select();
      d.mChar->DrawShowing();
      if (wii) wii->InvalidateTextureCache();
      // The view camera must be selected again before the billboards are drawn, or they would go
      // into the impostor texture.
      cam->Select();
    }
  }
  if (wii) wii->RestoreRenderAlley();
}

void WorldCrowd::DrawShowing() {
  if (!mPlacementMesh) return;
  Draw3DChars();
  // Pass 4 draws the 3-D members alone, so the test stands after Draw3DChars.
  if (TheRnd && TheRnd->DrawPass() == 4) return;
  if (mShow3DOnly) return;
  for (CharData& d : mCharacters) {
    if (!d.mChar || !d.mMMesh || d.mMMesh->mInstances.empty()) continue;
    // Picture and billboards alternate for each definition. Rendering all the pictures first would
    // leave every billboard showing the last character.
    DrawImpostor(d);
    SetUseEnviron();
    const int tint = d.mUseRandomColor ? RndMat::kColor2Instance : RndMat::kColor2None;
    // The tint setting sits on the shared material, so one definition's choice would carry over to
    // the next if it were not set again.
    if (sImpostorMat->Color2Flags() != tint) sImpostorMat->SetColor2Flags(tint, nullptr);
    d.mMMesh->DrawShowing();
  }
}

void WorldCrowd::SetMatColorFlags(ObjPtrList<RndMat>& mats, int mode, const Cvn::Color* color) {
  for (RndMat* m : mats) {
    if (m) m->SetColor2Flags(mode, color);
  }
}

void WorldCrowd::ListDrawChildren(std::list<RndDrawable*>& children) {
  for (CharData& d : mCharacters) {
    if (d.mChar) children.push_back(d.mChar.Ptr());
  }
}

void WorldCrowd::ListPollChildren(std::list<RndPollable*>& children) const {
  for (const CharData& d : mCharacters) {
    if (d.mChar) children.push_back(d.mChar.Ptr());
  }
}

bool WorldCrowd::MakeWorldSphere(Sphere& s, bool total) {
  // With total the sphere is gathered anew from the multi-meshes, and an empty crowd still answers
  // true. Otherwise the stored sphere is given, where radius 0 means there is none.
  if (total) {
    s = Sphere();
    for (CharData& d : mCharacters) {
      if (!d.mMMesh) continue;
      Sphere m;
      if (d.mMMesh->MakeWorldSphere(m, true)) s.GrowToContain(m);
    }
    return true;
  }
  if (mWorldSphere.radius == 0) return false;
  s = mWorldSphere;
  return true;
}

// The stored sphere can be the output here because the total branch resets it and does not read
// the old value.
void WorldCrowd::UpdateSphere() { MakeWorldSphere(mWorldSphere, true); }

void WorldCrowd::Mats(std::list<RndMat*>& mats, bool children) {
  if (!children) return;
  // Brings the shared material in line with this crowd's environment before it is handed out.
  SetUseEnviron();
  mats.push_back(sImpostorMat);
  for (CharData& d : mCharacters) {
    if (!d.mUseRandomColor) continue;
    for (RndMat* m : d.mMats) mats.push_back(m);
  }
}

// ---- Life -------------------------------------------------------------------------------------

void WorldCrowd::Enter() {
  RndPollable::Enter();
  static const Symbol kColors("colors");
  for (CharData& d : mCharacters) {
    Character* c = d.mChar;
    if (!c) continue;
    // A character that is already in the entered state is not entered a second time.
    if (c->GetPollState() != Character::kCharEntered) c->Enter();
    d.mPalette = c->FindObject("random1.pal", false);
    // The palette is asked for its colours by property, whatever class keeps them.
    int colors = 0;
    if (d.mPalette) {
      DataArray* path = new DataArray(1);
      path->Node(0) = DataNode(kColors);
      colors = d.mPalette->PropertySize(path);
      path->Release();
    }
    if (colors > 0) {
      // Cleared first, so entering again does not list materials twice. When the palette is
      // missing or has no colours, the list stays as it was.
      d.mMats.clear();
      for (ObjDirItr<RndMat> m(c, true); m; ++m) d.mMats.push_back(m);
    }
  }
}

void WorldCrowd::Exit() {
  RndPollable::Exit();
  for (CharData& d : mCharacters) {
    if (d.mChar) d.mChar->Exit();
  }
}

void WorldCrowd::Poll() {
  // While the crowd is hidden its characters are not polled.
  if (!Showing()) return;
  for (CharData& d : mCharacters) {
    if (d.mChar) d.mChar->Poll();
  }
}

// ---- Stored form ------------------------------------------------------------------------------

void WorldCrowd::Save(BinStream& s) {
  s << kRev;
  RndDrawable::Save(s);
  // Both calls put hidden and 3-D members back, so the instance lists written below hold each
  // placement in its first order. The crowd itself is left at full, without 3-D members.
  SetFullness(1, 1);
  Set3DCharList({}, this);
  s << mPlacementMesh << int32_t(mNum);
  s << uint32_t(mCharacters.size());
  for (CharData& d : mCharacters) {
    s << d.mChar << d.mHeight << d.mDensity << d.mRadius << uint8_t(d.mUseRandomColor);
  }
  s << mEnviron << mEnviron3D;
  for (CharData& d : mCharacters) {
    if (!d.mMMesh) {
      // A zero stands in for a definition without meshes, since Load expects one count per
      // definition.
      s << uint32_t(0);
      continue;
    }
    s << uint32_t(d.mMMesh->mInstances.size());
    for (const RndMultiMesh::Instance& i : d.mMMesh->mInstances) i.Save(s);
  }
  s << int32_t(mModifyStamp) << uint8_t(mShow3DOnly);
  Cvn::Object::Save(s);
}

void WorldCrowd::LoadCharDef(BinStream& s, CharData& d, int rev) {
  char name[128];
  // A reference to something that is not a Character becomes null, and CreateMeshes then makes no
  // meshes for that definition.
  d.mChar = dynamic_cast<Character*>(ReadObjRefName(s, this, name));
  s >> d.mHeight >> d.mDensity;
  // Fields that a revision did not store keep their constructor values: a revision 5 record reads
  // its radius but leaves random colour off, and a revision 1 record keeps radius 10.
  if (rev >= 2) s >> d.mRadius;
  if (rev >= 9) {
    uint8_t b = 0;
    s >> b;
    d.mUseRandomColor = b != 0;
  }
}

namespace {
// The transforms of older revisions: three rows and the position.
void CrowdReadXfm(BinStream& s, Transform& t) {
  s >> t.m.x >> t.m.y >> t.m.z >> t.v;
}
}  // namespace

void WorldCrowd::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Refused before anything else is read, so the crowd stays unchanged.
  if (rev > kRev) {
    TheDebug.Notify(kNoticeWorld, "%s: crowd revision %u is newer than %u; not loaded", Cvn::PathName(this), rev,
                    kRev);
    return;
  }
  RndDrawable::Load(s);
  s >> mPlacementMesh;
  uint32_t skip = 0;
  // This word, and the byte read below for revisions under 8, are dropped; they are read only to
  // keep the stream in step.
  if (rev < 3) s >> skip;
  int32_t num = 0;
  s >> num;
  mNum = num;
  if (rev < 8) {
    uint8_t b;
    s >> b;
  }
  uint32_t count = 0;
  s >> count;
  // Each definition is at least 9 bytes: a damaged count cannot ask for more than the file.
  mCharacters.clear();
  for (uint32_t i = 0; i < count && !s.Fail() && !s.Eof(); i++) {
    mCharacters.push_back(mCharacters.MakeElem());
    LoadCharDef(s, mCharacters.back(), int(rev));
  }
  if (rev >= 7) s >> mEnviron;
  if (rev >= 10) s >> mEnviron3D;
  else mEnviron3D = mEnviron.Ptr();
  if (rev >= 2) {
    // Has to follow the definitions, whose heights size the billboards, and come before the
    // placements, which need the new multi-meshes to go into.
    CreateMeshes();
    for (CharData& d : mCharacters) {
      // Before revision 4 a definition without meshes had no count in the stream, so reading one
      // would shift everything after it.
      if (!d.mMMesh && rev < 4) continue;
      uint32_t n = 0;
      s >> n;
      RndMultiMesh::InstanceList scratch;
      // Placements of a definition whose character was not found are still read, into a list that
      // is thrown away, so the next definition starts at the right byte.
      RndMultiMesh::InstanceList& into = d.mMMesh ? d.mMMesh->mInstances : scratch;
      into.clear();
      for (uint32_t k = 0; k < n && !s.Fail() && !s.Eof(); k++) {
        RndMultiMesh::Instance inst;
        if (rev < 9) CrowdReadXfm(s, inst.xfm);
        else inst.Load(s);
        // An instance cut short by the end of the data is not kept.
        if (!s.Fail()) into.push_back(inst);
      }
    }
  }
  if (rev >= 5) {
    int32_t stamp = 0;
    s >> stamp;
    mModifyStamp = stamp;
  }
  if (rev >= 6) {
    uint8_t b = 0;
    s >> b;
    mShow3DOnly = b != 0;
  }
  if (rev >= 1) Cvn::Object::Load(s);
  // CreateMeshes set the level back to 0, so the shared camera and material are pointed at that
  // texture.
  SetMatAndCameraLod();
}

void WorldCrowd::Copy(const Cvn::Object* from, CopyType type) {
  RndDrawable::Copy(from, type);
  Cvn::Object::Copy(from, type);
  const WorldCrowd* c = dynamic_cast<const WorldCrowd*>(from);
  if (!c || c == this) return;
  mPlacementMesh = c->mPlacementMesh.Ptr();
  mNum = c->mNum;
  mFullness = c->mFullness;
  mFullness3D = c->mFullness3D;
  mLod = c->mLod;
  mEnviron = c->mEnviron.Ptr();
  mEnviron3D = c->mEnviron3D.Ptr();
  mShow3DOnly = c->mShow3DOnly;
  mCharacters.resize(c->mCharacters.size());
  auto src = c->mCharacters.begin();
  for (CharData& d : mCharacters) {
    // Only the definition part is assigned. The meshes are owned by each CharData, and sharing the
    // pointers would delete them twice.
    d.CharDef::operator=(*src);
    d.m3DShown = src->m3DShown;
    d.m3DChosen = src->m3DChosen;
    ++src;
  }
  // Makes this crowd's own meshes at the copied heights, so it must follow the loop above. The
  // instances can only be copied once these exist.
  CreateMeshes();
  src = c->mCharacters.begin();
  for (CharData& d : mCharacters) {
    if (d.mMMesh && src->mMMesh) d.mMMesh->mInstances = src->mMMesh->mInstances;
    d.m3DShown.clear();
    d.m3DChosen.clear();
    ++src;
  }
  SetMatAndCameraLod();
}

// ---- Messages and properties --------------------------------------------------------------

DataNode WorldCrowd::OnIterateFrac(DataArray* msg) {
  // Splits the characters at random among the given arrays in proportion to their leading
  // fractions, and runs each array's commands on its share. The fractions need not add up to 1,
  // because they are scaled by their total.
  std::vector<Character*> chars;
  for (CharData& d : mCharacters) {
    if (d.mChar) chars.push_back(d.mChar);
  }
  int n = int(chars.size());
  for (int i = n - 1; i > 0; i--) {
    // The unsigned remainder keeps j between 0 and i even when the random number is negative.
    int j = int(unsigned(LookRand().Int()) % unsigned(i + 1));
    std::swap(chars[size_t(i)], chars[size_t(j)]);
  }
  float total = 0;
  for (int a = 2; a < msg->Size(); a++) {
    DataArray* arr = msg->Type(a) == kDataArray ? msg->Array(a) : nullptr;
    if (!arr || arr->Size() < 1) continue;
    float f = arr->Float(0);
    if (f > 0) total += f;
  }
  // Also prevents the division by zero below when no array has a positive fraction.
  if (total <= 0) return DataNode(0);
  // The start at -0.5 rounds each boundary to the nearest whole character. Eight characters with
  // fractions 1 and 3 give scale 2: e becomes 1.5 and takes characters 0 and 1, then 7.5 and takes
  // 2 to 7.
  float scale = float(n) / total, e = -0.5f;
  int k = 0;
  for (int a = 2; a < msg->Size(); a++) {
    DataArray* arr = msg->Type(a) == kDataArray ? msg->Array(a) : nullptr;
    if (!arr || arr->Size() < 1) {
      TheDebug.Notify(kNoticeWorld, "%s: iterate_frac wants (fraction command ...) arrays", Cvn::PathName(this));
      continue;
    }
    e += scale * arr->Float(0);
    // k runs on across the arrays, so no character is served twice.
    while (k < e && k < n) {
      // Execution starts at element 1 because element 0 is the fraction.
      arr->ExecuteScript(1, chars[size_t(k)], nullptr, 0);
      k++;
    }
  }
  return DataNode(0);
}

// In "set_fullness" argument 2 is the share of billboards and argument 3 the share of 3-D members.
BEGIN_HANDLERS(WorldCrowd)
  HANDLE_EXPR(rebuild, 0)
  HANDLE(iterate_frac, OnIterateFrac)
  HANDLE_ACTION(set_fullness, SetFullness(_msg->Float(2), _msg->Float(3)))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(WorldCrowd)
  SYNC_PROP(num, mNum)
  SYNC_PROP(placement_mesh, mPlacementMesh)
  SYNC_PROP(characters, mCharacters)
  SYNC_PROP(show_3d_only, mShow3DOnly)
  SYNC_PROP(environ, mEnviron)
  SYNC_PROP(environ_3d, mEnviron3D)
  SYNC_PROP_SET(lod, mLod, SetLod(_val.Int()))
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
