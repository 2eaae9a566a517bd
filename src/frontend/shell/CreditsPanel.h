// CreditsPanel: the game's credits. The lines of the language's credits file scroll by themselves
// through the scene's list "credits.lst" while the credits music loops; the players may pause and
// resume them, their buttons are swallowed while the lines scroll, and once the last line is up the
// panel's script hears "credits_done". Leaving fades the music out over two seconds. The panel is
// its list's provider: a line fills the slots its kind names (TqLabel::SetCreditsText), an image
// line the list's meshes with the scene's material of that name.
//
// A credits file that is missing, unreadable or empty is noticed and leaves the list empty: the
// panel does not scroll and "credits_done" follows at once.
#pragma once

#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class DataArray;
class DataLoader;
class Stream;
class UIList;

class CreditsPanel : public UIListProvider, public UIPanel {
  OBJ_CLASS(CreditsPanel)

 public:
  CreditsPanel() {}
  ~CreditsPanel() override;

  // ---- The list's lines ---------------------------------------------------------------------------
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  int NumData() const override;

  // ---- The panel ----------------------------------------------------------------------------------
  void SetType(Symbol type) override;
  void Enter() override;
  // The music fades unless the credits are paused.
  void Exit() override;
  // While the music fades.
  bool Exiting() override;
  void Poll() override;
  void Load() override;
  void Unload() override;
  bool IsLoaded() override;
  void FinishLoad() override;

  void SetAutoScroll(bool on);
  void PausePanel(bool paused);
  bool IsCheatOn() const { return false; }

  // "ui/locale/LANGUAGE/locale_credits.dta".
  static const char* CreditsFile();

  bool AutoScrollOn() const { return mAutoScroll; }
  bool IsPaused() const { return mPaused; }
  UIList* List() const { return mList; }
  Stream* GetStream() const { return mStream; }
  DataArray* Credits() const { return mCredits; }

 private:
  DataArray* Line(int data) const;
  void MakeStream();
  DataNode OnButtonDown(DataArray* msg);

  DataLoader* mLoader = nullptr;
  DataArray* mCredits = nullptr;
  UIList* mList = nullptr;
  Stream* mStream = nullptr;
  bool mAutoScroll = true;
  bool mPaused = false;
};
