// The microphones' set-up on the matchmaking screen with a WAV singer seated and no song named:
// the singer's arrow follows the file sung into its microphone, up while it sings and down in its
// rests, frame by frame on the manual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/MenuHands.h"
#include "app/SungWav.h"
#include "audio/MicClientMapper.h"
#include "audio/Synth.h"
#include "bandobjects/MicInputArrow.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "util/MakeString.h"

namespace {
constexpr int kRate = 16000;
// Each beat of the file: sung, then as long at rest.
constexpr int kSungMs = 1500;
constexpr float kHigh = 0.1f, kLow = 0.02f;
int gMicPad = -1;
std::vector<std::string>& MicLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

std::vector<short> SungAndRests(int seconds) {
  std::vector<short> wav(size_t(kRate * seconds), 0);
  const int beat = kRate * kSungMs / 1000;
  std::vector<short> tone = MakeTone({62, Timbre::kVowel, 8000}, kRate, beat);
  for (size_t at = 0; at + size_t(beat) <= wav.size(); at += size_t(2 * beat)) std::copy(tone.begin(), tone.end(), wav.begin() + long(at));
  return wav;
}

// The arrow of the singer's microphone (client 0's, the only one) in the vocal column, null when
// the panel is not loaded.
MicInputArrow* SingersArrow() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("matchmaking_panel", false);
  PanelDir* dir = panel && panel->IsUp() ? panel->LoadedDir() : nullptr;
  auto* slot = dir ? dir->Find<PanelDir>("slot2", false) : nullptr;
  return slot ? slot->Find<MicInputArrow>("arrow0.mia", false) : nullptr;
}

class MicSetupWalker : public Task {
  OBJ_ABSTRACT_CLASS(MicSetupWalker)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 6000) {
      MicLines().push_back(MakeString("gave up on %s at step %d, level %.3f, highest %.3f", MenuScreenName().c_str(), mStep,
                                      mLevel, mHighest));
      TheDebug.Exit(2, true);
    }
    if (mHands.Busy()) return;
    const std::string on = MenuScreenName();
    MicClientMapper* mapper = TheSynth ? TheSynth->GetMicClientMapper() : nullptr;
    switch (mStep) {
      case 0:  // to the main menu, then straight to the matchmaking screen once the microphone is in
        if (on == "title_screen") mHands.Choose("");
        if (on != "main_menu_screen" || !mapper || mapper->GetMicIDForClientID(MicClientID(0)) < 0) return;
        MicLines().push_back("microphone in");
        TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("matchmaking_screen", false), false, false);
        mStep++;
        return;
      default: {
        MicInputArrow* arrow = on == "matchmaking_screen" ? SingersArrow() : nullptr;
        if (!arrow) return;
        if (mStep == 1) {
          MicLines().push_back(arrow->MicConnected() ? "arrow lit" : "arrow dark");
          mStep++;
        }
        mLevel = arrow->MicLevel();
        mHighest = std::max(mHighest, mLevel);
        // Up, down and up again: it follows the file, neither stuck nor a single burst.
        const bool up = mStep % 2 == 0;
        if (up ? mLevel > kHigh : mLevel < kLow) {
          MicLines().push_back(up ? "rose" : "fell");
          if (++mStep == 5) TheDebug.Exit(0, true);
        }
        return;
      }
    }
  }

 public:
  MicSetupWalker() : mHands(gMicPad, HostVirtualPadButton, MenuScreenName) {}
  MenuHands mHands;
  int mStep = 0, mPasses = 0;
  float mLevel = 0, mHighest = 0;
};
BEGIN_HANDLERS(MicSetupWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MicSetupWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartMicSetup() {
  gMicPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  TheTaskMgr.Start(new MicSetupWalker, kTaskUISeconds, 0);
}

void RecordMicSetup() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : MicLines()) out << line << "\n";
}
}  // namespace

TEST(MicSetup, TheSingersArrowFollowsTheWavSingersLevel) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  MicLines().clear();
  SungWriteWav(dir.File("sung.wav"), kRate, SungAndRests(60));
  const std::string seat = "vocals=wav:" + dir.File("sung.wav");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_seat", seat.c_str()},
                      RecordMicSetup, 0, "", StartMicSetup);
  EXPECT_EQ(lines, (std::vector<std::string>{"microphone in", "arrow lit", "rose", "fell", "rose"}));
}
