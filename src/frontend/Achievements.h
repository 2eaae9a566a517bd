// Achievements: the hook for the console platform's own achievement service, the object
// "achievements". This console has no such service, so submitting does nothing; the allow flag is
// kept for the story, which turns it off once a story is finished.
#pragma once

#include "script/Object.h"
#include "util/Symbol.h"

class DataArray;
class LocalBandUser;

class Achievements : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Achievements")

 public:
  Achievements() {}
  ~Achievements() override;

  // Names the instance "achievements" and keeps the configuration's "achievements" array.
  static void Init();
  void Poll();
  // The achievement for the user; this console has none to unlock.
  void Submit(LocalBandUser* user, Symbol achievement) {}
  void TestSubmitAll() {}
  void SendRemoteCoattails() {}
  // Once the story is finished no further platform achievement is unlocked this run.
  void SetAllowAchievements(bool allow) { mAllowAchievements = allow; }
  bool AllowAchievements() const { return mAllowAchievements; }
  DataArray* Config() const { return mConfig; }

 private:
  DataArray* mConfig = nullptr;
  bool mAllowAchievements = true;
};

extern Achievements* TheAchievements;
