// StoryPanelUtl: what the story's panels share.
#include "frontend/StoryPanelUtl.h"

#include <set>
#include <string>

#include "script/Task.h"

void StoryMissingObject(UIPanel* panel, const char* name) {
  static std::set<std::string> sTold;
  if (!sTold.insert(std::string(panel->ClassName().Str()) + "/" + name).second) return;
  TheDebug.Notify(kNoticeUI, "%s: the scene has no %s", Cvn::PathName(panel), name);
}
