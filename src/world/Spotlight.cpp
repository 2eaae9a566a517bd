// Spotlight: aiming, placing its parts, drawing (queued or at once), its stored form and its
// script face.
#include "world/Spotlight.h"

#include <algorithm>
#include <cmath>

#include "character/Character.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "world/LightPreset.h"
#include "world/LightsUtl.h"
#include "world/SpotlightDrawer.h"

// Aims a light, places the parts that hang on its beam, and draws them. Poll turns the light
// towards its target or takes a preset's pending orientation, and UpdateTransforms then derives
// the can, lens, beam, flare, floor spot and slave lights from the new world transform, whose Y
// axis is the beam. DrawShowing either hands the light to SpotlightDrawer or draws the parts
// itself, depending on the renderer's pass. Load and edits of the beam's shape go through
// Generate, which rebuilds the beam mesh before the bounds are measured. Init must have run for
// the shared environment and disk to exist.
RndEnviron* Spotlight::sEnviron = nullptr;
// One disk serves the lens and the floor spot of every spotlight, so its transform and material
// hold only for the draw that has just set them.
RndMesh* Spotlight::sDiskMesh = nullptr;

namespace {
// Held to 0..1 first (not a number counts as 0).
uint8_t SpotChannel(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  // Truncates rather than rounds: 0.5 gives 127, which unpacks to about 0.498.
  return uint8_t(int(255 * v));
}
}  // namespace

// Red sits in the lowest byte: (1, 0.5, 0) packs to 255 + 127 * 256 = 32767. Alpha is not kept.
uint32_t SpotlightPackColor(float r, float g, float b) {
  return uint32_t(SpotChannel(r)) | uint32_t(SpotChannel(g)) << 8 | uint32_t(SpotChannel(b)) << 16;
}

// The top eight bits are ignored and alpha comes back as 1, so a colour that went through the
// packed form is opaque.
void SpotlightUnpackColor(uint32_t packed, Cvn::Color& out) {
  out.r = (packed & 255) / 255.0f;
  out.g = ((packed >> 8) & 255) / 255.0f;
  out.b = ((packed >> 16) & 255) / 255.0f;
  out.a = 1;
}

// ---- The beam definition --------------------------------------------------------------------

Spotlight::BeamDef::BeamDef(Cvn::Object* owner) : mXSection(owner), mCutouts(owner), mMat(owner) {}

// The beam mesh is owned by the definition, unlike the materials and cutouts, which it just refers
// to.
Spotlight::BeamDef::~BeamDef() {
  delete mBeam;
  mBeam = nullptr;
}

// Copies the description but not the built mesh. The caller must rebuild or copy mBeam itself, as
// Spotlight::Copy does.
void Spotlight::BeamDef::CopyFields(const BeamDef& f) {
  mIsCone = f.mIsCone;
  mLength = f.mLength;
  mTopRadius = f.mTopRadius;
  mBottomRadius = f.mBottomRadius;
  mTopSideBorder = f.mTopSideBorder;
  mBottomSideBorder = f.mBottomSideBorder;
  mBottomBorder = f.mBottomBorder;
  mOffset = f.mOffset;
  mAngleOffset = f.mAngleOffset;
  mBrighten = f.mBrighten;
  mExpand = f.mExpand;
  mShape = f.mShape;
  mNumSections = f.mNumSections;
  mNumSegments = f.mNumSegments;
  mXSection = f.mXSection.Ptr();
  mCutouts = f.mCutouts;
  mMat = f.mMat.Ptr();
}

// A new material goes straight onto the built mesh, so changing it needs no Generate.
void Spotlight::BeamDef::OnSetMat(RndMat* mat) {
  mMat = mat;
  if (mBeam) mBeam->SetMat(mat);
}

// Bottom radius goes before top radius, and Load reads in the same order. No revision is written
// here: the spotlight's own covers the beam, so a change of layout means raising that one.
void Spotlight::BeamDef::Save(BinStream& s) const {
  s << mIsCone << mLength << mBottomRadius << mTopRadius << mTopSideBorder << mBottomSideBorder << mBottomBorder
    << mMat << mOffset << mAngleOffset.x << mAngleOffset.y << mBrighten << mXSection << mExpand << int32_t(mShape)
    << mCutouts << int32_t(mNumSections) << int32_t(mNumSegments);
}

void Spotlight::BeamDef::Load(BinStream& s, int rev) {
  s >> mIsCone >> mLength >> mBottomRadius >> mTopRadius >> mTopSideBorder >> mBottomSideBorder >> mBottomBorder >>
      mMat;
  // Revision 18 has an extra string after the material. It must be consumed, or the fields after
  // it would be read from the wrong place.
  if (rev == 18) {
    char unused[128];
    s.ReadString(unused, sizeof(unused));
  }
  s >> mOffset;
  // Files up to revision 9 hold four more floats here, read just to step past them.
  if (rev <= 9) {
    float unused;
    for (int k = 0; k < 4; k++) s >> unused;
  }
  s >> mAngleOffset.x >> mAngleOffset.y;
  // From here on, a field newer than the file is skipped and keeps the value it had before the
  // load.
  if (rev >= 21) s >> mBrighten >> mXSection;
  if (rev >= 24) s >> mExpand;
  int32_t v = 0;
  if (rev >= 27) {
    s >> v;
    mShape = v;
  }
  if (rev >= 25) s >> mCutouts;
  if (rev >= 32) {
    s >> v;
    mNumSections = v;
    s >> v;
    mNumSegments = v;
  }
}

