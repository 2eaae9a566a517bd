// UIManager: no screens until the UI framework is built; of its own messages only the
// low-frame-rate mode so far, every other message goes to its type definition.
#include "ui/UIManager.h"

#include "audio/BinkReader.h"
#include "script/Dir.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include "util/ServiceLog.h"

namespace {
UIManager gUIManager;
}

UIManager* TheUI = &gUIManager;

void UIManager::Init() {
  ServiceLog("UIManager::Init");
  SetName("ui", ObjectDir::sMainDir);
  REGISTER_OBJ_FACTORY(UIPanel);
  REGISTER_OBJ_FACTORY(PanelDir);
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

// "set_low_frame_rate" with no argument sets the mode; an argument of 0 clears it. The dialog that
// asked to switch a controller off goes once the overflow has ended; until the screens exist there
// is none to take down.
BEGIN_HANDLERS(UIManager)
  HANDLE_ACTION(set_low_frame_rate, SetLowFrameRate(_msg->Size() <= 2 || _msg->Int(2) != 0))
  HANDLE_ACTION(overflow_gone, )
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UIManager)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
