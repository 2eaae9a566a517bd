// Splash: the loading screen's scenes, its thread and the states the two threads share.
#include "render/Splash.h"

#include <chrono>

#include "platform/Debug.h"
#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "sdk/vi/VI.h"
#include "util/FilePath.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

// Runs a loading screen on a second thread while the main thread loads. The main thread loads
// scene files into mReady; the thread shows the front scene until its time is up, moves it to
// mShown and goes on to the next. Requests and answers pass through mState, each side waking the
// other's event. mListLock covers the scene lists, and the loading lock covers drawing and
// deleting scenes. AddScreen comes first, then BeginSplasher and at last EndSplasher; PrepareNext
// may run before the thread starts or beside it.
Splash* TheSplasher = nullptr;

namespace {
// How long one pass of the loop takes at least, so the thread draws no faster than the TV shows.
constexpr int kFrameMs = 16;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The scene goes under the loading lock: its objects touch what drawing reads.
void DeleteScene(RndDir* dir) {
  if (!dir) return;
  LoadingLock().Enter();
  delete dir;
  LoadingLock().Exit();
}
}  // namespace

Splash::Splash()
    : mSplashTime(0),
      mWaitForSplash(false),
      mLoading(0),
      mNumScreens(0),
      mCurrentScene(nullptr),
      mCurrentCam(nullptr),
      mSuspendCount(0),
      mState(kConstructed),
      mDiscRetries(0),
      mDiscError(false),
      mTimerPaused(false),
      mThreadStarted(false),
      mMainThreadSet(false),
      mPollFinished(false),
      mLastPaceUs(0) {
  ServiceLog("Splash::Splash");
  DataArray* ui = SystemConfig("ui");
  float seconds = 0;
  if (!ui || !ui->FindData("splash_time", seconds, false)) {
    TheDebug.Notify(kNoticeRnd, "the configuration has no ui splash_time; each loading scene shows for no time");
  }
  // The configuration holds seconds: 2.5 becomes 2500 ms.
  mSplashTime = int(seconds * 1000.0f);
  int wait = 0;
  if (!ui || !ui->FindData("wait_for_splash", wait, false)) {
    TheDebug.Notify(kNoticeRnd, "the configuration has no ui wait_for_splash; loading does not wait for the scenes");
  }
  mWaitForSplash = wait != 0;
}

Splash::~Splash() {
  ServiceLog("Splash::~Splash");
  if (mThreadStarted) {
    // Turned off first, or EndSplasher would sit through the time of the remaining scenes.
    mWaitForSplash = false;
    EndSplasher();
  }
  // EndSplasher deletes only the shown scenes; those still in mReady, the current one among them,
  // are deleted here.
  for (const Scene& s : mReady) DeleteScene(s.dir);
  for (RndDir* d : mShown) DeleteScene(d);
  mReady.clear();
  mShown.clear();
  if (TheSplasher == this) TheSplasher = nullptr;
}

// ---- The main thread's side -----------------------------------------------------------------------

void Splash::SetWaitForSplash(bool wait) {
  ServiceLog(wait ? "Splash::SetWaitForSplash(true)" : "Splash::SetWaitForSplash(false)");
  mWaitForSplash = wait;
}

void Splash::AddScreen(const char* path) {
  ServiceLog("Splash::AddScreen", path);
  CritSecTracker lock(&mListLock);
  mPaths.push_back(path);
  mNumScreens++;
}

