// StoryHint: reading a hint and running its condition.
#include "frontend/StoryHint.h"

#include "frontend/StoryChapter.h"
#include "platform/Debug.h"
#include "script/DataArray.h"

// Keeps a counted reference to the condition array, taken in the constructor and released in the
// destructor, so the script can still run after the configuration's other holders let go.
StoryHint::StoryHint(DataArray* config) {
  static const Symbol kDescription("description"), kCond("cond");
  mName = config->ForceSym(0);
  config->FindData(kDescription, mDescription, false);
  mCondition = config->FindArray(kCond, false);
  if (mCondition) {
    mCondition->AddRef();
  } else {
    TheDebug.Notify(kNoticeStory, "hint %s has no cond%s", mName.Str(), DataWhere(config));
  }
}

StoryHint::~StoryHint() {
  if (mCondition) mCondition->Release();
}

bool StoryHint::IsConditionMet() const {
  // Element 0 is the cond tag, so fewer than 2 elements means there is no command to run.
  if (!mCondition || mCondition->Size() < 2) return false;
  return mCondition->ExecuteScript(1, nullptr, nullptr, 1).Int() != 0;
}
