// CustomSplash: the start-up order's first screen; its images and disc-error thread come later.
#include "platform/CustomSplash.h"

#include "util/ServiceLog.h"

CustomSplash::CustomSplash() : mThreadRunning(false) {}

CustomSplash::~CustomSplash() { ServiceLog("CustomSplash::~CustomSplash"); }

void CustomSplash::Init() { ServiceLog("CustomSplash::Init"); }

void CustomSplash::Show() { ServiceLog("CustomSplash::Show"); }

void CustomSplash::EndShow() { ServiceLog("CustomSplash::EndShow"); }

void CustomSplash::StartDiscErrorThread(bool drawLoading) {
  ServiceLog("CustomSplash::StartDiscErrorThread");
  mThreadRunning = true;
}

void CustomSplash::EndDiscErrorThread() {
  ServiceLog("CustomSplash::EndDiscErrorThread");
  mThreadRunning = false;
}