// ---- Life -----------------------------------------------------------------------------------

Spotlight::Spotlight()
    : mSpotMaterial(this),
      mFlare(LightsNew<RndFlare>()),
      mFlareEnabled(true),
      mFlareBillboard(true),
      mFlareOffset(0),
      mSpotScale(30),
      mSpotHeight(0.25f),
      mColor(1, 1, 1, 1),
      mIntensity(1),
      mColorOwner(this),
      mLensSize(0),
      mLensOffset(0),
      mLensMaterial(this),
      mBeam(this),
      mSlaves(this),
      mLightCan(this),
      mLightCanOffset(0),
      mTarget(this),
      mTargetResolved(true),
      mSpotTarget(this),
      mFloorHeight(-1e33f),
      mTargetShadow(false),
      mLightCanSort(false),
      mFirstAim(true),
      mDampingConstant(1),
      mAdditionalObjects(this),
      mAnimateColorFromPreset(true),
      mAnimatePositionFromPreset(true),
      mOrientationPending(false) {
  mFloorSpotXfm.Reset();
  mLensXfm.Reset();
  mLightCanXfm.Reset();
  mLastRotation.Identity();
  mPresetOrientation.Reset();
  // With the light as its parent, the flare follows it, and UpdateTransforms need only set a local
  // offset.
  mFlare->SetTransParent(this, false);
}

Spotlight::~Spotlight() {
  // The slaves hold a pointer to this light's cutout list, so they must let go before the list is
  // destroyed.
  CloseSlaves();
  // DrawShowing hands this light to the drawer, whose lights are therefore cleared before the
  // object goes.
  SpotlightDrawer::ClearLights();
  delete mFlare;
  mFlare = nullptr;
}

void Spotlight::Init() {
  REGISTER_OBJ_FACTORY(Spotlight);
  // Made again of the classes registered now (the back-end's, once it has started).
  Terminate();
  sEnviron = LightsNew<RndEnviron>();
  sDiskMesh = LightsNew<RndMesh>();
  BuildBoard(sDiskMesh);
}

// Leaves both pointers null, so Init can call this when nothing has been made yet, and a draw
// after it skips the environment and the disk.
void Spotlight::Terminate() {
  delete sEnviron;
  sEnviron = nullptr;
  delete sDiskMesh;
  sDiskMesh = nullptr;
}

void Spotlight::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
}

// ---- Colour ---------------------------------------------------------------------------------

void Spotlight::SetColorIntensity(const Cvn::Color& c, float intensity) {
  // The write lands on the colour owner. Setting the colour of a light that borrows it therefore
  // changes the lender, and with it the other lights that borrow from the same one.
  Spotlight* o = ColorOwner();
  o->mColor = c;
  o->mIntensity = intensity;
}

void Spotlight::SetColor(int packed) {
  Cvn::Color c;
  SpotlightUnpackColor(uint32_t(packed), c);
  SetColorIntensity(c, Intensity());
}

void Spotlight::SetIntensity(float intensity) { SetColorIntensity(Color(), intensity); }

uint32_t Spotlight::ColorKey() const {
  const Spotlight* o = ColorOwner();
  return SpotlightPackColor(o->mColor.r * o->mIntensity, o->mColor.g * o->mIntensity, o->mColor.b * o->mIntensity);
}

// ---- Aim ------------------------------------------------------------------------------------

RndTransformable* Spotlight::ResolveTarget() {
  // mTargetResolved is false when Load read a target name that it could not find. Such a light
  // aims at nothing.
  if (!mTargetResolved || !mTarget) return nullptr;
  if (!mTargetSubpart.Null()) {
    if (ObjectDir* dir = dynamic_cast<ObjectDir*>(mTarget.Ptr())) {
      if (auto* t = dynamic_cast<RndTransformable*>(dir->FindObject(mTargetSubpart.Str(), false))) return t;
    }
  }
  // A subpart that is missing, or a target that is no directory, falls back to the target itself.
  return mTarget;
}

// Keeps the part's name and not its pointer; ResolveTarget looks it up again on each call. Null
// clears the name, so the light aims at the whole target.
void Spotlight::SetSubpart(RndTransformable* t) {
  mTargetSubpart = t ? Symbol(t->Name()) : Symbol();
  UpdateBounds();
}

// Can return the target itself, when a subpart is named but not found in it.
RndTransformable* Spotlight::GetSubpart() { return mTargetSubpart.Null() ? nullptr : ResolveTarget(); }

