// HostKeys: SDL key events by scancode (the USB usage) into the keyboard library's channel 0.
#include "sdk/hostinput/HostKeys.h"

#include <SDL2/SDL.h>

#include "sdk/hostinput/HostPads.h"
#include "sdk/kbd/KBD.h"

namespace {
bool gOpen = false;
}  // namespace

bool HostKeysOpen() {
  if (gOpen) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  gOpen = true;
  KBDHostAttach(0);
  return true;
}

void HostKeysClose() {
  if (!gOpen) return;
  KBDHostDetach(0);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  gOpen = false;
}

bool HostKeysOpened() { return gOpen; }

void HostKeysPoll() {
  if (gOpen) {
    SDL_PumpEvents();
    SDL_Event events[32];
    int n;
    while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0) {
      for (int i = 0; i < n; i++) {
        const SDL_KeyboardEvent& k = events[i].key;
        int usage = k.keysym.scancode;
        bool down = k.type == SDL_KEYDOWN;
        // A key the seated keyboard plays is the instrument's, not the USB keyboard's.
        if (HostPadsKey(usage, down)) continue;
        if (usage > 0 && usage < 256) KBDHostKey(0, uint8_t(usage), down, k.repeat != 0);
      }
    }
  }
  KBDHostDeliver();
}

void HostKeysPushKey(int usage, bool down, bool repeat) {
  if (!gOpen) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = SDL_Scancode(usage);
  SDL_PushEvent(&e);
}