// The path leaves the list only once its scene is ready (or failed): the thread must not take
// the last scene still loading for the end of the list.
bool Splash::PrepareNext() {
  ServiceLog("Splash::PrepareNext");
  const char* path;
  {
    CritSecTracker lock(&mListLock);
    if (mPaths.empty()) return false;
    path = mPaths.front();
    mPaths.pop_front();
    // Counted under the same lock that takes the path off the list, so ShowNext sees the scene as
    // listed, loading or ready, with no gap in which it could end the show early.
    mLoading++;
  }
  FilePath file(path);
  ObjectDir* loaded;
  {
    // The list lock is not held during the load, so the thread can go on changing scenes.
    MemDoTempAllocations temp;
    loaded = DirLoader::LoadObjects(file, nullptr, nullptr);
  }
  RndDir* dir = dynamic_cast<RndDir*>(loaded);
  RndCam* cam = nullptr;
  if (!dir) {
    TheDebug.Notify(kNoticeRnd, "loading screen %s: %s; it is left out", path,
                    loaded ? "not a render directory" : "the scene does not load");
    if (loaded) {
      LoadingLock().Enter();
      delete loaded;
      LoadingLock().Exit();
    }
  } else {
    // Found here: directories are the main thread's.
    cam = dir->Find<RndCam>("splash.cam", false);
    if (!cam) TheDebug.Notify(kNoticeRnd, "loading screen %s has no camera splash.cam; it draws through the current one", path);
  }
  CritSecTracker lock(&mListLock);
  if (dir) mReady.push_back({dir, cam});
  mLoading--;
  // True for a failed scene too, so that PrepareRemaining goes on to the next path.
  return true;
}

void Splash::PrepareRemaining() {
  while (PrepareNext()) {
  }
}

void Splash::BeginSplasher() {
  ServiceLog("Splash::BeginSplasher");
  if (mThreadStarted) return;
  TheSplasher = this;
  SetMutableState(kRunRequested);
  mMainThread = std::this_thread::get_id();
  // Set before the thread exists: OnMainThread answers true for any caller until then, and the new
  // thread would signal and wait on the wrong event.
  mMainThreadSet = true;
  // Removing before adding keeps the callback registered once when a splasher is started again.
  TheDebug.RemoveExitCallback(ExitCallback);
  TheDebug.AddExitCallback(ExitCallback);
  OSCreateThread(&mThread, ThreadEntry, this, 4096, 15, false);
  mThreadStarted = true;
  OSResumeThread(&mThread);
  WaitForState(kRunning);
}

void Splash::Suspend() {
  if (++mSuspendCount != 1) return;
  // Refused once the scenes have finished. Nothing is parked then, but the count still rises,
  // which lets Poll run.
  if (SetMutableState(kSuspendRequested)) {
    WaitForState(kSuspended);
    Draw();
  }
}

// A Resume without its Suspend changes nothing: the thread is not parked, and waiting for it to
// say it runs again would never end.
void Splash::Resume() {
  if (mSuspendCount <= 0) {
    mSuspendCount = 0;
    return;
  }
  if (--mSuspendCount != 0) return;
  if (SetMutableState(kResumeRequested)) {
    // The parked thread waits for kRunRequested, so kResumeRequested alone would not wake it.
    SetMutableState(kRunRequested);
    WaitForState(kRunning);
  }
}

void Splash::EndSplasher() {
  ServiceLog("Splash::EndSplasher");
  if (TheSplasher != this || !mThreadStarted) return;
  while (mSuspendCount > 0) Resume();
  // The suspends are undone first because a parked thread waits only for kRunRequested, and
  // SetImmutableState refuses any state below kRunning.
  SetImmutableState(kEndRequested);
  WaitForState(kEnded);
  OSJoinThread(&mThread);
  mThreadStarted = false;
  TheSplasher = nullptr;
  TheDebug.RemoveExitCallback(ExitCallback);
  std::list<RndDir*> shown;
  {
    CritSecTracker lock(&mListLock);
    shown.swap(mShown);
  }
  for (RndDir* d : shown) DeleteScene(d);
}

void Splash::Poll() {
  ServiceLog("Splash::Poll");
  // Poll uses the thread's own scene and timer fields, so it steps only while a suspend is held.
  // Once the scenes have run out it does nothing more.
  if (mSuspendCount == 0 || mPollFinished) return;
  if (!UpdateThreadLoop()) {
    mPollFinished = true;
    DrawEmptyFrames();
  }
}

// The program leaving during start-up ends the thread first.
void Splash::ExitCallback() {
  // Only the main thread may end the splasher here: the thread itself would wait for a kEnded that
  // it alone can set.
  if (TheSplasher && TheSplasher->OnMainThread()) {
    TheSplasher->mWaitForSplash = false;
    TheSplasher->EndSplasher();
  }
}