void Spotlight::CalculateDirection(RndTransformable* aim, Cvn::Matrix3& out) {
  Vector3 d = aim->WorldXfm().v - WorldXfm().v;
  Vector3 c = Cross(d, Vector3(1, 0, 0));
  // The product is zero when the target lies exactly along world X; normalising it then would
  // divide by zero.
  if (LengthSquared(c) > 0) Normalize(c, c);
  MakeRotMatrix(d, c, out);
}

void Spotlight::Poll() {
  if (!Showing() || mIntensity == 0 || SystemHostUnseen()) return;
  // A preset's orientation wins over the target for this poll and is applied whole, without
  // damping. It is also kept as the last rotation, so that a damped turn afterwards starts from
  // it.
  if (mOrientationPending) {
    Cvn::Matrix3 m;
    MakeRotMatrix(mPresetOrientation, m);
    DirtyLocalXfm().m = m;
    mLastRotation = m;
    UpdateTransforms();
    mOrientationPending = false;
    return;
  }
  RndTransformable* aim = ResolveTarget();
  if (aim) {
    const Vector3& pos = aim->WorldXfm().v;
    // Aims again just when the target's position changes, which spares the matrix work for a
    // target at rest.
    if (mFirstAim || !(pos == mLastTargetPos)) {
      mLastTargetPos = pos;
      Cvn::Matrix3 m;
      CalculateDirection(aim, m);
      // The first aim snaps into place, as there is no earlier rotation to turn from. After that
      // the step is the damping constant times the frame's seconds: 0.5 over 0.1 s turns 5% of the
      // way. A constant of exactly 1 snaps each time.
      if (!mFirstAim && mDampingConstant != 1) {
        Interp(mLastRotation, m, mDampingConstant * TheTaskMgr.DeltaSeconds(), m);
      } else {
        mFirstAim = false;
      }
      DirtyLocalXfm().m = m;
      mLastRotation = m;
      UpdateTransforms();
      return;
    }
  } else if (!mAnimatePositionFromPreset && !DoFloorSpot()) {
    // With no target, no preset moving the light and no floor spot, the parts are placed again at
    // each poll, so they follow whatever else moves the light.
    UpdateTransforms();
    return;
  }
  // Reached when the aim did not change. The floor may still have moved, and the slaves still need
  // the current transform and visibility.
  CheckFloorSpotTransform();
  // Takes up the pose the light really has, so the next damped turn does not start from an
  // outdated one.
  mLastRotation = WorldXfm().m;
  UpdateSlaves();
}

// Needs a spot material and a floor object whose Y axis has some world Z in it. A Y axis of (0, 1,
// 0) gives no floor spot.
bool Spotlight::DoFloorSpot() const {
  RndTransformable* floor = FloorObject();
  if (!mSpotMaterial || !floor) return false;
  return floor->WorldXfm().m.y.z != 0;
}

// ---- Placing the parts ----------------------------------------------------------------------

void Spotlight::UpdateBounds() {
  // The parts must be placed first, because UpdateSphere measures them where they stand.
  UpdateTransforms();
  UpdateSphere();
}

void Spotlight::UpdateTransforms() {
  const Transform& w = WorldXfm();
  mLightCanXfm = w;
  mLightCanXfm.v += w.m.y * mLightCanOffset;
  if (mLensMaterial) {
    mLensXfm.v = w.v + w.m.y * mLensOffset;
    // Turns the disk to face along the beam: its local Z goes to the light's Y, its Y to the
    // light's Z. The minus on X keeps this a rotation; without it the disk would be mirrored.
    Cvn::Matrix3 l(Vector3(-mLensSize, 0, 0), Vector3(0, 0, mLensSize), Vector3(0, mLensSize, 0));
    Multiply(l, w.m, mLensXfm.m);
  }
  if (RndMesh* beam = mBeam.mBeam) {
    Transform& t = beam->DirtyLocalXfm();
    t.v.Set(0, mBeam.mOffset, 0);
    Cvn::Matrix3 b, e;
    b.Identity();
    // A beam that is no cone gets a quarter turn about X first, sending the mesh's Y axis to Z and
    // its Z axis to minus Y. The angle offset is applied after this.
    if (!mBeam.mIsCone) b.Set(1, 0, 0, 0, 0, 1, 0, -1, 0);
    // Converts the offsets from degrees to radians: 90 becomes about 1.5708.
    MakeRotMatrix(Vector3(mBeam.mAngleOffset.x * 0.01745329f, 0, mBeam.mAngleOffset.y * 0.01745329f), e, true);
    Multiply(b, e, t.m);
  }
  if (mFlare && mFlare->GetMat()) {
    Transform& t = mFlare->DirtyLocalXfm();
    t.v.Set(0, mFlareOffset, 0);
    t.m.Identity();
  }
  // Comes after the light's own transform is settled, as both remaining steps work from it.
  UpdateFloorSpotTransform(w);
  UpdateSlaves();
}

