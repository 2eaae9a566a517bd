// CustomSplash: the strap screen's timings and fades on the timers' clock, the localised image
// files, disc reads that keep the console's rules, and the disc-error thread.
#include "platform/CustomSplash.h"

#include <cstdio>

#include "platform/Debug.h"
#include "platform/HomeMenu.h"
#include "platform/HostWatch.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformMgr.h"
#include "platform/PlatformRnd.h"
#include "sdk/dvd/DVD.h"
#include "sdk/hostinput/HostPress.h"
#include "sdk/sc/SC.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

TPLPalette* gEjectErrorImg = nullptr;
TPLPalette* gRetryErrorImg = nullptr;

namespace {
// The loading animation is drawn at this part of its size, narrower still on a wide screen.
constexpr float kLoadingScale = 0.75f;
constexpr float kWideLoadingWidth = 0.73f;

// Frames begin and end only when there is a renderer to draw them.
void BeginFrame() {
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->BeginDrawing(false);
}
void EndFrame() {
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->EndDrawing();
}
}  // namespace

CustomSplash::CustomSplash()
    : mLastFrameTime(-250),
      mFrame(0),
      mImage(nullptr),
      mPath{},
      mShowing(true),
      mInputEnabled(false),
      mEndedByPress(false),
      mThreadRunning(false),
      mDrawLoading(false),
      mDiscErrorImagesLoaded(false),
      mWaitForInput(true) {}

CustomSplash::~CustomSplash() {
  ServiceLog("CustomSplash::~CustomSplash");
  if (mImage) {
    if (PlatformRnd* rnd = ThePlatformRnd()) rnd->DrawDone();
  }
  TPLRelease(mImage);
  mImage = nullptr;
  EndDiscErrorThread();
}

// ---- Files ---------------------------------------------------------------------------------

const char* CustomSplash::StrapUsagePath(int language, bool wide) {
  static const char* const kCodes[] = {"eng", "eng", "deu", "fre", "esl", "ita", "nld"};
  static char sPath[64];
  const char* code = language >= 1 && language <= 6 ? kCodes[language] : "eng";
  std::snprintf(sPath, sizeof(sPath), "StrapUsage/StrapUsage_%s_%s.tpl", code, wide ? "16_9" : "4_3");
  return sPath;
}

void CustomSplash::DiscErrorPaths(int language, bool pal, const char*& insertDisc, const char*& retryError) {
  // Per language: the NTSC-type pair, then the PAL-type pair.
  struct Pair {
    const char* ntsc;
    const char* pal;
  };
  static const Pair kPairs[] = {
      {"eng", "eng"}, {"eng", "eng"}, {"eng", "deu"}, {"fre", "fre"}, {"nsp", "esl"}, {"eng", "ita"}, {"eng", "nld"},
  };
  static char sInsert[48], sRetry[48];
  const Pair& p = kPairs[language >= 1 && language <= 6 ? language : 0];
  const char* code = pal ? p.pal : p.ntsc;
  std::snprintf(sInsert, sizeof(sInsert), "DiscError/InsertDisc_%s.tpl", code);
  std::snprintf(sRetry, sizeof(sRetry), "DiscError/RetryError_%s.tpl", code);
  insertDisc = sInsert;
  retryError = sRetry;
}

bool CustomSplash::Ntsc() const {
  unsigned f = VIGetTvFormat();
  return !(f == VI_PAL || f == VI_MPAL || f == VI_EURGB60);
}

void* CustomSplash::LoadFile(const char* path, uint32_t& size) {
  DVDFileInfo file;
  if (!DVDOpen(path, &file)) return nullptr;
  size = DVDGetLength(&file);
  int rounded = int((size + 31) & ~31u);
  // The system's allocator: the arenas are sized from the configuration, read only later.
  void* buffer = WiiMalloc(rounded > 0 ? rounded : 32);
  if (rounded == 0 || !DVDReadAsyncPrio(&file, buffer, rounded, 0, nullptr, 2)) {
    DVDClose(&file);
    if (rounded == 0) return buffer;
    WiiFree(buffer);
    return nullptr;
  }
  int retries = 0;
  for (;;) {
    int state = DVDGetCommandBlockStatus(&file.mCB);
    if (state == DVD_STATE_END) break;
    if (state == DVD_STATE_BUSY || state == DVD_STATE_WAITING) {
      retries = 0;
      OSYieldThread();
      continue;
    }
    if (state == DVD_STATE_RETRY && ++retries <= kMaxRetries) continue;
    if (state != DVD_STATE_RETRY) retries = 0;
    // Without its pictures the error screen is black, and still waits for the disc.
    HomeMenu* home = ThePlatformMgr.GetHomeMenu();
    if (PollWPAD() == kHomePressed && !home->IsActive() && !home->BanIconActive()) home->ActivateBanIcon(true);
    Draw(true, state);
  }
  DVDClose(&file);
  return buffer;
}

