// PanelDir: its camera, drawing with it, and the saved form of every revision.
#include "ui/PanelDir.h"

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Rnd.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "util/BinStream.h"

namespace {
const int32_t kPanelDirRev = 7;

void PanelDirSaveFiles(BinStream& s, const std::vector<FilePath>& files) {
  s << int32_t(files.size());
  for (const FilePath& f : files) WriteFilePath(s, f);
}

// Nothing is allocated by the count: paths are read until it is used up or the stream fails.
void PanelDirLoadFiles(BinStream& s, std::vector<FilePath>& files) {
  files.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t i = 0; i < count && !s.Fail(); i++) {
    FilePath f;
    ReadFilePath(s, f);
    if (!s.Fail()) files.push_back(f);
  }
}
}  // namespace

PanelDir::PanelDir() : mCam(this), mCanEndWorld(true), mEditMode(false) {}

PanelDir::~PanelDir() { mCam = nullptr; }

RndCam* PanelDir::CamOverride() {
  if (mCam) return mCam;
  return TheUI ? TheUI->GetCam() : nullptr;
}

void PanelDir::DrawShowing() {
  if (mCanEndWorld && TheRnd) TheRnd->EndWorld();
  RndCam* cam = CamOverride();
  if (cam && cam != RndCam::sCurrent) cam->Select();
  if (!GetEnv()) {
    RndEnviron* env = TheUI ? TheUI->GetEnv() : nullptr;
    if (env && env != RndEnviron::sCurrent) env->Select(nullptr);
  }
  RndDir::DrawShowing();
}

void PanelDir::Save(BinStream& s) {
  s << kPanelDirRev;
  RndDir::Save(s);
  if (Dir() == this) s << mCam;
  s << mCanEndWorld;
  PanelDirSaveFiles(s, mBackFiles);
  PanelDirSaveFiles(s, mFrontFiles);
  s << mEditMode;
}

void PanelDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  RndDir::PreLoad(s);
  PushRev(rev);
}

void PanelDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  RndDir::PostLoad(s);
  if (Dir() == this && rev >= 1) {
    char name[128];
    mCam = dynamic_cast<RndCam*>(ReadObjRefName(s, this, name));
    if (rev == 2) {
      Symbol unused;
      s >> unused;
    }
  }
  if (rev < 7 && !mCam && TheUI && TheUI->GetCam()) SetCurViewport(kCustomViewport, TheUI->GetCam());
  if (rev >= 4) s >> mCanEndWorld;
  if (rev >= 5) {
    PanelDirLoadFiles(s, mBackFiles);
    PanelDirLoadFiles(s, mFrontFiles);
  }
  if (rev >= 6) s >> mEditMode;
}

void PanelDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const PanelDir* p = dynamic_cast<const PanelDir*>(from);
  if (!p) return;
  mCam = p->mCam.Ptr();
  mCanEndWorld = p->mCanEndWorld;
  mBackFiles = p->mBackFiles;
  mFrontFiles = p->mFrontFiles;
  mEditMode = p->mEditMode;
}

BEGIN_HANDLERS(PanelDir)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(PanelDir)
  SYNC_PROP(cam, mCam)
  SYNC_PROP(can_end_world, mCanEndWorld)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
