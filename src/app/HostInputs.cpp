// HostInputs: a script of inputs for the menus and the songs (see HostInputs.h).
#include "app/HostInputs.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"
#include "util/Option.h"

namespace {
// Both count calls of HostInputsPoll within one step: a press goes down at pass 0, is let go at
// pass 4, and the step can end from pass 12 (4 + 8), provided kPressGapMs has gone by as well.
constexpr int kHoldPasses = 4, kRestPasses = 8;
// Presses never closer than a person's: the input manager drops a second strum within 50 ms.
constexpr int kPressGapMs = 100;
// A minute of passes at the console's 60 a second.
constexpr int kScreenWaitPasses = 3600;
// The test against this is "greater than", so a count begun from 0 ends the step on the 21st pass
// in a row.
constexpr int kSettlePasses = 20;

enum class StepKind { kScreen, kKey, kPad, kWait };
struct Step {
  StepKind kind;
  std::string what;  // the screen, the key or the pad's button, as written
  int number = 0;    // the key's USB usage, or the passes waited
  int line = 0;
};

// Made on first use and never freed. Parse fills it before the first poll; HostInputsPoll holds a
// reference to an element, so nothing may be added while a step is handled.
std::vector<Step>& Steps() {
  static auto* sSteps = new std::vector<Step>;
  return *sSteps;
}
// The index of the step under way; once it equals the number of steps, the script is over and
// polls do nothing.
size_t gStep = 0;
int gPasses = 0;  // of the step under way
OSTime gPressedAt = 0;
int gSettled = 0;
// Stays -1 when the script has no pad step, and Press sends no button while it is negative.
int gPad = -1;
const char* gFile = nullptr;

// Names match exactly, case included. 0 means no such key, which Parse turns into an error.
int KeyUsage(const std::string& name) {
  static const struct {
    const char* name;
    int usage;
  } kKeys[] = {{"1", 0x1E},      {"2", 0x1F},        {"3", 0x20},     {"4", 0x21},     {"5", 0x22},
               {"Return", 0x28}, {"Backspace", 0x2A}, {"Space", 0x2C}, {"Right", 0x4F}, {"Left", 0x50},
               {"Down", 0x51},   {"Up", 0x52},        {"W", 0x1A}};
  for (const auto& k : kKeys) {
    if (name == k.name) return k.usage;
  }
  return 0;
}

// Buttons stay text and are passed on by name, so a misspelt one is caught here at start-up and
// not halfway through a run.
bool PadButton(const std::string& name) {
  static const char* const kButtons[] = {"a",      "b",      "x",      "y",       "start",       "back",
                                         "dpup",   "dpdown", "dpleft", "dpright", "leftshoulder", "rightshoulder"};
  for (const char* b : kButtons) {
    if (name == b) return true;
  }
  return false;
}

// Callers return straight after this and do not count on Exit to stop them.
void Fail(const std::string& why) {
  TheDebug.Notify(kNoticeSystem, "host_inputs %s: %s", gFile, why.c_str());
  TheDebug.Exit(1, true);
}

bool Parse(std::istream& in, std::string& why) {
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    // Without a '#', find gives npos and substr keeps the whole line.
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string verb, arg, extra;
    if (!(words >> verb)) continue;
    words >> arg;
    Step step{StepKind::kWait, arg, 0, line};
    // Refuses both "wait" alone and "key Up Down"; a step is exactly a verb and one word.
    if (arg.empty() || (words >> extra)) {
      why = MakeString("line %d: \"%s\" takes one word", line, verb.c_str());
      return false;
    }
    if (verb == "screen") {
      step.kind = StepKind::kScreen;
    } else if (verb == "key") {
      step.kind = StepKind::kKey;
      step.number = KeyUsage(arg);
      if (!step.number) {
        why = MakeString("line %d: no key \"%s\"", line, arg.c_str());
        return false;
      }
    } else if (verb == "pad") {
      step.kind = StepKind::kPad;
      if (!PadButton(arg)) {
        why = MakeString("line %d: no controller button \"%s\"", line, arg.c_str());
        return false;
      }
    } else if (verb == "wait") {
      char* end = nullptr;
      const long n = std::strtol(arg.c_str(), &end, 10);
      // The end check refuses trailing text such as "12x"; the range keeps the later cast to int
      // exact, and a number too big for long comes back as its limit, so it is refused too.
      if (*end || n < 0 || n > 1000000) {
        why = MakeString("line %d: \"%s\" is not a count of frames", line, arg.c_str());
        return false;
      }
      step.number = int(n);
    } else {
      why = MakeString("line %d: no step \"%s\" (screen, key, pad or wait)", line, verb.c_str());
      return false;
    }
    Steps().push_back(step);
  }
  return true;
}

