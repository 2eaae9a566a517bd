// PlayerDiffIcon: a leaderboard row's icon of how many players made the score and at which
// difficulty: a row of player meshes (a material for each counted player, another for the rest)
// and one difficulty label of several shown. As a list's custom widget it draws once a row with
// the row's alpha and colour. Its look is shared by every icon of its type, so each icon puts
// its values on the look just before it draws; the labels and materials it sets are gathered
// once a binding rather than looked up a draw.
#pragma once

#include <vector>

#include "math/Color.h"
#include "ui/UIComponent.h"
#include "ui/UIListSlots.h"

class BandLabel;
class RndMat;
class RndMesh;
class UILabel;

class PlayerDiffIcon : public UIComponent, public UIListCustomTemplate {
  OBJ_CLASS(PlayerDiffIcon)

  PlayerDiffIcon();
  ~PlayerDiffIcon() override;

  static void Init();

  // Revision 0: the number of players, the difficulty, then the component.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  // Binds the type's player meshes, the two materials and the difficulty labels; a name the
  // look lacks leaves an empty entry in its place.
  void Update() override;
  // A list's clone shares the template's look and so its bindings.
  void ResourceCopy(const UIComponent* from) override;

  void SetAlphaColor(float alpha, UIColor* color) override;
  void GrowBoundingBox(Box& box) const override {}

  void SetNumPlayersDiff(int players, int diff) {
    mNumPlayers = players;
    mDiff = diff;
  }
  // Shows or hides the whole player row of the shared look.
  void SetPlayerCountShowing(bool showing);

  int NumPlayers() const { return mNumPlayers; }
  int Diff() const { return mDiff; }
  float Alpha() const { return mAlpha; }
  const Cvn::Color& Color() const { return mColor; }
  const std::vector<RndMesh*>& PlayerMeshes() const { return mPlayerMeshes; }
  const std::vector<BandLabel*>& DiffLabels() const { return mDiffLabels; }
  RndMat* PlayerMat() const { return mPlayerMat; }
  RndMat* NoPlayerMat() const { return mNoPlayerMat; }

 private:
  std::vector<RndMesh*> mPlayerMeshes;
  RndMat* mPlayerMat;
  RndMat* mNoPlayerMat;
  std::vector<BandLabel*> mDiffLabels;
  // Every label and material of the look (its subdirectories too), which each draw tints.
  std::vector<UILabel*> mLookLabels;
  std::vector<RndMat*> mLookMats;
  int mNumPlayers;
  int mDiff;
  float mAlpha;
  Cvn::Color mColor;
};
