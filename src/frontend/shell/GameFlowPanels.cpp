// The small game-flow panels: the clocks on real time, the minimum time between songs.
#include "frontend/shell/GameFlowPanels.h"

#include <cmath>

#include "gameplay/GamePanel.h"
#include "platform/Debug.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "util/LoadMgr.h"

// ---- GameTimePanel ------------------------------------------------------------------------------

void GameTimePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void GameTimePanel::Load() {
  UIPanel::Load();
  // The period belongs to the shared load manager, so it slows all background loading until Unload
  // sets it back.
  TheLoadMgr.SetPeriod(kLoadingPeriodMs);
}

void GameTimePanel::Unload() {
  UIPanel::Unload();
  TheLoadMgr.SetPeriod(kNormalPeriodMs);
  // The clock is handed back here and not in Exit, so the game does not resume driving it merely
  // because the panel has exited.
  if (TheGamePanel) TheGamePanel->SetDrivesClock(true);
}

void GameTimePanel::Enter() {
  UIPanel::Enter();
  if (TheGamePanel) TheGamePanel->SetDrivesClock(false);
  // A frame of no time has no rate: the beat then stands still.
  const float dt = TheTaskMgr.DeltaSeconds();
  // Beats per second over the last frame: 0.04 beats in 0.02 s give a rate of 2.
  const float rate = dt > 0 ? TheTaskMgr.DeltaBeat() / dt : 0.0f;
  mBeatRate = std::isfinite(rate) ? rate : 0.0f;
  // Without this restart the first Poll would count the time from before Enter.
  mFrameTimer.Restart();
}

void GameTimePanel::Exit() { UIPanel::Exit(); }

void GameTimePanel::Poll() {
  if (TheGamePanel && !TheGamePanel->DrivesClock()) {
    const float dt = mFrameTimer.SplitMs() / 1000.0f;
    // The measured time is added to the current video time and de-jittered in milliseconds. The
    // beat uses the raw dt: at rate 2, a 16 ms frame adds 0.032 beats.
    const float t = dt + TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
    const float seconds = TheGamePanel->DeJitter(t * 1000.0f) * 0.001f;
    const float beat = TheTaskMgr.Beat() + mBeatRate * dt;
    TheTaskMgr.SetSecondsAndBeat(seconds, beat, false);
  }
  // The restart happens even while the game drives the clock, so that time is not added in one
  // jump when the panel takes over.
  mFrameTimer.Restart();
}

BEGIN_HANDLERS(GameTimePanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(GameTimePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// ---- NextSongPanel ------------------------------------------------------------------------------

void NextSongPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void NextSongPanel::SetTypeDef(DataArray* def) {
  MicInputPanel::SetTypeDef(def);
  // Cleared first, so a type without min_time does not inherit the previous type's value. A null
  // definition also leaves 0, without a notice.
  mMinTime = 0;
  static const Symbol kMinTime("min_time");
  if (def && !def->FindData(kMinTime, mMinTime, false)) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: the type gives no min_time; the panel is held for no time",
                    Cvn::PathName(this));
  }
}

void NextSongPanel::Enter() {
  MicInputPanel::Enter();
  mEnterTime = TheTaskMgr.UISeconds();
}

bool NextSongPanel::Exiting() {
  if (UIPanel::Exiting()) return true;
  // Reporting an exit in progress is what holds the panel: with min_time 3 and an entry at 10 s,
  // it still answers true at 12.5 s and stops at 13 s.
  return TheTaskMgr.UISeconds() - mEnterTime < mMinTime;
}

BEGIN_HANDLERS(NextSongPanel)
  HANDLE_SUPERCLASS(MicInputPanel)
END_HANDLERS

BEGIN_PROPSYNCS(NextSongPanel)
  SYNC_SUPERCLASS(MicInputPanel)
END_PROPSYNCS

// ---- H2HEndGamePanel ----------------------------------------------------------------------------

void H2HEndGamePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

BEGIN_HANDLERS(H2HEndGamePanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(H2HEndGamePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
