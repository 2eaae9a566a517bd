// SongSelectPanel: song selection's main panel, a held-button panel beside whose song list the
// mini leaderboard shows the highlighted song's board when the mode wants one, and with which a
// single player switches to the other board of their part. SetlistProvider: the list of the set
// list being built, numbered, its slots still to choose spelled out.
#pragma once

#include "script/Object.h"
#include "ui/HeldButtonPanel.h"
#include "ui/UIListProvider.h"

class SongSelectPanel : public HeldButtonPanel {
  OBJ_CLASS(SongSelectPanel)

  SongSelectPanel() {}
  ~SongSelectPanel() override {}
  void SetType(Symbol type) override;
  // The song list ("song.lst") shows the sort manager's rows, the cursor on its highlight.
  void Enter() override;

  void NewLeaderboardSelection();
  void ToggleLeaderboardScoreType();
};

class SetlistProvider : public UIListProvider, public Cvn::Object {
  OBJ_CLASS(SetlistProvider)

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int, int, UIListMesh*) const override { return nullptr; }
  Symbol DataSymbol(int data) const override;
  int NumData() const override;
  bool IsActive(int) const override { return true; }
  void InitData(RndDir*) override {}
};