void Spotlight::UpdateFloorSpotTransform(const Transform& w) {
  mFloorSpotXfm.Reset();
  if (!DoFloorSpot()) return;
  const float h = FloorObject()->WorldXfm().v.z;
  const Vector3 d = w.m.y;
  // A level beam does not meet the floor, so the transform stays at the identity set above.
  if (d.z != 0) {
    // The spot lengthens as the beam flattens. At 30 degrees below level d.z is -0.5 and the
    // stretch 2, so a scale of 30 gives 30 across and 60 along the beam's heading.
    const float stretch = std::fabs(1 / d.z);
    Cvn::Matrix3& m = mFloorSpotXfm.m;
    // A beam that is almost vertical has no heading to align the spot with, and its spot is round
    // anyway.
    if (d.z > -0.9999999f && d.z < 0.9999999f) {
      MakeRotMatrix(Vector3(d.x, d.y, 0), Vector3(0, 0, 1), m);
    } else {
      m.Identity();
    }
    m.x *= mSpotScale;
    m.y *= mSpotScale * stretch;
    // Follows the beam to mSpotHeight above the floor. From z = 100 over a floor at 0, with a
    // height of 0.25 and d.z = -0.5, the distance is 199.5 and the spot lands at z = 0.25.
    mFloorSpotXfm.v = w.v + d * ((h + mSpotHeight - w.v.z) / d.z);
  }
  // Recorded even for a level beam, so that CheckFloorSpotTransform does not redo the work until
  // the floor's height changes.
  mFloorHeight = h;
}

void Spotlight::CheckFloorSpotTransform() {
  if (DoFloorSpot() && FloorObject()->WorldXfm().v.z != mFloorHeight) UpdateFloorSpotTransform(WorldXfm());
}

void Spotlight::UpdateSlaves() {
  const Transform& w = WorldXfm();
  for (RndLight* l : mSlaves) {
    if (!l) continue;
    Transform local = w;
    if (RndTransformable* p = l->TransParent()) {
      Transform inv;
      Invert(p->WorldXfm(), inv);
      // Takes out the parent's transform, so the slave ends up at the spotlight's world placement
      // whatever it hangs from.
      Multiply(w, inv, local);
    }
    l->SetLocalXfm(local);
    // The slave is given the address of this light's own list. CloseSlaves has to take it back
    // before the light is destroyed.
    l->SetShadowCasters(&mBeam.mCutouts);
    l->SetShowing(Showing());
  }
}

void Spotlight::CloseSlaves() {
  for (RndLight* l : mSlaves) {
    if (l) l->SetShadowCasters(nullptr);
  }
}

void Spotlight::SetFlareEnabled(bool on) {
  mFlareEnabled = on;
  UpdateFlare();
}

void Spotlight::SetFlareIsBillboard(bool on) {
  mFlareBillboard = on;
  UpdateFlare();
}

// A disabled flare is hidden, and a billboard is shown without a test. In both cases the test is
// marked as done. Otherwise the point test is turned on and visibility is not set here.
void Spotlight::UpdateFlare() {
  if (!mFlare) return;
  if (!mFlareEnabled) {
    mFlare->SetVisible(false);
    mFlare->SetTestDone(true);
    mFlare->SetPointTest(false);
  } else if (mFlareBillboard) {
    mFlare->SetVisible(true);
    mFlare->SetTestDone(true);
    mFlare->SetPointTest(false);
  } else {
    mFlare->SetPointTest(true);
  }
}

// Replaces the beam mesh with one built from the current fields. A length of zero or less leaves
// no mesh, and the other methods take a null mBeam to mean no beam.
void Spotlight::Generate() {
  delete mBeam.mBeam;
  mBeam.mBeam = nullptr;
  if (mBeam.mLength > 0) {
    mBeam.mBeam = LightsNew<RndMesh>();
    BuildShaft();
  }
  UpdateBounds();
  UpdateSphere();
}

// The script messages pass 1 for colouring and 2 for targeting. A light outside a directory has no
// presets to reach, so nothing happens.
void Spotlight::PropogateToPresets(int mask) {
  ObjectDir* dir = Dir();
  if (!dir) return;
  for (ObjDirItr<LightPreset> p(dir, true); p; ++p) p->SetSpotlight(this, mask);
}

DataNode Spotlight::OnPropogate(int mask) {
  PropogateToPresets(mask);
  return DataNode(0);
}

void Spotlight::ConvertGroupToMesh(RndGroup* g) {
  // A can that is already set is kept. Otherwise the group's first mesh becomes the can, and a
  // group without meshes leaves it unset.
  if (mLightCan || !g) return;
  for (Cvn::Object* o : g->Objects()) {
    if (auto* m = dynamic_cast<RndMesh*>(o)) {
      mLightCan = m;
      return;
    }
  }
}

// ---- Drawing --------------------------------------------------------------------------------

