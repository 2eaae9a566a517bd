// The host's window: an SDL2 window showing the scanned-out frame, scaled into the TV's shape.
// The graphics thread reads each display copy back as it is made; the thread that opened the
// window shows the newest copy of the shown frame buffer when it polls, and hands the window's
// close to the power button. Key events stay queued for the keyboard (sdk/hostinput).
#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "sdk/HostNotice.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OSPower.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "sdk/vi/VIWindow.h"

namespace {

struct Window {
  bool wanted = false;
  bool unseenToo = false;
  std::atomic<bool> shown{false};
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texW = 0, texH = 0;
  std::thread::id thread;
  const void* fb = nullptr;
  bool black = true;
  uint64_t version = 0;
  bool dirty = true;
  GXHostImage image;
};

Window& W() {
  static Window* sWindow = new Window;
  return *sWindow;
}

// Drivers that put nothing on a screen anyone sees.
bool Invisible(const char* driver) {
  return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

void Present(Window& w) {
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(w.renderer, &ww, &wh);
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  if (!w.black && w.texture && ww > 0 && wh > 0) {
    // The picture fills the TV's shape, as large as the window holds.
    float aspect = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 16.0f / 9.0f : 4.0f / 3.0f;
    int dw = ww, dh = int(float(ww) / aspect + 0.5f);
    if (dh > wh) dh = wh, dw = int(float(wh) * aspect + 0.5f);
    SDL_Rect dst{(ww - dw) / 2, (wh - dh) / 2, dw, dh};
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
  }
  SDL_RenderPresent(w.renderer);
}

}  // namespace

void VIHostSetWindowed(bool windowed, bool unseenToo) {
  W().wanted = windowed;
  W().unseenToo = unseenToo;
}

void VIHostCloseWindow() {
  Window& w = W();
  if (!w.window) return;
  VIHostStopClock();
  if (w.texture) SDL_DestroyTexture(w.texture);
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w.texture = nullptr, w.renderer = nullptr, w.window = nullptr;
  w.texW = w.texH = 0;
  w.shown = false;
  GXHostSetScanoutCopies(false);
}

bool VIHostWindowShown() { return W().shown; }

void VIHostPushWindowClose() {
  Window& w = W();
  if (!w.window) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(w.window);
  SDL_PushEvent(&e);
}

void VIHostOpenWindowIfWanted() {
  Window& w = W();
  if (!w.wanted || w.window) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    HostNotice("video: no display to show the frames on (%s); no window", SDL_GetError());
    return;
  }
  if (Invisible(SDL_GetCurrentVideoDriver()) && !w.unseenToo) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  bool wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
  w.window = SDL_CreateWindow("Zora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, wide ? 854 : 640, 480,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  if (!w.renderer) {
    HostNotice("video: the window cannot be opened (%s)", SDL_GetError());
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  w.thread = std::this_thread::get_id();
  // Keys reach only a focused window.
  SDL_RaiseWindow(w.window);
  Present(w);
  w.shown = true;
  if (!GXHostExecutorChosen()) GXHostSetExecutor(kGXHostGL);
  GXHostSetScanoutCopies(true);
  VIHostStartClock();
}

void VIHostPoll() {
  Window& w = W();
  if (!w.window || std::this_thread::get_id() != w.thread) return;
  SDL_PumpEvents();
  SDL_Event events[16];
  int n;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
    for (int i = 0; i < n; i++) {
      switch (events[i].window.event) {
        case SDL_WINDOWEVENT_CLOSE: OSHostPressPower(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: w.dirty = true; break;
        default: break;
      }
    }
  }
  // Nothing else of the window's is read: what would pile up is let go.
  SDL_FlushEvents(SDL_QUIT, SDL_QUIT);
  SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
  SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);

  const void* fb = VIHostShownFrameBuffer();
  bool black = fb == nullptr;
  if (fb != w.fb) {
    w.fb = fb;
    w.version = 0;
    w.dirty = true;
  }
  if (black != w.black) {
    w.black = black;
    w.dirty = true;
  }
  if (fb && GXHostScanoutCopy(fb, w.version, w.image) && w.image.width > 0) {
    if (!w.texture || w.texW != w.image.width || w.texH != w.image.height) {
      if (w.texture) SDL_DestroyTexture(w.texture);
      w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w.image.width,
                                    w.image.height);
      w.texW = w.image.width, w.texH = w.image.height;
    }
    if (w.texture) SDL_UpdateTexture(w.texture, nullptr, w.image.rgba.data(), w.image.width * 4);
    w.dirty = true;
  }
  if (w.dirty) {
    Present(w);
    w.dirty = false;
  }
}

#ifdef ZORA_SANITIZED
// The desktop's message bus, which the video driver talks to, keeps a block until the process
// ends: not the program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
