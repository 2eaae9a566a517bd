// PumpedConsole: the console synth on the pump output with the simulated clock, for the tests
// that play a song's audio: the clocks, the overlays and the synth brought up (on the
// configuration installed before), and put back at the end.
#pragma once

#include "audio/Synth.h"
#include "audio/console/SynthWii.h"
#include "render/RndOverlay.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "util/LoadMgr.h"

class PumpedConsole {
 public:
  static constexpr float kFrameMs = 1000.0f / 60;

  PumpedConsole() {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    RndOverlay::Init();
    AIHostSetOutput("pump");
    TheSynth = new SynthWii;
    TheSynth->Init();
  }
  ~PumpedConsole() {
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
    RndOverlay::Terminate();
    TheTaskMgr.Terminate();
    AIHostSetOutput("null");
    OSSetManualClock(false);
  }
  PumpedConsole(const PumpedConsole&) = delete;
  PumpedConsole& operator=(const PumpedConsole&) = delete;

  // The clock and the mix move on a frame (the mix into mix when given, interleaved stereo), then
  // the loads and the synth are polled.
  static void Frame(float* mix = nullptr) {
    OSAdvanceClock(OSTime(double(kFrameMs) * double(OS_TIMER_CLOCK) / 1000.0));
    AIHostPump(AI_HOST_RATE / 60, mix);
    TheLoadMgr.Poll();
    TheSynth->Poll();
  }
};