void Spotlight::DrawShowing() {
  // A sorted can is drawn here in whichever pass is running, before the passes part ways. It is
  // culled by its own placed sphere.
  if (mLightCanSort && mLightCan) {
    mLightCan->SetWorldXfm(mLightCanXfm);
    if (!LightsCulled(mLightCan, mLightCanXfm)) mLightCan->DrawShowing();
  }
  // Without a renderer the pass counts as 0, the one that hands the light to the drawer.
  const int mode = TheRnd ? TheRnd->DrawPass() : 0;
  if (mode == 0) {
    SpotlightDrawer::DrawLight(this);
    return;
  }
  if (!mTargetResolved) return;
  UpdateTransforms();
  RndEnviron* oldEnv = RndEnviron::sCurrent;
  const Vector3* oldPos = RndEnviron::sCurrentPos;
  // The position is copied by value, so the restore at the end does not depend on what oldPos
  // points at by then.
  Vector3 savedPos = oldPos ? *oldPos : Vector3();
  if (sEnviron) {
    const Spotlight* o = ColorOwner();
    // The light's colour becomes the ambient light for its parts. It is not clamped, so an
    // intensity above 1 carries through, and the environment's alpha is kept.
    Cvn::Color c(o->mColor.r * o->mIntensity, o->mColor.g * o->mIntensity, o->mColor.b * o->mIntensity,
                 sEnviron->AmbientColor().a);
    sEnviron->SetAmbientColor(c);
    sEnviron->Select(nullptr);
  }
  for (RndDrawable* d : mAdditionalObjects) {
    // Skips the light itself, which would otherwise recurse without end if it were in its own
    // list.
    if (d && d != this) d->DrawShowing();
  }
  if (mLensMaterial && sDiskMesh) {
    sDiskMesh->SetWorldXfm(mLensXfm);
    sDiskMesh->SetMat(mLensMaterial);
    sDiskMesh->DrawShowing();
  }
  if (mBeam.mBeam) mBeam.mBeam->DrawShowing();
  if (mFlare && mFlare->GetMat()) mFlare->Draw();
  // The shadow and the floor spot both need a target; a light without one draws neither here.
  if (mTarget) {
    if (mTargetShadow) {
      if (Character* c = dynamic_cast<Character*>(mTarget.Ptr())) {
        // The shadow plane faces up and lies 3 units above the character's origin.
        Plane plane(c->WorldXfm().v + Vector3(0, 0, 3), Vector3(0, 0, 1));
        c->DrawShadow(WorldXfm(), plane);
      }
    }
    if (DoFloorSpot() && sDiskMesh) {
      sDiskMesh->SetWorldXfm(mFloorSpotXfm);
      sDiskMesh->SetMat(mSpotMaterial);
      sDiskMesh->DrawShowing();
    }
  }
  // Puts back the earlier environment and position, so what is drawn next is not lit by this
  // spotlight.
  if (oldEnv) oldEnv->Select(oldPos ? &savedPos : nullptr);
}

bool Spotlight::MakeWorldSphere(Sphere& s, bool total) {
  // The total measures the parts anew in world space and returns true even when there are none.
  // Otherwise the stored local sphere is placed, and a radius of 0 means there is nothing to
  // report.
  if (total) {
    s = Sphere();
    Sphere part;
    if (mBeam.mBeam && mBeam.mBeam->MakeWorldSphere(part, true)) s.GrowToContain(part);
    if (DoFloorSpot() && sDiskMesh && sDiskMesh->GetSphere().radius > 0) {
      s.GrowToContain(LightsPlaceSphere(sDiskMesh->GetSphere(), mFloorSpotXfm));
    }
    if (mFlare && mFlare->MakeWorldSphere(part, true)) s.GrowToContain(part);
    if (mLightCan && mLightCan->GetSphere().radius > 0) {
      s.GrowToContain(LightsPlaceSphere(mLightCan->GetSphere(), mLightCanXfm));
    }
    return true;
  }
  if (GetSphere().radius == 0) return false;
  s = LightsPlaceSphere(GetSphere(), WorldXfm());
  return true;
}

void Spotlight::UpdateSphere() {
  Sphere s;
  MakeWorldSphere(s, true);
  // The parts were measured in world space, while the stored sphere is local, so its centre is
  // brought back through the inverse.
  Transform inv;
  Invert(WorldXfm(), inv);
  Vector3 c;
  Multiply(s.center, inv, c);
  s.center = c;
  SetSphere(s);
}

void Spotlight::Mats(std::list<RndMat*>& mats, bool all) {
  // The lens material is listed just when the caller asks for all of them.
  if (mLensMaterial && all) mats.push_back(mLensMaterial);
  if (mSpotMaterial) mats.push_back(mSpotMaterial);
  if (mLightCan && mLightCan->Mat()) mats.push_back(mLightCan->Mat());
  if (mBeam.mMat) mats.push_back(mBeam.mMat);
}

void Spotlight::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (mLightCan) children.push_back(mLightCan);
  for (RndDrawable* d : mAdditionalObjects) {
    if (d) children.push_back(d);
  }
}

RndDrawable* Spotlight::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  if (!mLightCan) return nullptr;
  const bool showing = mLightCan->Showing();
  mLightCan->SetWorldXfm(mLightCanXfm);
  // The can is shown for the test even if hidden, then put back as it was. It is placed first,
  // because its own transform may date from an earlier draw.
  mLightCan->SetShowing(true);
  RndDrawable* hit = mLightCan->CollideShowing(seg, dist, plane);
  mLightCan->SetShowing(showing);
  // Reports the spotlight rather than its can, so a pick on the can selects the light.
  return hit ? this : nullptr;
}

