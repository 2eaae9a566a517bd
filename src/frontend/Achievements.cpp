// Achievements: this console has no achievement service.
#include "frontend/Achievements.h"

#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "util/ServiceLog.h"

namespace {
// Keeps the one static instance that TheAchievements points to, together with its counted
// reference to the configuration array. Init takes that reference and the destructor gives it
// back.
Achievements gAchievements;
}

Achievements* TheAchievements = &gAchievements;

Achievements::~Achievements() {
  if (mConfig) mConfig->Release();
}

void Achievements::Init() {
  if (ObjectDir::sMainDir) gAchievements.SetName("achievements", ObjectDir::sMainDir);
  // Init may run again: the array held from an earlier run is released before the pointer is
  // overwritten, or its count would never fall.
  if (gAchievements.mConfig) gAchievements.mConfig->Release();
  gAchievements.mConfig = SystemConfig("achievements");
  if (gAchievements.mConfig) gAchievements.mConfig->AddRef();
  TheAchievements = &gAchievements;
}

void Achievements::Poll() { ServiceLog("Achievements::Poll"); }

// submit passes no user and reads the achievement from slot 3; a shorter message gives an empty
// symbol.
BEGIN_HANDLERS(Achievements)
  HANDLE_ACTION(submit, Submit(nullptr, _msg->Size() > 3 ? _msg->ForceSym(3) : Symbol()))
  HANDLE_ACTION(test_submit_all, TestSubmitAll())
  HANDLE_ACTION(send_remote_coattails, SendRemoteCoattails())
  HANDLE_ACTION(set_allow_achievements, SetAllowAchievements(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Achievements)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