// Screen and wait steps match neither line and send nothing.
void Press(const Step& s, bool down) {
  if (s.kind == StepKind::kKey) HostKeysPushKey(s.number, down, false);
  if (s.kind == StepKind::kPad && gPad >= 0) HostVirtualPadButton(gPad, s.what.c_str(), down);
}
}  // namespace

void HostInputsInit() {
  gFile = OptionStr("host_inputs", nullptr);
  if (!gFile) return;
  std::ifstream in(gFile);
  std::string why;
  if (!in) {
    Fail("cannot be read");
    return;
  }
  if (!Parse(in, why)) {
    Fail(why);
    return;
  }
  bool pad = false;
  // A virtual controller is attached only if some step needs one.
  for (const Step& s : Steps()) pad = pad || s.kind == StepKind::kPad;
  if (pad) {
    gPad = HostVirtualPadAttach("Zora Scripted Gamepad");
    if (!HostPadsOpened()) HostControllersInit();
  }
}

void HostInputsPoll() {
  if (!gFile || gStep >= Steps().size()) return;
  const Step& s = Steps()[gStep];
  // The number of earlier polls of this step, so 0 marks its first.
  const int passes = gPasses++;
  bool done = false;
  switch (s.kind) {
    case StepKind::kScreen: {
      UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
      // A few passes on it first: a screen takes its input once it has settled.
      const bool on = screen && s.what == screen->Name() && !TheUI->InTransition();
      // One pass off the screen, or in a transition, starts the count again.
      gSettled = on ? gSettled + 1 : 0;
      done = gSettled > kSettlePasses;
      if (!done && passes >= kScreenWaitPasses) {
        Fail(MakeString("line %d: the screen %s never came (the screen is %s)", s.line, s.what.c_str(),
                        screen ? screen->Name() : "none"));
        return;
      }
      break;
    }
    case StepKind::kKey:
    case StepKind::kPad:
      if (passes == 0) {
        Press(s, true);
        gPressedAt = OSGetTime();
        TheDebug.Print(MakeString("host_inputs: line %d: %s %s pressed\n", s.line, s.kind == StepKind::kKey ? "key" : "pad",
                                  s.what.c_str()));
      }
      if (passes == kHoldPasses) Press(s, false);
      if (passes >= kHoldPasses + kRestPasses) {
        // A run on the manual clock has its time stand still unless moved on.
        const OSTime gap = OSMillisecondsToTicks(kPressGapMs), since = OSGetTime() - gPressedAt;
        // If 30 ms have passed since the press, the clock is moved on by the other 70; without
        // this the step would never end on a clock that stands still.
        if (since < gap && OSManualClock()) OSAdvanceClock(gap - since);
        // The time is read again to take in that advance. At 240 passes a second, 12 passes last
        // only 50 ms, so the step goes on until 100 ms are up.
        done = OSGetTime() - gPressedAt >= gap;
      }
      break;
    case StepKind::kWait:
      // "wait 0" ends on its first poll, "wait 3" on its fourth.
      done = passes >= s.number;
      break;
  }
  if (done) {
    // Told as it happens, so that a log shows where the script stands (and a benchmark when).
    if (s.kind == StepKind::kScreen) TheDebug.Print(MakeString("host_inputs: line %d: %s is up\n", s.line, s.what.c_str()));
    gStep++;
    gPasses = 0;
  }
}
