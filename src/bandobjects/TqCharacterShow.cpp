// TqCharacter: instruments, outfits and their loading, the dreamscape switch, drawing, the bounding
// sphere, and the face, look-at, singing and interest rules.
#include <cstring>

#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharEyes.h"
#include "character/CharIKHead.h"
#include "character/CharInterest.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/CharWeightable.h"
#include "character/OutfitLoader.h"
#include "math/Mtx.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"

// ---- Instruments ---------------------------------------------------------------------------------

void TqCharacter::SelectInstrument(int index) {
  // A negative index means the microphone: no slot is current, so DrawInstrument draws nothing.
  if (index < 0) {
    mCurInstrument = nullptr;
    mInstrumentIndex = -1;
    return;
  }
  // Indexes past the last slot fall back to it, so 7 selects slot 3.
  if (index > kNumInstruments - 1) index = kNumInstruments - 1;
  // Repeating the current index does nothing once it has given a character. An empty slot is tried
  // again, so an instrument loaded since then is still picked up.
  if (index == mInstrumentIndex && mCurInstrument) return;
  mCurInstrument = nullptr;
  mInstrumentIndex = index;
  Character* c = mInstruments[size_t(index)].Select();
  mCurInstrument = c;
  if (!c) return;
  // The hand and strum objects are looked up in the directory that holds the instrument; the
  // member itself stands in when the instrument has none.
  ObjectDir* member = c->Dir() ? c->Dir() : this;

  // Only one hand is weighted: the right one is looked for only when there is no left.
  CharWeightable* hand = member->Find<CharWeightable>("left_hand.ikhand", false);
  if (!hand) hand = member->Find<CharWeightable>("right_hand.ikhand", false);
  if (hand) {
    const bool noHands = c->Find<RndMesh>("sitar_body.mesh", false) || c->FindObject("keys_indicator", false);
    // The weight is written on every new selection, so a change from an instrument with one of
    // these marker objects to one without puts the hand back to 1.
    hand->SetWeight(noHands ? 0 : 1);
  }
  CharDriver* strum = member->Find<CharDriver>("strum.dmidi", false);
  if (!strum) return;
  const bool acoustic = c->FindObject("acoustic_indicator", false) != nullptr;
  strum->SetClips(member->Find<CharClipSet>(acoustic ? "strum_acoustic" : "strum", false));
}

void TqCharacter::HideInstrumentSync() {
  // This covers only what the group shows. The instrument character itself is held back by the
  // mHideInstrument test in DrawInstrument.
  if (RndGroup* g = Find<RndGroup>("instrument.grp", false)) g->SetShowing(!mHideInstrument);
}

// ---- Syncing objects -----------------------------------------------------------------------------

void TqCharacter::RemoveDrawAndPoll(Character* sub) {
  if (!sub) return;
  // An outfit's meshes are made on a copy of the skeleton: they follow the member's own bones.
  BindToMember(sub, this);
  sub->SyncObjects();
  // Once off both lists, the sub-character is no longer reached through the member's own draw and
  // poll lists; DrawOutfit and DrawInstrument draw the current ones explicitly.
  DrawList().RemoveFirst(sub);
  PollList().RemoveFirst(sub);
}

void TqCharacter::SyncObjects() {
  Character::SyncObjects();
  static const Symbol sDreamscapeSwitch("dreamscape_switch");
  // The list is rebuilt from nothing, so repeated syncs add no duplicates.
  mDreamscapeMats.clear();
  for (ObjDirItr<RndMat> m(this, true); m; ++m) {
    if (m->Type() == sDreamscapeSwitch) mDreamscapeMats.push_back(m);
  }
  mCurOutfit = nullptr;
  if (mDreamOutfit) {
    RemoveDrawAndPoll(mDreamOutfit);
    mCurOutfit = mDreamOutfit.Ptr();
  }
  // The historical outfit comes last and so wins when both are loaded; the dreamscape one stays
  // current only without it. Each sync thus makes this choice anew, whatever SetDreamscapeOutfit
  // chose before.
  if (mHistOutfit) {
    RemoveDrawAndPoll(mHistOutfit);
    mCurOutfit = mHistOutfit.Ptr();
  }
  for (Instrument& slot : mInstruments) {
    if (slot.Char()) RemoveDrawAndPoll(slot.Char());
  }
  const int index = mInstrumentIndex;
  // Clearing the index first defeats the early return in SelectInstrument. With slot 2 current,
  // the index goes to -1 and SelectInstrument(2) then poses the bones and sets the hand and strum
  // again. A saved -1 simply takes the microphone branch.
  mInstrumentIndex = -1;
  SelectInstrument(index);
}

