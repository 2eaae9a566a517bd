// UIManager: no screens until the UI framework is built.
#include "ui/UIManager.h"

#include "audio/BinkReader.h"
#include "ui/UIPanel.h"
#include "util/ServiceLog.h"

namespace {
UIManager gUIManager;
}

UIManager* TheUI = &gUIManager;

void UIManager::Init() {
  ServiceLog("UIManager::Init");
  REGISTER_OBJ_FACTORY(UIPanel);
  SetPlatformUI(this);
}

void UIManager::Poll() { ServiceLog("UIManager::Poll"); }

void UIManager::Draw() { ServiceLog("UIManager::Draw"); }

bool UIManager::GetHomeMenuAllowed() const { return false; }

void UIManager::PushScreen(UIScreen* screen) {}

void UIManager::UseJoypad(bool use, bool repeat) {}

void UIManager::SetLowFrameRate(bool on) {
  mLowFrameRate = on;
  BinkReader::SetLowFrameRate(on);
}

// The dialog that asked to switch a controller off goes once the overflow has ended; until the
// screens exist there is none to take down.
BEGIN_HANDLERS(UIManager)
  HANDLE_ACTION(overflow_gone, )
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UIManager)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
