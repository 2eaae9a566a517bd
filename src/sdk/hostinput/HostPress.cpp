// HostPress: key-down events from SDL's queue and the buttons of every joystick SDL knows.
#include "sdk/hostinput/HostPress.h"

#include <SDL2/SDL.h>

#include <vector>

namespace {
// Tells whether a key or button was pressed, keeping the joysticks it finds open until
// HostPressClose. Keys come from SDL's queue, so a press is reported once; joystick buttons are
// read as they stand, so a held one reports at every call. Keys count even without HostPressOpen,
// as long as SDL's events are running.
constexpr uint32_t kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
bool gPressOpen = false;
std::vector<SDL_Joystick*> gJoysticks;
}  // namespace

bool HostPressOpen() {
  if (gPressOpen) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(kSubsystems) != 0) return false;
  gPressOpen = true;
  return true;
}

void HostPressClose() {
  if (!gPressOpen) return;
  for (SDL_Joystick* j : gJoysticks) SDL_JoystickClose(j);
  gJoysticks.clear();
  SDL_QuitSubSystem(kSubsystems);
  gPressOpen = false;
}

bool HostAnyButtonPressed() {
  bool pressed = false;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_PumpEvents();
    SDL_Event events[16];
    int n;
    // Takes key-up events out as well and goes on until none are left, so no other reader of the
    // queue sees these keys.
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0) {
      for (int i = 0; i < n; i++) {
        if (events[i].type == SDL_KEYDOWN && !events[i].key.repeat) pressed = true;
      }
    }
  }
  if (!gPressOpen) return pressed;
  // Controllers plugged in meanwhile count too.
  int count = SDL_NumJoysticks();
  for (int i = int(gJoysticks.size()); i < count; i++) {
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) gJoysticks.push_back(j);
  }
  SDL_JoystickUpdate();
  for (SDL_Joystick* j : gJoysticks) {
    int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < buttons; b++) {
      if (SDL_JoystickGetButton(j, b)) pressed = true;
    }
  }
  return pressed;
}
