// PlayerDiffIcon: binding the look, tinting it with the row's values and drawing it.
#include "bandobjects/PlayerDiffIcon.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "script/PropSync.h"
#include "ui/UIColor.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {
// Icons of one type draw through a single shared look, so an icon keeps only its own numbers and
// pointers into that look. Update, run at the end of loading, collects the pointers;
// SetNumPlayersDiff and SetAlphaColor merely store values. DrawShowing then writes those values to
// the look and draws it in one go, since the next icon will overwrite them. The collision methods
// move the look to this icon first for the same reason.
const int32_t kPlayerDiffIconRev = 0;

}  // namespace

PlayerDiffIcon::PlayerDiffIcon()
    : mPlayerMat(nullptr), mNoPlayerMat(nullptr), mNumPlayers(1), mDiff(0), mAlpha(1), mColor(1, 1, 1, 1) {}

PlayerDiffIcon::~PlayerDiffIcon() {}

void PlayerDiffIcon::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(PlayerDiffIcon);
}

void PlayerDiffIcon::Update() {
  UIComponent::Update();
  RndDir* dir = MenuResourceDir(this);
  DataArray* def = TypeDef();
  MenuBindNames(def, Symbol("player_meshes"), dir, mPlayerMeshes);
  mPlayerMat = MenuBindOne<RndMat>(def, Symbol("player_mat"), dir);
  mNoPlayerMat = MenuBindOne<RndMat>(def, Symbol("no_player_mat"), dir);
  MenuBindNames(def, Symbol("diff_labels"), dir, mDiffLabels);
  // Emptied before the null check, so an icon left without a look holds no pointers into the
  // previous one.
  mLookLabels.clear();
  mLookMats.clear();
  if (!dir) return;
  for (ObjDirItr<UILabel> l(dir, true); l; ++l) mLookLabels.push_back(l);
  for (ObjDirItr<RndMat> m(dir, true); m; ++m) mLookMats.push_back(m);
}

void PlayerDiffIcon::ResourceCopy(const UIComponent* from) {
  UIComponent::ResourceCopy(from);
  const auto* icon = dynamic_cast<const PlayerDiffIcon*>(from);
  // The pointers lead into one particular look, so they can be taken over only from an icon with
  // the same resource; anything else binds afresh by name.
  if (!icon || icon->Resource() != Resource()) {
    Update();
    return;
  }
  mPlayerMeshes = icon->mPlayerMeshes;
  mPlayerMat = icon->mPlayerMat;
  mNoPlayerMat = icon->mNoPlayerMat;
  mDiffLabels = icon->mDiffLabels;
  mLookLabels = icon->mLookLabels;
  mLookMats = icon->mLookMats;
}

// DrawShowing does not set the visibility of these meshes, so the choice stays on the shared look,
// for its other icons too, until the next call.
void PlayerDiffIcon::SetPlayerCountShowing(bool showing) {
  for (RndMesh* m : mPlayerMeshes) {
    if (m) m->SetShowing(showing);
  }
}

void PlayerDiffIcon::SetAlphaColor(float alpha, UIColor* color) {
  mAlpha = alpha;
  if (color) mColor = color->GetColor();
}

void PlayerDiffIcon::DrawShowing() {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return;
  for (size_t i = 0; i < mPlayerMeshes.size(); i++) {
    // With four meshes and three players, entries 0 to 2 take the player material and entry 3 the
    // other. Empty entries are skipped but still count as positions.
    if (mPlayerMeshes[i]) mPlayerMeshes[i]->SetMat(int(i) < mNumPlayers ? mPlayerMat : mNoPlayerMat);
  }
  for (size_t i = 0; i < mDiffLabels.size(); i++) {
    // A difficulty outside the list, such as -1, hides every label.
    if (mDiffLabels[i]) mDiffLabels[i]->SetShowing(int(i) == mDiff);
  }
  for (UILabel* l : mLookLabels) {
    l->SetAlpha(mAlpha);
    RndText* text = l->TextObj();
    RndFont* font = text ? text->GetFont() : nullptr;
    if (RndMat* mat = font ? font->Mat() : nullptr) mat->SetColor(mColor);
  }
  // Follows the colour loop, so a font material that is also in this list ends with the row's
  // alpha.
  for (RndMat* m : mLookMats) m->SetAlpha(mAlpha);
  dir->SetWorldXfm(WorldXfm());
  dir->DrawShowing();
}

RndDrawable* PlayerDiffIcon::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return nullptr;
  dir->SetWorldXfm(WorldXfm());
  return dir->CollideShowing(seg, dist, plane);
}

int PlayerDiffIcon::CollidePlane(const Plane& plane) {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return -1;
  dir->SetWorldXfm(WorldXfm());
  return dir->CollidePlane(plane);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void PlayerDiffIcon::Copy(const Cvn::Object* from, CopyType type) {
  if (const auto* icon = dynamic_cast<const PlayerDiffIcon*>(from)) {
    mNumPlayers = icon->mNumPlayers;
    mDiff = icon->mDiff;
  }
  UIComponent::Copy(from, type);
}

void PlayerDiffIcon::Save(BinStream& s) {
  s << kPlayerDiffIconRev << int32_t(mNumPlayers) << int32_t(mDiff);
  UIComponent::Save(s);
}

void PlayerDiffIcon::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void PlayerDiffIcon::PreLoad(BinStream& s) {
  int32_t rev = 0, players = 1, diff = 0;
  s >> rev >> players >> diff;
  // The values went into locals, so a failed read leaves the icon's own numbers as they were.
  if (s.Fail()) return;
  mNumPlayers = players;
  mDiff = diff;
  UIComponent::PreLoad(s);
}

void PlayerDiffIcon::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  Update();
}

BEGIN_HANDLERS(PlayerDiffIcon)
  {
    OBJ_NAME_MATCHES(set_num_players_diff) {
      // Arguments start at node 2, so a message carrying both has at least four nodes.
      if (_msg->Size() < 4) {
        TheDebug.Notify(kNoticeUI, "%s: set_num_players_diff takes the players and the difficulty", Cvn::PathName(this));
        return DataNode(0);
      }
      SetNumPlayersDiff(_msg->Int(2), _msg->Int(3));
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(PlayerDiffIcon)
  SYNC_PROP(num_players, mNumPlayers)
  SYNC_PROP(diff, mDiff)
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