TPLPalette* CustomSplash::LoadPalette(const char* path) {
  uint32_t size = 0;
  void* data = LoadFile(path, size);
  TPLPalette* palette = data ? TPLBind(data, size) : nullptr;
  if (data && !palette) TheDebug.Notify(kNoticePlatform, "%s: the picture is damaged; it is not shown", path);
  WiiFree(data);
  return palette;
}

// ---- Start-up ------------------------------------------------------------------------------

void CustomSplash::Init() {
  ServiceLog("CustomSplash::Init");
  Timer::Init();
  PlatformRnd* rnd = ThePlatformRnd();
  if (rnd) rnd->PreInit();
  InitPAD();
  if (rnd) rnd->SetFullScrProj();
  // Where no frame is ever seen, the pictures only a watcher would see are not decoded; their
  // screens still run, black.
  const bool seen = !SystemHostUnseen();
  if (seen) InitDiscError();
  ThePlatformMgr.GetDiscErrorMgr()->Init();
  if (TPLPalette* icon = LoadPalette("HomeMenu/homeBtnIcon.tpl")) ThePlatformMgr.GetHomeMenu()->PreInit(icon);
  InitSplasher(seen);
}

void CustomSplash::InitPAD() {
  PlatformJoypad().mInitRemotes(false);
  ThePlatformMgr.SystemInitPowerCallbacks();
}

void CustomSplash::InitDiscError() {
  const char *insert, *retry;
  DiscErrorPaths(SCGetLanguage(), !Ntsc(), insert, retry);
  // Pictures of an earlier splash give way; the manager takes the new ones over right after.
  if (TPLPalette* p = LoadPalette(insert)) {
    TPLRelease(gEjectErrorImg);
    gEjectErrorImg = p;
    mDiscErrorImagesLoaded = true;
  }
  if (TPLPalette* p = LoadPalette(retry)) {
    TPLRelease(gRetryErrorImg);
    gRetryErrorImg = p;
  }
}

void CustomSplash::InitSplasher(bool seen) {
  std::snprintf(mPath, sizeof(mPath), "%s", StrapUsagePath(SCGetLanguage(), SCGetAspectRatio() == SC_ASPECT_RATIO_16x9));
  if (seen) mImage = LoadPalette(mPath);
}

// ---- The screen ----------------------------------------------------------------------------

int CustomSplash::PollWPAD() {
  ThePlatformMgr.WiiPoll();
  if (!mInputEnabled) {
    if (mShownTimer.SplitMs() >= kInputDelayMs) mInputEnabled = true;
    // What was pressed before input counts is let go.
    HostAnyButtonPressed();
    return 0;
  }
  int answer = PlatformJoypad().mPollRemotes();
  // The host's keys and controllers answer too: the game's own are not set up yet.
  if (answer == 0 && HostAnyButtonPressed()) answer = kButtonPressed;
  return answer;
}

void CustomSplash::Show() {
  ServiceLog("CustomSplash::Show");
  mFadeTimer.Restart();
  for (float t; mFades && (t = mFadeTimer.SplitMs()) <= kFadeMs;) {
    BeginFrame();
    DrawSplasher(uint8_t(int(t) * 255 / kFadeMs));
    EndFrame();
    ThePlatformMgr.WiiPoll();
  }
  Draw(false, 0);
  mShownTimer.Restart();
  Draw(false, 0);
}

void CustomSplash::PollUntilScreenCanEnd() {
  if (!mWaitForInput) return;
  HostPressOpen();
  for (float t; (t = mShownTimer.SplitMs()) < kAutoEndMs;) {
    if (t > kInputDelayMs && PollWPAD() == kButtonPressed) {
      mEndedByPress = true;
      break;
    }
    // The last frame stays on the screen; the remotes are read once a retrace.
    VIWaitForRetrace();
  }
  HostPressClose();
}

