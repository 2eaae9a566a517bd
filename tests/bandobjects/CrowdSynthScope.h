// CrowdSynthScope: what the crowd audio's tests play on: the synth that plays nothing, the task
// manager's song clock at 0 and the manual clock, for the scope's life.
#pragma once

#include "audio/Faders.h"
#include "audio/Synth.h"
#include "render/RndOverlay.h"
#include "script/Task.h"
#include "sdk/os/OS.h"

class CrowdSynthScope {
 public:
  CrowdSynthScope() {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    TheTaskMgr.SetSeconds(0.0f, true);
    RndOverlay::Init();
    TheSynth = new Synth;
    TheSynth->Init();
  }
  ~CrowdSynthScope() {
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
    // The fades of deleted faders go with the next poll.
    FaderTask::PollAll();
    RndOverlay::Terminate();
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
  }
  CrowdSynthScope(const CrowdSynthScope&) = delete;
  CrowdSynthScope& operator=(const CrowdSynthScope&) = delete;
};