// ---- Outfits and loading -------------------------------------------------------------------------

void TqCharacter::SetOutfits(Symbol historical, Symbol dreamscape, const std::vector<Symbol>& instruments) {
  if (!mOutfitLoader) return;
  auto select = [this](Symbol category, Symbol outfit) {
    // A name the member's loader lacks (misspelt in the band's configuration or the show) would
    // leave the member without it, silently.
    if (outfit != Symbol("none") && mOutfitLoader->FindCategory(category, false) &&
        mOutfitLoader->FindOutfitIndex(category, outfit) < 0) {
      TheDebug.Notify(kNoticeWorld, "%s: %s has no outfit %s; it wears none there", Cvn::PathName(this),
                      category.Str(), outfit.Str());
    }
    // The selection is made even after the notice above, and "none" goes through unchecked.
    mOutfitLoader->Select(category, outfit, 1);
  };
  select(Symbol("historical"), historical);
  select(Symbol("dreamscape"), dreamscape);
  static const char* const kCats[kNumInstruments] = {"instrument0", "instrument1", "instrument2", "instrument3"};
  for (int i = 0; i < kNumInstruments; i++) {
    // Slots beyond the end of the list are emptied explicitly: with two names given, instrument2
    // and instrument3 get "none". Names after the fourth are ignored.
    select(Symbol(kCats[i]), i < int(instruments.size()) ? instruments[size_t(i)] : Symbol("none"));
  }
}

void TqCharacter::StartLoad(bool async) {
  if (mOutfitLoader) mOutfitLoader->StartLoad(async);
  mLoading = true;
}

void TqCharacter::CoordinateOutfit(OutfitCoordinator* coordinator) {
  if (mOutfitLoader && coordinator) coordinator->AddOutfitLoader(mOutfitLoader);
  mLoading = true;
}

// Asks the loader rather than reading mLoading, so a member without a loader answers false even
// after StartLoad has set that flag.
bool TqCharacter::IsLoading() const { return mOutfitLoader && mOutfitLoader->IsLoading(); }

// The chosen outfit may be null when it isn't loaded; the member then draws no outfit and its
// screen size is 0. Materials are switched separately, by SwitchDreamscapeMaterials.
void TqCharacter::SetDreamscapeOutfit(bool on) { mCurOutfit = on ? mDreamOutfit.Ptr() : mHistOutfit.Ptr(); }

void TqCharacter::SwitchDreamscapeMaterials(bool on) {
  static const Symbol sIn("in_dreamscape"), sSavedDiffuse("saved_diffuse"), sSavedSpecular("saved_specular"),
      sSavedNorm("saved_norm"), sDreamDiffuse("dreamscape_diffuse"), sDreamSpecular("dreamscape_specular"),
      sDreamNorm("dreamscape_norm");
  for (RndMat* m : mDreamscapeMats) {
    if (!m) continue;
    const DataNode* in = m->Property(sIn, false);
    // A material already in the wanted state is skipped, and a missing property counts as off.
    // Without this, a second switch on would save the dreamscape textures over the ordinary ones,
    // and switching off could no longer bring those back.
    if ((in && in->Int() != 0) == on) continue;
    auto tex = [m](Symbol key) -> RndTex* {
      const DataNode* n = m->Property(key, false);
      return n && n->Type() == kDataObject ? dynamic_cast<RndTex*>(n->GetObj()) : nullptr;
    };
    RndTex* diffuse;
    RndTex* specular;
    RndTex* norm;
    if (on) {
      // The present textures are kept as properties on the material itself, and must be stored
      // before the setters below replace them.
      m->SetProperty(sSavedDiffuse, DataNode(static_cast<Cvn::Object*>(m->GetDiffuseTex())));
      m->SetProperty(sSavedSpecular, DataNode(static_cast<Cvn::Object*>(m->SpecularMap())));
      m->SetProperty(sSavedNorm, DataNode(static_cast<Cvn::Object*>(m->NormalMap())));
      diffuse = tex(sDreamDiffuse);
      specular = tex(sDreamSpecular);
      norm = tex(sDreamNorm);
    } else {
      diffuse = tex(sSavedDiffuse);
      specular = tex(sSavedSpecular);
      norm = tex(sSavedNorm);
    }
    m->SetProperty(sIn, DataNode(on ? 1 : 0));
    // A null texture leaves that map alone, so a material with only a dreamscape diffuse keeps its
    // own normal and specular maps when switched on.
    if (diffuse) m->SetDiffuseTex(diffuse);
    if (norm) m->SetNormalMap(norm);
    if (specular) m->SetSpecularMap(specular);
  }
}

