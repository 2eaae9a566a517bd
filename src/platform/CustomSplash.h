// CustomSplash: the boot splash, the first thing shown, before any engine system exists: the
// controller strap screen faded in, held until a button or 20 seconds, faded out; the
// disc-error pictures loaded for the platform; and a thread of its own that keeps the console's
// rules (disc errors, the HOME ban icon, power and reset) until the logo splasher takes over.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Timer.h"
#include "sdk/os/OS.h"

struct TPLPalette;

// The disc-error pictures the boot splash loaded, kept for the whole run; the disc-error manager
// takes them over.
extern TPLPalette* gEjectErrorImg;
extern TPLPalette* gRetryErrorImg;

class CustomSplash {
 public:
  static constexpr int kFadeMs = 500;
  // From the screen fully shown: input is taken after this, and the screen ends after the other.
  static constexpr int kInputDelayMs = 1000;
  static constexpr int kAutoEndMs = 20000;
  static constexpr int ANIM_FRAME_TIME_MS = 250;
  // Consecutive "retry" states of the drive tolerated before an error is shown.
  static constexpr int kMaxRetries = 20;
  static constexpr int kIdleSleepMs = 10;
  // The remotes' answers (JoypadPollWiiRemotes).
  static constexpr int kHomePressed = 14;
  static constexpr int kButtonPressed = 1;

  CustomSplash();
  // Frees the image and ends the thread.
  ~CustomSplash();
  CustomSplash(const CustomSplash&) = delete;
  CustomSplash& operator=(const CustomSplash&) = delete;

  // The renderer brought up, the remotes and the power buttons, the disc-error pictures, the
  // HOME icon and the strap image.
  void Init();
  void SetMainThread(OSThreadId thread) { mMainThread = thread; }
  // Fades the screen in.
  void Show();
  // Waits for a button or the time limit, then fades out and lets the image go.
  void EndShow();
  // A thread that draws disc errors (and, with drawLoading, the loading animation meanwhile).
  void StartDiscErrorThread(bool drawLoading);
  // Asks the thread to stop and waits for it.
  void EndDiscErrorThread();

  // Host: with "host_headless" the end of the screen waits for nothing.
  void SetWaitForInput(bool wait) { mWaitForInput = wait; }
  // Host: where nobody watches, the screen shows and ends without its fades (a second of the
  // wall clock).
  void SetFades(bool fades) { mFades = fades; }
  bool EndedByPress() const { return mEndedByPress; }
  bool Showing() const { return mShowing; }
  bool ThreadRunning() const { return mThreadRunning; }
  bool DiscErrorImagesLoaded() const { return mDiscErrorImagesLoaded; }
  TPLPalette* Image() const { return mImage; }
  const char* Path() const { return mPath; }

  // The image files for a console language (1 English, 2 German, 3 French, 4 Spanish,
  // 5 Italian, 6 Dutch; others English), its screen and its video format.
  static const char* StrapUsagePath(int language, bool wide);
  static void DiscErrorPaths(int language, bool pal, const char*& insertDisc, const char*& retryError);

 private:
  void InitPAD();
  // The picture is decoded only where it can be seen.
  void InitSplasher(bool seen);
  void InitDiscError();
  // A whole disc file, read while keeping the console's rules on disc errors; null when it
  // cannot be opened. The buffer comes from the system allocator (WiiFree).
  void* LoadFile(const char* path, uint32_t& size);
  // The file read and bound as a palette, or null.
  TPLPalette* LoadPalette(const char* path);
  int PollWPAD();
  void PollUntilScreenCanEnd();
  void Draw(bool error, int state);
  void DrawLoading(bool error, int state);
  void DrawSplasher(uint8_t alpha);
  void DrawLoadingAnimation();
  bool Ntsc() const;
  static void* SplasherDiscErrorThread(void* arg);

  Timer mShownTimer;
  Timer mFadeTimer;
  float mLastFrameTime;
  int mFrame;
  TPLPalette* mImage;
  char mPath[64];
  bool mShowing;
  bool mInputEnabled;
  bool mEndedByPress;
  std::atomic<bool> mThreadRunning;
  bool mDrawLoading;
  bool mDiscErrorImagesLoaded;
  bool mWaitForInput;
  bool mFades = true;
  OSThread mThread;
  OSThreadId mMainThread;
};