int Spotlight::CollidePlane(const Plane& plane) {
  // Without a can there is nothing to test, and the answer is -1.
  if (!mLightCan) return -1;
  const bool showing = mLightCan->Showing();
  mLightCan->SetWorldXfm(mLightCanXfm);
  mLightCan->SetShowing(true);
  int r = mLightCan->CollidePlane(plane);
  mLightCan->SetShowing(showing);
  return r;
}

// ---- Stored form ----------------------------------------------------------------------------

void Spotlight::Save(BinStream& s) {
  // Load reads the fields in exactly this order, so a new one needs a higher revision and a
  // matching test there.
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  RndTransformable::Save(s);
  s << mSpotScale << mSpotHeight;
  mBeam.Save(s);
  s << mLightCan << mTarget << mSpotTarget << mLightCanOffset << mLightCanSort;
  s << mColor << mIntensity << mSpotMaterial << mDampingConstant << mTargetSubpart;
  RndMat* flareMat = mFlare ? mFlare->GetMat() : nullptr;
  // The flare's material is stored by name, with an empty name when there is none, so the field is
  // present either way.
  s << (flareMat ? static_cast<Cvn::Object*>(flareMat)->Name() : "");
  Vector2 size = mFlare ? mFlare->Sizes() : Vector2(), range = mFlare ? mFlare->Range() : Vector2();
  s << size << range << int32_t(mFlare ? mFlare->Steps() : 1) << mFlareOffset << mFlareEnabled << mFlareBillboard;
  s << mLensSize << mLensOffset << mLensMaterial << mAdditionalObjects << mSlaves;
  s << mTargetShadow << mAnimateColorFromPreset << mAnimatePositionFromPreset;
  s << mColorOwner;
}

namespace {
// An old file's material named by text: the directory's, made when missing.
void SpotLoadMatName(BinStream& s, ObjPtr<RndMat>& mat, ObjectDir* dir) {
  char name[128];
  // Read even when the material is already set, to keep the stream in step.
  s.ReadString(name, sizeof(name));
  if (!mat && name[0] && dir) mat = LookupOrCreateMat(name, dir);
}
}  // namespace

void Spotlight::Load(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Just the low 16 bits are the revision.
  const int rev = word & 0xffff;
  if (rev < 9 || rev > kRev) {
    TheDebug.Notify(kNoticeWorld, "%s: spotlight revision %d is not one of 9 to %d; nothing more is read",
                    Cvn::PathName(this), rev, kRev);
    return;
  }
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  RndTransformable::Load(s);
  s >> mSpotScale >> mSpotHeight;
  if (rev >= 23) {
    mBeam.Load(s, rev);
  } else {
    int32_t n = 0;
    s >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      if (k == 0) {
        // Files before revision 23 hold a counted list of beams. The first is kept; the rest are
        // read into a temporary to move the stream past them. A count of 3 keeps one and discards
        // two.
        mBeam.Load(s, rev);
      } else {
        BeamDef skip(this);
        skip.Load(s, rev);
      }
    }
    // With an empty list, a length of 0 makes Generate build no beam.
    if (n <= 0) mBeam.mLength = 0;
  }
  if (rev >= 22) {
    s >> mLightCan;
  } else {
    char name[128];
    ConvertGroupToMesh(dynamic_cast<RndGroup*>(ReadObjRefName(s, this, name)));
  }
  {
    char name[128];
    s.ReadString(name, sizeof(name));
    ObjectDir* dir = Dir();
    mTarget = dir && name[0] ? dynamic_cast<RndTransformable*>(dir->FindObject(name, false)) : nullptr;
    // Tells a target that was named but not found from no target at all. With the former the light
    // does not aim, and DrawShowing draws none of its parts itself.
    mTargetResolved = mTarget || !name[0];
  }
  if (rev >= 29) s >> mSpotTarget;
  s >> mLightCanOffset;
  if (rev >= 31) s >> mLightCanSort;
  s >> mColor;
  mColor.a = 1;
  if (rev >= 10) s >> mIntensity;
  s >> mSpotMaterial;
  if (rev == 18) SpotLoadMatName(s, mSpotMaterial, Dir());
  s >> mDampingConstant >> mTargetSubpart;
  if (rev >= 11) {
    ObjPtr<RndMat> flareMat(this);
    s >> flareMat;
    if (rev == 18) SpotLoadMatName(s, flareMat, Dir());
    Vector2 size, range;
    int32_t steps = 1;
    float offset = 0;
    // Read into locals first, so the stream advances by the same amount whether or not there is a
    // flare to receive them.
    s >> size >> range >> steps >> offset;
    mFlareOffset = offset;
    if (mFlare) {
      mFlare->SetMat(flareMat);
      mFlare->SetSizes(size);
      mFlare->SetRange(range);
      mFlare->SetSteps(steps);
    }
  }
  if (rev >= 14) s >> mFlareEnabled;
  if (rev >= 15) s >> mFlareBillboard;
  // Runs for old files too, where one or both flags were absent and keep their earlier values.
  UpdateFlare();
  if (rev >= 12) {
    s >> mLensSize >> mLensOffset >> mLensMaterial;
    if (rev == 18) SpotLoadMatName(s, mLensMaterial, Dir());
  }
  if (rev >= 13) s >> mAdditionalObjects;
  if (rev >= 28) s >> mSlaves;
  if (rev >= 16) s >> mTargetShadow;
  if (rev >= 26) {
    s >> mAnimateColorFromPreset >> mAnimatePositionFromPreset;
  } else if (rev >= 17) {
    // Revisions 17 to 25 have a single flag, which here sets both colour and position.
    bool both = true;
    s >> both;
    mAnimateColorFromPreset = mAnimatePositionFromPreset = both;
  }
  if (rev <= 19) {
    static const Symbol sPelvis("bone_pelvis.mesh");
    Character* c = dynamic_cast<Character*>(mTarget.Ptr());
    // In files up to revision 19, a light that casts its target character's shadow is aimed at the
    // pelvis, provided the character has that bone.
    if (c && mTargetShadow && mTargetSubpart != sPelvis && c->FindObject(sPelvis.Str(), false)) {
      mTargetSubpart = sPelvis;
    }
  }
  if (rev >= 30) {
    s >> mColorOwner;
    // A light that owns its own colour is kept with a null owner.
    if (mColorOwner.Ptr() == this) mColorOwner = nullptr;
  }
  // Makes the next aim snap to the target instead of turning from the rotation held before the
  // load.
  mFirstAim = true;
  // The mesh itself is not stored, so it is built from the loaded fields. This must come last,
  // since the bounds depend on the parts read above.
  Generate();
}

