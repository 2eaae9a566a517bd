// HostKeys: SDL key events by scancode (the USB usage) into the keyboard library's channel 0, each
// with the host time it happened at.
//
// The time is stamped as the event enters SDL's queue, by an event filter: SDL hands it the X
// server's own event (a window-manager event, dropped there) just before the key event it makes,
// so the key takes that event's server time; a test's push takes the OS time of the push. The
// stamp is a place in a ring of times, kept in the event's unused key field and marked in its
// padding, so it survives whoever else takes key events from the queue.
#include "sdk/hostinput/HostKeys.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>

#include "sdk/hostinput/HostPads.h"
#include "sdk/kbd/KBD.h"
#include "sdk/os/OS.h"

namespace {
bool gOpen = false;

constexpr uint8_t kStampMark = 0x5A;
constexpr uint32_t kStamps = 4096;
OSTime gStamps[kStamps];
uint32_t gNextStamp = 0;

HostKeysServerClock gServerClock;
// The time of the X server's key event SDL is about to turn into a key event; -1 for none.
OSTime gServerKeyAt = -1;
// The OS time a test's push takes; -1 outside a push.
OSTime gPushAt = -1;

void Stamp(SDL_KeyboardEvent& k, OSTime at) {
  uint32_t i = gNextStamp++ % kStamps;
  gStamps[i] = at;
  k.keysym.unused = i;
  k.padding2 = kStampMark;
}

OSTime StampOf(const SDL_KeyboardEvent& k) {
  return k.padding2 == kStampMark ? gStamps[k.keysym.unused % kStamps] : OSGetTime();
}

#if defined(SDL_VIDEO_DRIVER_X11)
// A window-manager event of the X server: the time of a key (kept for the key event to come) or of
// anything else that has one (which only teaches the clock).
void SeeServerEvent(const SDL_SysWMmsg* msg) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = msg->msg.x11.event;
  const OSTime now = OSGetTime();
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
      gServerKeyAt = gServerClock.Map(uint32_t(e.xkey.time), now);
      break;
    case ButtonPress:
    case ButtonRelease:
      gServerClock.Map(uint32_t(e.xbutton.time), now);
      break;
    case MotionNotify:
      gServerClock.Map(uint32_t(e.xmotion.time), now);
      break;
    default:
      break;
  }
}
#endif

int FilterEvent(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_SYSWMEVENT:
#if defined(SDL_VIDEO_DRIVER_X11)
      SeeServerEvent(e->syswm.msg);
#endif
      return 0;  // nobody else reads them
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      Stamp(e->key, gPushAt >= 0 ? gPushAt : gServerKeyAt >= 0 ? gServerKeyAt : OSGetTime());
      gServerKeyAt = -1;
      return 1;
    default:
      return 1;
  }
}
}  // namespace

int64_t HostKeysServerClock::Map(uint32_t serverMs, int64_t seen) {
  if (!mStarted) {
    mStarted = true;
    mLastServerMs = serverMs;
    mServerMs = serverMs;
    mLeastLag = seen - OSMillisecondsToTicks(mServerMs);
  }
  // The server's clock wraps every 49 days; its events come nearly in order.
  mServerMs += int32_t(serverMs - mLastServerMs);
  mLastServerMs = serverMs;
  const OSTime server = OSMillisecondsToTicks(mServerMs);
  mLeastLag = std::min(mLeastLag, seen - server);
  return std::min(server + mLeastLag, OSTime(seen));
}

bool HostKeysOpen() {
  if (gOpen) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  gOpen = true;
  gServerClock = HostKeysServerClock();
  gServerKeyAt = -1;
  SDL_SetEventFilter(FilterEvent, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  KBDHostAttach(0);
  return true;
}

void HostKeysClose() {
  if (!gOpen) return;
  KBDHostDetach(0);
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  SDL_SetEventFilter(nullptr, nullptr);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  gOpen = false;
}

bool HostKeysOpened() { return gOpen; }

void HostKeysRead() {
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
        if (HostPadsKey(usage, down, StampOf(k))) continue;
        if (usage > 0 && usage < 256) KBDHostKey(0, uint8_t(usage), down, k.repeat != 0);
      }
    }
  }
}

void HostKeysPoll() {
  HostKeysRead();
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
  gPushAt = OSGetTime();
  SDL_PushEvent(&e);
  gPushAt = -1;
}
