// PanelDir, least form: the scene directory a panel loads, with a camera of its own (else the UI
// manager's) and the world-ending switch; the edit-mode panel file lists only travel through
// saving and copying. Its components, triggers and focus come with the UI framework's panels.
#pragma once

#include <vector>

#include "render/Cam.h"
#include "render/Dir.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class PanelDir : public RndDir {
  OBJ_CLASS(PanelDir)

 public:
  PanelDir();
  ~PanelDir() override;

  // Revision 7: the render directory, the camera (only in the directory that owns itself), can
  // end world, the back and front panel files, the edit-mode flag. Every older revision loads.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Ends the world pass first when allowed, then draws through CamOverride, in the UI manager's
  // environment when the directory has none.
  void DrawShowing() override;
  // The directory's camera, else the UI manager's.
  RndCam* CamOverride() override;

  // The directory's own camera (no fallback).
  RndCam* GetCam() const { return mCam; }
  void SetCam(RndCam* cam) { mCam = cam; }
  bool CanEndWorld() const { return mCanEndWorld; }
  const std::vector<FilePath>& BackPanelFiles() const { return mBackFiles; }
  const std::vector<FilePath>& FrontPanelFiles() const { return mFrontFiles; }
  bool EditMode() const { return mEditMode; }

 private:
  ObjPtr<RndCam> mCam;
  bool mCanEndWorld;
  std::vector<FilePath> mBackFiles;
  std::vector<FilePath> mFrontFiles;
  bool mEditMode;
};