void Spotlight::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  const Spotlight* f = dynamic_cast<const Spotlight*>(from);
  // A content-only copy stops after the base classes, as does a source that is no spotlight.
  if (!f || type == kCopyContentOnly) return;
  if (mFlare && f->mFlare) mFlare->Copy(f->mFlare, type);
  mFlareOffset = f->mFlareOffset;
  mLightCan = f->mLightCan.Ptr();
  mTarget = f->mTarget.Ptr();
  mSpotTarget = f->mSpotTarget.Ptr();
  mTargetSubpart = f->mTargetSubpart;
  mSpotScale = f->mSpotScale;
  mSpotHeight = f->mSpotHeight;
  SetColorIntensity(f->Color(), f->Intensity());
  mSpotMaterial = f->mSpotMaterial.Ptr();
  mDampingConstant = f->mDampingConstant;
  mLensSize = f->mLensSize;
  mLensOffset = f->mLensOffset;
  mLensMaterial = f->mLensMaterial.Ptr();
  mLightCanOffset = f->mLightCanOffset;
  mLightCanSort = f->mLightCanSort;
  mFlareEnabled = f->mFlareEnabled;
  mFlareBillboard = f->mFlareBillboard;
  UpdateFlare();
  mTargetShadow = f->mTargetShadow;
  mAnimateColorFromPreset = f->mAnimateColorFromPreset;
  mAnimatePositionFromPreset = f->mAnimatePositionFromPreset;
  mAdditionalObjects = f->mAdditionalObjects;
  mSlaves = f->mSlaves;
  mBeam.CopyFields(f->mBeam);
  // Each light owns its beam mesh, so the old one is freed and the source's is duplicated, not
  // shared.
  delete mBeam.mBeam;
  mBeam.mBeam = nullptr;
  if (f->mBeam.mBeam) {
    mBeam.mBeam = LightsNew<RndMesh>();
    mBeam.mBeam->Copy(f->mBeam.mBeam, kCopyFull);
    // A full copy may bring the source's parent along; the beam has to hang from this light.
    mBeam.mBeam->SetTransParent(this, false);
  }
}

// ---- Script face ----------------------------------------------------------------------------

BEGIN_HANDLERS(Spotlight)
  HANDLE_EXPR(propogate_targeting_to_presets, OnPropogate(2))
  HANDLE_EXPR(propogate_coloring_to_presets, OnPropogate(1))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

namespace {
// A vector the spotlight's flare keeps (its sizes, its range): read and written through it.
bool SpotFlareVector(RndFlare* flare, const Vector2& (RndFlare::*get)() const, void (RndFlare::*set)(const Vector2&),
                     DataNode& val, DataArray* path, int i, PropOp op) {
  // Without a flare the property counts as not handled.
  if (!flare) return false;
  Vector2 v = (flare->*get)();
  if (!PropSync(v, val, path, i, op)) return false;
  // The flare hands out its vector as read-only, so the edit is made on a copy and stored through
  // the setter. A plain read leaves the flare untouched.
  if (op & (kPropSet | kPropInsert | kPropRemove)) (flare->*set)(v);
  return true;
}
}  // namespace