void CustomSplash::EndShow() {
  ServiceLog("CustomSplash::EndShow");
  PollUntilScreenCanEnd();
  mFadeTimer.Restart();
  for (float t; mFades && (t = mFadeTimer.SplitMs()) <= kFadeMs;) {
    BeginFrame();
    DrawSplasher(uint8_t((kFadeMs - int(t)) * 255 / kFadeMs));
    EndFrame();
    ThePlatformMgr.WiiPoll();
  }
  BeginFrame();
  DrawSplasher(0);
  EndFrame();
  mShowing = false;
  // The graphics processor reads the picture when it draws the frames.
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->DrawDone();
  TPLRelease(mImage);
  mImage = nullptr;
}

void CustomSplash::DrawSplasher(uint8_t alpha) {
  PlatformRnd* rnd = ThePlatformRnd();
  if (!rnd) return;
  rnd->DrawBlackBackground();
  if (const TPLTexture* tex = TPLGet(mImage, 0)) {
    rnd->DrawTexture(*tex, 0, 0, float(rnd->FrameWidth()), float(rnd->FrameHeight()), alpha);
  }
}

void CustomSplash::DrawLoadingAnimation() {
  PlatformRnd* rnd = ThePlatformRnd();
  if (!rnd) return;
  rnd->DrawBlackBackground();
  int count = TPLGetNumTextures(mImage);
  if (!count) return;
  float now = mFadeTimer.SplitMs();
  if (now - mLastFrameTime >= ANIM_FRAME_TIME_MS) {
    mFrame = (mFrame + 1) % count;
    mLastFrameTime = now;
  }
  const TPLTexture* tex = TPLGet(mImage, mFrame % count);
  float wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? kWideLoadingWidth : 1.0f;
  float w = tex->width * kLoadingScale * wide, h = tex->height * kLoadingScale;
  rnd->DrawTexture(*tex, (rnd->FrameWidth() - w) / 2, (rnd->FrameHeight() - h) / 2, w, h, 255);
}

void CustomSplash::Draw(bool error, int state) {
  if (error) {
    DiscErrorMgrWii* mgr = ThePlatformMgr.GetDiscErrorMgr();
    mgr->SetRetryPicture(state == DVD_STATE_RETRY);
    mgr->DrawDiscErrorMsg();
    return;
  }
  BeginFrame();
  DrawSplasher(255);
  EndFrame();
}

void CustomSplash::DrawLoading(bool error, int state) {
  if (error) {
    Draw(true, state);
    return;
  }
  BeginFrame();
  DrawLoadingAnimation();
  ThePlatformMgr.GetHomeMenu()->ShowBannedIcon();
  EndFrame();
}

// ---- The disc-error thread -----------------------------------------------------------------

void CustomSplash::StartDiscErrorThread(bool drawLoading) {
  ServiceLog("CustomSplash::StartDiscErrorThread");
  if (mThreadRunning) return;
  OSCreateThread(&mThread, SplasherDiscErrorThread, this, 4096, 15, false);
  mThreadRunning = true;
  mDrawLoading = drawLoading;
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->SetOtherThreadDraws(true);
  OSResumeThread(&mThread);
}

void CustomSplash::EndDiscErrorThread() {
  if (!mThreadRunning) return;
  ServiceLog("CustomSplash::EndDiscErrorThread");
  mThreadRunning = false;
  OSRequestStop(&mThread);
  OSJoinThread(&mThread);
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->SetOtherThreadDraws(false);
}

void* CustomSplash::SplasherDiscErrorThread(void* arg) {
  CustomSplash* splash = static_cast<CustomSplash*>(arg);
  ThePlatformMgr.InitGQR();
  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  int retries = 0;
  while (!OSThreadStopRequested(&splash->mThread)) {
    int state = DVDGetDriveStatus();
    bool error;
    if (state < DVD_STATE_COVER_CLOSED) {
      retries = 0;
      error = false;
    } else if (state == DVD_STATE_RETRY) {
      error = ++retries >= kMaxRetries;
    } else {
      retries = 0;
      error = true;
    }
    ThePlatformMgr.SystemCheckShutdown(splash->mMainThread);
    if (!home->IsActive() && !home->BanIconActive() && PlatformJoypad().mPollRemotes() == kHomePressed) {
      home->ActivateBanIcon(true);
    }
    if (error) {
      splash->DrawLoading(true, state);
    } else if (splash->mDrawLoading) {
      splash->DrawLoading(false, 0);
    } else {
      // Asked to stop, it ends at once: the boot waits for it.
      OSThreadWaitForStop(&splash->mThread, kIdleSleepMs);
    }
  }
  return nullptr;
}