// ---- Drawing and the sphere ----------------------------------------------------------------------

void TqCharacter::DrawShowing() {
  if (mHidden) return;
  Character::DrawShowing();
}

void TqCharacter::DrawLodOrShadow(int lod, bool shadow, DrawMode mode) {
  Character::DrawLodOrShadow(lod, shadow, mode);
  // The translucent pass draws the outfit before the instrument; the other modes take the reverse
  // order.
  if (mode == kCharDrawTranslucent) {
    DrawOutfit(lod, shadow, mode);
    DrawInstrument(lod, shadow, mode);
  } else {
    DrawInstrument(lod, shadow, mode);
    DrawOutfit(lod, shadow, mode);
  }
}

namespace {
// Draws sub under the member's environment, then restores the renderer's. A sub-character that
// was hidden stays hidden: drawing through the member passes by its own Draw.
void ShowDrawSub(TqCharacter* member, Character* sub, int lod, bool shadow, Character::DrawMode mode) {
  if (!sub->Showing()) return;
  RndEnviron* oldEnv = RndEnviron::sCurrent;
  const Vector3* oldPos = RndEnviron::sCurrentPos;
  RndEnviron* env = member->GetEnv();
  if (env && env != RndEnviron::sCurrent) env->Select(&member->WorldXfm().v);
  // Clears the sub-character's own environment so that it doesn't replace the member's, selected
  // just above. It is not put back afterwards.
  sub->SetEnv(nullptr);
  sub->DrawLodOrShadow(lod, shadow, mode);
  if (oldEnv && oldEnv != RndEnviron::sCurrent) oldEnv->Select(oldPos);
}
}  // namespace

void TqCharacter::DrawOutfit(int lod, bool shadow, DrawMode mode) {
  if (mCurOutfit) ShowDrawSub(this, mCurOutfit, lod, shadow, mode);
}

void TqCharacter::DrawInstrument(int lod, bool shadow, DrawMode mode) {
  if (mCurInstrument && !mHideInstrument) ShowDrawSub(this, mCurInstrument, lod, shadow, mode);
}

float TqCharacter::ComputeScreenSize(RndCam* cam) { return mCurOutfit ? mCurOutfit->ComputeScreenSize(cam) : 0; }

// Joins the world spheres of the current instrument and outfit, passing over a missing one. The
// world result goes to SetBounding, and the same sphere relative to the sphere base goes to
// SetSphere.
void TqCharacter::CalcBoundingSphere() {
  Sphere total;
  for (Character* c : {mCurInstrument.Ptr(), mCurOutfit.Ptr()}) {
    Sphere s;
    if (c && c->MakeWorldSphere(s, false)) total.GrowToContain(s);
  }
  SetBounding(total);
  Sphere local = total;
  if (RndTransformable* base = SphereBase()) {
    const Transform& w = base->WorldXfm();
    Cvn::Matrix3 inv;
    FastInvert(w.m, inv);
    // Only the centre is moved into the base's space; the radius stays as it was. With an
    // unrotated base at (10, 0, 0), a world centre of (12, 0, 5) becomes (2, 0, 5).
    Multiply(total.center - w.v, inv, local.center);
  }
  SetSphere(local);
}

// ---- Face, look and singing ----------------------------------------------------------------------

CharLipSyncDriver* TqCharacter::GetLipSyncDriver() { return Find<CharLipSyncDriver>("song.lipdrv", false); }