// Fields that shape the beam mesh run Generate after a change, while those that just place a part
// run UpdateBounds. A new property needs whichever of the two its field affects, or the change
// will not show until something else rebuilds.
BEGIN_PROPSYNCS(Spotlight)
  SYNC_PROP_MODIFY(length, mBeam.mLength, Generate())
  SYNC_PROP_MODIFY(top_radius, mBeam.mTopRadius, Generate())
  SYNC_PROP_MODIFY(bottom_radius, mBeam.mBottomRadius, Generate())
  SYNC_PROP_MODIFY(top_side_border, mBeam.mTopSideBorder, Generate())
  SYNC_PROP_MODIFY(bottom_side_border, mBeam.mBottomSideBorder, Generate())
  SYNC_PROP_MODIFY(bottom_border, mBeam.mBottomBorder, Generate())
  SYNC_PROP_MODIFY(material, mBeam.mMat, mBeam.OnSetMat(mBeam.mMat))
  SYNC_PROP_MODIFY(offset, mBeam.mOffset, Generate())
  SYNC_PROP_MODIFY(angle_offset, mBeam.mAngleOffset, Generate())
  SYNC_PROP_MODIFY(is_cone, mBeam.mIsCone, Generate())
  SYNC_PROP(brighten, mBeam.mBrighten)
  SYNC_PROP_MODIFY(expand, mBeam.mExpand, Generate())
  SYNC_PROP_MODIFY(shape, mBeam.mShape, Generate())
  SYNC_PROP(xsection, mBeam.mXSection)
  SYNC_PROP(cutouts, mBeam.mCutouts)
  SYNC_PROP_MODIFY(sections, mBeam.mNumSections, Generate())
  SYNC_PROP_MODIFY(segments, mBeam.mNumSegments, Generate())
  SYNC_PROP_MODIFY(light_can, mLightCan, UpdateBounds())
  SYNC_PROP_MODIFY(light_can_offset, mLightCanOffset, UpdateBounds())
  SYNC_PROP(light_can_sort, mLightCanSort)
  SYNC_PROP_MODIFY(target, mTarget, UpdateTransforms())
  SYNC_PROP(target_shadow, mTargetShadow)
  SYNC_PROP_SET(flare_material, static_cast<Cvn::Object*>(mFlare ? mFlare->GetMat() : nullptr),
                if (mFlare) mFlare->SetMat(PropSyncObj<RndMat>(_val)))
  {
    // Passing _i + 1 steps past the property's own name, so a longer path can reach a single
    // component.
    OBJ_NAME_MATCHES(flare_size) { return SpotFlareVector(mFlare, &RndFlare::Sizes, &RndFlare::SetSizes, _val, _prop, _i + 1, _op); }
  }
  {
    OBJ_NAME_MATCHES(flare_range) { return SpotFlareVector(mFlare, &RndFlare::Range, &RndFlare::SetRange, _val, _prop, _i + 1, _op); }
  }
  // Reads as 0 without a flare, and a write is then dropped.
  SYNC_PROP_SET(flare_steps, mFlare ? mFlare->Steps() : 0, if (mFlare) mFlare->SetSteps(_val.Int()))
  SYNC_PROP_MODIFY(flare_offset, mFlareOffset, UpdateBounds())
  SYNC_PROP_MODIFY(flare_enabled, mFlareEnabled, UpdateFlare())
  SYNC_PROP_SET(flare_visibility_test, !mFlareBillboard, SetFlareIsBillboard(_val.Int() == 0))
  SYNC_PROP_SET(target_subpart, static_cast<Cvn::Object*>(GetSubpart()),
                SetSubpart(PropSyncObj<RndTransformable>(_val)))
  SYNC_PROP_MODIFY(spot_target, mSpotTarget, UpdateBounds())
  SYNC_PROP_MODIFY(spot_scale, mSpotScale, UpdateBounds())
  SYNC_PROP_MODIFY(spot_height, mSpotHeight, UpdateBounds())
  SYNC_PROP_MODIFY(spot_material, mSpotMaterial, UpdateBounds())
  SYNC_PROP_SET(color, int(SpotlightPackColor(Color().r, Color().g, Color().b)), SetColor(_val.Int()))
  SYNC_PROP_SET(intensity, Intensity(), SetIntensity(_val.Float()))
  SYNC_PROP_SET(color_owner, static_cast<Cvn::Object*>(ColorOwner()), SetColorOwner(PropSyncObj<Spotlight>(_val)))
  SYNC_PROP(damping_constant, mDampingConstant)
  SYNC_PROP_MODIFY(lens_size, mLensSize, UpdateBounds())
  SYNC_PROP_MODIFY(lens_offset, mLensOffset, UpdateBounds())
  SYNC_PROP_MODIFY(lens_material, mLensMaterial, UpdateBounds())
  SYNC_PROP(additional_objects, mAdditionalObjects)
  SYNC_PROP(slaves, mSlaves)
  SYNC_PROP(animate_position_from_preset, mAnimatePositionFromPreset)
  SYNC_PROP(animate_color_from_preset, mAnimateColorFromPreset)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
