// Splash: the loading screen. While the main thread loads the game at start-up, a thread of its
// own shows a sequence of scenes (render directories, each with a camera "splash.cam") for "ui"
// "splash_time" seconds each, draws the disc-error message while the disc is out, tells the
// player that the HOME menu is not available, and ends when the main thread says loading is over
// (or, with "ui" "wait_for_splash", once the last scene has had its time).
//
// The two threads speak through a state under a lock and one event each:
//   0 constructed, 1 suspend requested, 2 suspended, 3 resume requested, 4 run requested,
//   5 running, 6 scenes finished, 7 end requested, 8 ended.
// States below 6 may be set by either thread while the state is below 6; states 6 to 8 only go
// up. The main thread suspends the thread (nestably) to draw a message of its own, and resumes it.
//
// Both threads draw through the renderer. The loading lock (LoadingLock) keeps them apart: the
// thread holds it for each frame, the main thread for each step of a loader, so scene objects are
// never made while the loading screen draws. The main thread lets go of it whenever it waits for
// the thread.
#pragma once

#include <atomic>
#include <list>
#include <thread>

#include "platform/CriticalSection.h"
#include "platform/SynchronizationEvent.h"
#include "platform/Timer.h"
#include "sdk/os/OSThread.h"

class RndCam;
class RndDir;

class Splash {
 public:
  enum SplashState {
    kConstructed = 0,
    kSuspendRequested = 1,
    kSuspended = 2,
    kResumeRequested = 3,
    kRunRequested = 4,
    kRunning = 5,
    kFinished = 6,
    kEndRequested = 7,
    kEnded = 8,
  };
  // Consecutive checks of a drive in its retry state that are not yet an error.
  static constexpr int kMaxDiscRetries = 20;
  // The remotes' answer for the HOME button.
  static constexpr int kHomeButton = 14;

  // Reads "ui" "splash_time" and "ui" "wait_for_splash" (each with a notice when missing).
  Splash();
  // Ends a thread still running (without waiting for its scenes) and deletes the scenes left. A
  // class that draws differently ends the splasher in its own destructor: the thread calls Draw.
  virtual ~Splash();
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  // Draws the current scene twice (both frame buffers) while its time runs; afterwards nothing,
  // so its last picture stays on screen.
  virtual void Draw();

  void SetWaitForSplash(bool wait);
  // A scene file to show, before BeginSplasher; the text is kept, not copied.
  void AddScreen(const char* path);
  // Loads the next listed scene; false when none is left. A file that does not load as a render
  // directory is left out with a notice.
  bool PrepareNext();
  void PrepareRemaining();
  // Starts the thread on the scenes prepared so far; returns once it runs.
  void BeginSplasher();
  // One step of the loading screen on the main thread while the thread is suspended.
  void Poll();
  // Pause and continue the thread, nestable: only the first suspends, only the last resumes.
  void Suspend();
  void Resume();
  // Ends the thread (after every scene's time with wait-for-splash) and deletes the shown scenes.
  void EndSplasher();

  SplashState State() const { return SplashState(mState.load()); }
  bool WaitForSplash() const { return mWaitForSplash; }
  int SplashTimeMs() const { return mSplashTime; }
  int SuspendCount() const { return mSuspendCount; }
  int NumScreens() const { return mNumScreens; }
  RndDir* CurrentScene() const { return mCurrentScene; }
  RndCam* CurrentCam() const { return mCurrentCam; }
  int DiscRetries() const { return mDiscRetries; }
  bool DiscError() const { return mDiscError; }

 protected:
  // The steps of the thread's loop, each as the thread runs it.
  // False when the loop ends: the scenes ran out, or the end was asked for without waiting.
  bool UpdateThreadLoop();
  // The next ready scene shown; with no other ready scene, whether one is still to load.
  bool ShowNext();
  void Show();
  // The drive's status: a few retry states pass, any other trouble shows the error.
  void CheckDiscError();
  void CheckHomeMenuButton();
  // Parks the thread while a suspend is asked for; redraws after when asked.
  void CheckWorkerSuspend(bool redraw);
  bool SetMutableState(SplashState s);
  bool SetImmutableState(SplashState s);
  // Until the state is s, waiting on the event of the calling thread.
  void WaitForState(SplashState s);
  // Two frames with nothing in them.
  void DrawEmptyFrames();
  bool OnMainThread() const;

 private:
  struct Scene {
    RndDir* dir;
    RndCam* cam;
  };
  static void* ThreadEntry(void* arg);
  void ThreadBody();
  // The rest of a frame's time, or until the main thread says something.
  void Pace();
  void CheckShutdown();
  static void ExitCallback();

  int mSplashTime;  // ms
  std::atomic<bool> mWaitForSplash;
  std::list<const char*> mPaths;
  // Scenes taken from the paths and still loading.
  int mLoading;
  int mNumScreens;
  Timer mSceneTimer;
  RndDir* mCurrentScene;
  RndCam* mCurrentCam;
  int mSuspendCount;
  CriticalSection mStateLock;
  SynchronizationEvent mMainEvent;
  SynchronizationEvent mSplashEvent;
  std::atomic<int> mState;
  CriticalSection mListLock;
  // The front is the current scene.
  std::list<Scene> mReady;
  std::list<RndDir*> mShown;
  std::atomic<int> mDiscRetries;
  std::atomic<bool> mDiscError;
  bool mTimerPaused;
  OSThread mThread;
  std::atomic<bool> mThreadStarted;
  std::thread::id mMainThread;
  bool mMainThreadSet;
  bool mPollFinished;
  int64_t mLastPaceUs;
};

// The running splasher, set between BeginSplasher and EndSplasher; the modal path finds it here.
extern Splash* TheSplasher;
