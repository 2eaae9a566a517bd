// Fuzz target: script text of any bytes read as a tutorial's timeline set and as its voice-over
// configuration. The timeline taken must be whole (its events arrays with a time and a handler),
// and the voice-overs' rotation must stay within each event's takes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/tutorial/TutorialPanel.h"
#include "frontend/tutorial/VoiceMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1 || size > 65536) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  DataArray* a = DataReadString(text.c_str(), kDataReadDataOnly);
  if (!a) return 0;
  static TutorialPanel* sPanel = new TutorialPanel;
  for (int i = 0; i < a->Size(); i++) {
    if (a->Node(i).Type() != kDataArray) continue;
    DataArray* set = a->Array(i);
    sPanel->SetTimelineName(set->Size() > 0 && set->Node(0).Type() == kDataArray && set->Array(0)->Size() > 0 &&
                                    set->Array(0)->Node(0).Type() == kDataSymbol
                                ? set->Array(0)->Sym(0)
                                : Symbol("t"));
    sPanel->ParseTimeline(set);
    for (const TutorialPanel::Event& e : sPanel->TimelineEvents()) {
      FuzzCheck(e.mData && e.mData->Size() >= 2 && e.mData->Node(1).Type() == kDataSymbol);
    }
    sPanel->EndTimeline();
  }
  VoiceMgr vo(a);
  for (VoiceMgr::EventData e : vo.Events()) {
    for (size_t n = 0; n < e.mFiles.size() + 2; n++) {
      int index = VoiceMgr::GetNextIndex(e);
      FuzzCheck(e.mFiles.empty() ? index == -1 : index >= 0 && size_t(index) < e.mFiles.size());
    }
  }
  a->Release();
  return 0;
}
