// StarDisplay: how many stars a song or a challenge has earned, in menu scenes and list rows.
// With at most five possible it shows one text token per count ("stars_0" to "stars_6"); with
// more possible, or when forced, a star icon beside the earned and possible stars as a fraction.
// Its three labels take their looks from labels of its type's resource scene, which itself is
// not drawn.
#pragma once

#include "ui/UIComponent.h"

class BandLabel;

class StarDisplay : public UIComponent {
  OBJ_CLASS(StarDisplay)

  StarDisplay();
  ~StarDisplay() override;

  // The resources of the class's types, then its factory.
  static void Init();

  // Revision 0: stars, total stars, force fraction mode (a byte), then the component.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void CopyMembers(const UIComponent* from, CopyType type) override;
  void DrawShowing() override;
  void Enter() override;
  // Binds the resource scene's three labels ("resource_stars_label", "resource_star_icon_label",
  // "resource_stars_fraction_label" of the type).
  void Update() override;

  void SetValues(int stars, int total);
  // Fraction mode above five possible stars, or when forced.
  bool FractionMode() const;

  int Stars() const { return mStars; }
  int TotalStars() const { return mTotalStars; }
  bool ForceFractionMode() const { return mForceFractionMode; }
  bool Bound() const { return mBound; }
  BandLabel* StarsLabel() const { return mStarsLabel; }
  BandLabel* StarIconLabel() const { return mStarIconLabel; }
  BandLabel* FractionLabel() const { return mFractionLabel; }

 private:
  void UpdateDisplay();

  BandLabel* mStarIconLabel;
  BandLabel* mStarsLabel;
  BandLabel* mFractionLabel;
  bool mForceFractionMode;
  int mStars;
  int mTotalStars;
  bool mBound;
};