void TqCharacter::SetFaceOverrideClip(Symbol name, bool additive, bool) {
  CharLipSyncDriver* d = GetLipSyncDriver();
  if (!d) return;
  static const Symbol sOverrideClip("override_clip"), sOverrideOptions("override_options"), sClips("clips"),
      sAdditive("apply_override_additively");
  // A null name removes the override clip and leaves the additive setting as it was.
  if (name.Null()) {
    d->SetProperty(sOverrideClip, DataNode(static_cast<Cvn::Object*>(nullptr)));
    return;
  }
  const DataNode* options = d->Property(sOverrideOptions, false);
  ObjectDir* set = options ? dynamic_cast<ObjectDir*>(options->GetObj()) : nullptr;
  // The override options are searched first; the driver's ordinary clips serve only when no such
  // directory is set.
  if (!set) {
    const DataNode* clips = d->Property(sClips, false);
    set = clips ? dynamic_cast<ObjectDir*>(clips->GetObj()) : nullptr;
  }
  if (!set) return;
  for (ObjDirItr<CharClip> c(set, true); c; ++c) {
    // If no clip has this name, the earlier override stays in place and nothing is reported. The
    // search doesn't stop at a match, so the last of several equal names wins.
    if (c->Name() && name == c->Name()) {
      d->SetProperty(sOverrideClip, DataNode(static_cast<Cvn::Object*>(c)));
      d->SetProperty(sAdditive, DataNode(additive ? 1 : 0));
    }
  }
}

Symbol TqCharacter::GetFaceOverrideClip(bool& additive) {
  CharLipSyncDriver* d = GetLipSyncDriver();
  if (!d) return Symbol();
  const DataNode* clip = d->Property(Symbol("override_clip"), false);
  Cvn::Object* o = clip ? clip->GetObj() : nullptr;
  if (!o) return Symbol();
  const DataNode* add = d->Property(Symbol("apply_override_additively"), false);
  // Written only when an override clip is set. On the earlier returns the caller's variable keeps
  // its value, so it should be initialised before the call.
  additive = add && add->Int() != 0;
  return Symbol(o->Name() ? o->Name() : "");
}

void TqCharacter::SetFaceOverrideWeight(float w) {
  if (CharLipSyncDriver* d = GetLipSyncDriver()) d->SetProperty(Symbol("override_weight"), DataNode(w));
}

float TqCharacter::GetFaceOverrideWeight() {
  CharLipSyncDriver* d = GetLipSyncDriver();
  const DataNode* w = d ? d->Property(Symbol("override_weight"), false) : nullptr;
  return w ? w->Float() : 0;
}

void TqCharacter::SetSinging(float weight) {
  if (mMicIK) mMicIK->SetWeight(weight);
}

void TqCharacter::SetHeadLookatWeight(float w) {
  if (!mHeadLookAt) return;
  mHeadLookAt->SetWeight(w);
  // The neck follows at half the head's weight: 0.8 for the head gives 0.4 here. Without a head
  // look-at, the neck isn't touched either.
  if (mNeckLookAt) mNeckLookAt->SetWeight(0.5f * w);
}

float TqCharacter::GetHeadLookAtWeight() const { return mHeadLookAt ? mHeadLookAt->EffectiveWeight() : 0; }

// ---- Interests -----------------------------------------------------------------------------------

bool TqCharacter::ValidateInterest(CharInterest* interest, ObjectDir* dir) {
  if (!interest) return false;
  if (!dir) return true;
  const int cats = interest->CategoryFlags();
  // Interests with bit 0x200 are refused when the directory asked about is this member, or when
  // the interest lives in this member.
  if ((dir == this || interest->Dir() == this) && (cats & 0x200)) return false;
  if (cats & 0x1) {
    const DataNode* cams = dir->Property(Symbol("lookat_cameras"), false);
    // Bit 0x1 is refused only where the directory sets lookat_cameras to 0; a directory without
    // the property accepts it.
    if (cams && cams->Int() == 0) return false;
  }
  return true;
}

bool TqCharacter::SetFocusInterest(CharInterest* interest, int priority) {
  if (mEyes) return mEyes->SetFocusInterest(interest, priority);
  return Character::SetFocusInterest(interest, priority);
}

void TqCharacter::SetInterestFilterFlags(int flags) {
  // The filter goes to the eyes when there are any, otherwise to the base class.
  // ClearInterestFilterFlags makes the same choice, so both act on the same holder as long as
  // mEyes doesn't change between them.
  if (mEyes) {
    mEyes->SetFilterFlags(flags);
  } else {
    Character::SetInterestFilterFlags(flags);
  }
}

void TqCharacter::ClearInterestFilterFlags() {
  if (mEyes) {
    mEyes->ClearFilterFlags();
  } else {
    Character::ClearInterestFilterFlags();
  }
}
