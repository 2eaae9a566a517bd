// ContentLoadingPanel: the progress of mounting several downloaded contents at once. Once the
// song sync panel allows it and more than one mount has begun, it enters itself and moves its
// "progress.grp" (frame 0 empty, 100 full) toward 110 % of the share of contents done, snapping
// to 100 when all are; the content manager's "done" exits it and withdraws the permission.
#pragma once

#include "platform/ContentMgr.h"
#include "ui/UIPanel.h"

class RndGroup;

class ContentLoadingPanel : public UIPanel, public ContentMgr::Callback {
  OBJ_CLASS(ContentLoadingPanel)

 public:
  // Not showing; listens for contents.
  ContentLoadingPanel();
  ~ContentLoadingPanel() override;

  void SetType(Symbol type) override;
  void Poll() override;

  void ContentMountBegun(int count) override;
  void ContentMounted(const char* name, const char* path) override;
  void ContentFailed(const char* name) override;
  void ContentDone() override;
  const char* ContentDir() override { return nullptr; }

  void AllowedToShow(bool allowed);
  void ShowIfPossible();
  bool HasDataToShow() const { return mTotal > 1; }

  bool Allowed() const { return mAllowed; }
  int Total() const { return mTotal; }
  int Done() const { return mDone; }

 private:
  RndGroup* Progress() const;

  bool mAllowed = false;
  int mTotal = 0;
  int mDone = 0;
};
