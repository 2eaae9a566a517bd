// SaveScreen: the screen's messages are the UI screen's for now.
#include "frontend/SaveScreen.h"

#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "platform/Debug.h"
#include "platform/Memcard.h"
#include "platform/ThreadCall.h"
#include "script/PropSync.h"

BEGIN_HANDLERS(SaveScreen)
  HANDLE_SUPERCLASS(UIScreen)
END_HANDLERS

BEGIN_PROPSYNCS(SaveScreen)
  SYNC_SUPERCLASS(UIScreen)
END_PROPSYNCS

namespace {
enum SaveJob { kJobNone, kJobLoad, kJobFirstSave, kJobSave };
SaveJob gJob = kJobNone;
bool gStarted = false;

void SetStates(FrontEndProfile* p, int state) {
  TheFrontEndProfileMgr.SetGlobalOptionsSaveState(state);
  TheMemcardMgr.SaveLoadProfileComplete(p, state);
}

bool AutosaveDue(FrontEndProfile* p) {
  return p && p->GetSaveState() == 1 && (p->IsUnsaved() || TheFrontEndProfileMgr.GlobalOptionsNeedsSave());
}
}  // namespace

void SaveJobsStart() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  if (!p || gStarted) return;
  gStarted = true;
  gJob = kJobLoad;
  TheMemcardMgr.OnLoadGame(p);
}

void SaveJobsPoll() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  if (!p || TheMemcardMgr.IsBusy()) return;
  int r = TheMemcardMgr.LastResult();
  switch (gJob) {
    case kJobLoad:
      gJob = kJobNone;
      if (r == kMCNoError) {
        SetStates(p, 1);
        TheFrontEndProfileMgr.HandleProfileLoadComplete();
      } else if (r == kMCFileNotFound) {
        gJob = kJobFirstSave;
        TheMemcardMgr.OnSaveGame(p, false);
      } else {
        TheDebug.Notify(kNoticeSave, "the save could not be loaded (result %d); the game goes on without saving", r);
        SetStates(p, 2);
      }
      TheMemcardMgr.SaveLoadAllComplete();
      return;
    case kJobFirstSave:
    case kJobSave:
      if (r != kMCNoError) {
        TheDebug.Notify(kNoticeSave, "the save could not be written (result %d); the game goes on without saving", r);
        SetStates(p, 2);
      } else if (gJob == kJobFirstSave) {
        SetStates(p, 1);
      } else {
        p->SaveLoadComplete(1);
      }
      gJob = kJobNone;
      TheMemcardMgr.SaveLoadAllComplete();
      return;
    case kJobNone:
      if (AutosaveDue(p)) {
        gJob = kJobSave;
        TheMemcardMgr.OnSaveGame(p, true);
      }
      return;
  }
}

void SaveJobsFinish() {
  // Each pass ends a job or starts the next (a first save after a missing file, an autosave); a
  // job ended leaves nothing due, so a handful of passes is all there can be.
  for (int pass = 0; pass < 8 && SaveJobsBusy(); pass++) {
    if (TheMemcardMgr.IsBusy() && !ThreadCallWait()) return;
    SaveJobsPoll();
  }
}

bool SaveJobsBusy() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  return TheMemcardMgr.IsBusy() || gJob != kJobNone || AutosaveDue(p);
}
