// Splash: keeps the list of logo screens; the screens are drawn once the renderer is built.
#include "render/Splash.h"

#include "util/ServiceLog.h"

Splash* TheSplasher = nullptr;

Splash::Splash() : mNextScreen(0), mWaitForSplash(true) { ServiceLog("Splash::Splash"); }

Splash::~Splash() {
  ServiceLog("Splash::~Splash");
  if (TheSplasher == this) TheSplasher = nullptr;
}

void Splash::AddScreen(const char* path) {
  ServiceLog("Splash::AddScreen", path);
  mScreens.push_back(path);
}

bool Splash::PrepareNext() {
  ServiceLog("Splash::PrepareNext");
  if (mNextScreen >= int(mScreens.size())) return false;
  mNextScreen++;
  return true;
}

void Splash::PrepareRemaining() {
  while (PrepareNext()) {
  }
}

void Splash::BeginSplasher() {
  ServiceLog("Splash::BeginSplasher");
  TheSplasher = this;
}

void Splash::EndSplasher() {
  ServiceLog("Splash::EndSplasher");
  TheSplasher = nullptr;
}

void Splash::SetWaitForSplash(bool wait) {
  ServiceLog(wait ? "Splash::SetWaitForSplash(true)" : "Splash::SetWaitForSplash(false)");
  mWaitForSplash = wait;
}

void Splash::Poll() { ServiceLog("Splash::Poll"); }
