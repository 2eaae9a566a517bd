// UIManager: no screens until the UI framework is built.
#include "ui/UIManager.h"

#include "audio/BinkReader.h"
#include "util/ServiceLog.h"

namespace {
UIManager gUIManager;
}

UIManager* TheUI = &gUIManager;

void UIManager::Init() { ServiceLog("UIManager::Init"); }

void UIManager::Poll() { ServiceLog("UIManager::Poll"); }

void UIManager::Draw() { ServiceLog("UIManager::Draw"); }

bool UIManager::GetHomeMenuAllowed() const { return false; }

void UIManager::PushScreen(UIScreen* screen) {}

void UIManager::UseJoypad(bool use, bool repeat) {}

void UIManager::SetLowFrameRate(bool on) {
  mLowFrameRate = on;
  BinkReader::SetLowFrameRate(on);
}