// ---- States -----------------------------------------------------------------------------------------

bool Splash::OnMainThread() const { return !mMainThreadSet || std::this_thread::get_id() == mMainThread; }

// Sets a state below kFinished and wakes the other thread, as each sleeps on its own event. False
// means that the scenes have finished and no answer will come.
bool Splash::SetMutableState(SplashState s) {
  {
    CritSecTracker lock(&mStateLock);
    if (mState >= kFinished) return false;
    mState = s;
  }
  (OnMainThread() ? mSplashEvent : mMainEvent).Set();
  return true;
}

bool Splash::SetImmutableState(SplashState s) {
  {
    CritSecTracker lock(&mStateLock);
    // An end request that came first already covers finishing, so the state is not lowered from 7
    // to 6.
    if (s == kFinished && mState == kEndRequested) return true;
    // Refused while a suspend or resume is under way; the thread answers that first and then tries
    // again.
    if (mState < kRunning || mState >= s) return false;
    mState = s;
  }
  (OnMainThread() ? mSplashEvent : mMainEvent).Set();
  return true;
}

// The main thread lets go of the loading lock while it waits: the thread may need it to get on.
void Splash::WaitForState(SplashState s) {
  const bool main = OnMainThread();
  const int levels = main ? LoadingLock().ExitAll() : 0;
  // The state decides when the wait is over. An event set for some other change only causes
  // another look.
  SynchronizationEvent& event = main ? mMainEvent : mSplashEvent;
  while (mState != s) event.Wait(-1);
  // Takes back as many levels of the lock as were given up, so the caller's nested holds still
  // match; on the thread that is zero.
  LoadingLock().EnterLevels(levels);
}

// ---- The thread -------------------------------------------------------------------------------------

void* Splash::ThreadEntry(void* arg) {
  static_cast<Splash*>(arg)->ThreadBody();
  return nullptr;
}

void Splash::ThreadBody() {
  {
    CritSecTracker lock(&mStateLock);
    mState = kRunning;
  }
  mMainEvent.Set();
  Show();
  for (;;) {
    CheckShutdown();
    CheckDiscError();
    CheckHomeMenuButton();
    if (!UpdateThreadLoop()) break;
    CheckWorkerSuspend(true);
    Pace();
  }
  DrawEmptyFrames();
  while (!SetImmutableState(kFinished)) CheckWorkerSuspend(false);
  // The scenes are done, but the thread stays until the main thread asks for the end. If that
  // request is already in, this returns at once.
  WaitForState(kEndRequested);
  SetImmutableState(kEnded);
}

// The program ends from this thread on a power or reset request. Under the loading lock the main
// thread is held where nothing of its own is half done, as the console would suspend it.
void Splash::CheckShutdown() {
  if (!ThePlatformMgr.IsShuttingDown()) return;
  LoadingLock().Enter();
  ThePlatformMgr.SystemCheckShutdown(mMainThread);
  LoadingLock().Exit();
}

void Splash::Pace() {
  const int64_t now = NowUs();
  const int64_t left = mLastPaceUs + kFrameMs * 1000 - now;
  // The first pass has no earlier time and does not wait. If the last pass was at 100000 us and it
  // is now 106000, 10000 us are left and the wait is 11 ms; the extra one makes up for the
  // division rounding down.
  if (mLastPaceUs != 0 && left > 0) mSplashEvent.Wait(int(left / 1000) + 1);
  mLastPaceUs = NowUs();
}

bool Splash::UpdateThreadLoop() {
  // The error message takes the scene's place, and returning true keeps the loop checking the
  // drive.
  if (mDiscError) {
    LoadingLock().Enter();
    TheDiscErrorMgr.DrawDiscErrorMsg();
    LoadingLock().Exit();
    return true;
  }
  if (mSceneTimer.SplitMs() > float(mSplashTime) && !ShowNext()) return false;
  Draw();
  // With wait-for-splash on, an end request does not stop the loop; it ends when ShowNext finds
  // nothing more.
  return !(mState == kEndRequested && !mWaitForSplash);
}

