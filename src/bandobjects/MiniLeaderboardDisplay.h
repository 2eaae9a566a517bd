// MiniLeaderboardDisplay: the base of the small leaderboard beside song selection. It keeps the
// "allow_solo_scores" flag (read by scripts), the stored form and the Update hook a derived
// display refreshes through; it draws only its type's scene. The front end registers its own
// display under this class name.
#pragma once

#include "ui/UIComponent.h"

class MiniLeaderboardDisplay : public UIComponent {
  OBJ_CLASS(MiniLeaderboardDisplay)

  MiniLeaderboardDisplay();
  ~MiniLeaderboardDisplay() override;

  static void Init();

  // Revision 1: allow_solo_scores (a byte), then the component. Revision 0 has no flag (true).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  // Nothing here: a derived display refreshes what it shows.
  void Update() override {}

  bool AllowSoloScores() const { return mAllowSoloScores; }

 private:
  bool mAllowSoloScores;
};