bool Splash::ShowNext() {
  {
    CritSecTracker lock(&mListLock);
    // With no current scene and one ready, the front has not been shown yet, so it stays and Show
    // picks it up.
    if (mCurrentScene || mReady.empty()) {
      // One ready scene is the current one. It stays while another is listed or loading; otherwise
      // false ends the loop.
      if (mReady.size() <= 1) return !mPaths.empty() || mLoading > 0;
      // With A and B ready and A showing, A moves to mShown and B becomes the front. A is kept,
      // not deleted, so deletion stays with the main thread.
      mShown.push_back(mReady.front().dir);
      mReady.pop_front();
    }
  }
  Show();
  return true;
}

void Splash::Show() {
  {
    CritSecTracker lock(&mListLock);
    mCurrentScene = mReady.empty() ? nullptr : mReady.front().dir;
    mCurrentCam = mReady.empty() ? nullptr : mReady.front().cam;
  }
  mSceneTimer.Restart();
}

void Splash::CheckWorkerSuspend(bool redraw) {
  // A loop, because another suspend may be asked for as soon as the thread runs again.
  while (mState == kSuspendRequested) {
    {
      CritSecTracker lock(&mStateLock);
      mState = kSuspended;
    }
    mMainEvent.Set();
    WaitForState(kRunRequested);
    {
      CritSecTracker lock(&mStateLock);
      mState = kRunning;
    }
    mMainEvent.Set();
    if (redraw) Draw();
  }
}

void Splash::CheckDiscError() {
  const int status = DVDGetDriveStatus();
  if (status == DVD_STATE_END || status == DVD_STATE_BUSY || status == DVD_STATE_WAITING) {
    // After an error, a good drive status is not enough: the message stays until the disc has been
    // identified.
    if (mDiscError && !DVDIsDiskIdentified()) return;
    if (mTimerPaused) {
      mSceneTimer.Start();
      mTimerPaused = false;
    }
    mDiscRetries = 0;
    mDiscError = false;
  } else if (status == DVD_STATE_RETRY && mDiscRetries < kMaxDiscRetries) {
    // Twenty retry checks in a row pass; the 21st falls through to the error.
    mDiscRetries++;
    mDiscError = false;
  } else {
    if (!mTimerPaused) {
      // The scene's time stands still during an error, so the message does not use it up.
      mSceneTimer.Stop();
      mTimerPaused = true;
    }
    // Other trouble clears the count, so a later run of retries gets its full allowance.
    if (status != DVD_STATE_RETRY) mDiscRetries = 0;
    mDiscError = true;
  }
}

void Splash::CheckHomeMenuButton() {
  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  // The icon is started only when it is not already showing.
  if (PlatformJoypad().mPollRemotes() == kHomeButton && !home->BanIconActive()) home->ActivateBanIcon(true);
}

// ---- Drawing ------------------------------------------------------------------------------------------

void Splash::Draw() {
  // UpdateThreadLoop also calls this when the time is up and the next scene is still loading;
  // nothing is drawn then.
  if (mSceneTimer.SplitMs() > float(mSplashTime) || !TheRnd) return;
  LoadingLock().Enter();
  VISetBlack(false);
  // VISetBlack takes effect only after a VIFlush.
  VIFlush();
  for (int i = 0; i < 2; i++) {
    TheRnd->BeginDrawing();
    if (mCurrentCam) mCurrentCam->Select();
    if (mCurrentScene) mCurrentScene->DrawShowing();
    ThePlatformMgr.GetHomeMenu()->ShowBannedIcon();
    TheRnd->EndDrawing();
  }
  LoadingLock().Exit();
}

void Splash::DrawEmptyFrames() {
  if (!TheRnd) return;
  LoadingLock().Enter();
  for (int i = 0; i < 2; i++) {
    TheRnd->BeginDrawing();
    TheRnd->EndDrawing();
  }
  LoadingLock().Exit();
}
