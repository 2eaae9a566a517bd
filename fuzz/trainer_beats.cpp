// Fuzz target: a drum trainer song's markers and template gems from script text of any bytes,
// each top-level element (BEAT NAME ARGS...) an event of the song's event track at that beat and a
// template gem there, its slots from the element's length. The patterns are built, counted and
// turned into tab entries, of each pattern and of its fill. Nothing may crash, and every entry lies
// on its column.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/trainer/BeatData.h"
#include "frontend/trainer/DrumTab.h"
#include "math/BeatMap.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/DataEventList.h"
#include "songdata/GameGemList.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 14)) return 0;
  FuzzEnvInit();
  const std::string text(reinterpret_cast<const char*>(data), size);
  DataArray* script = DataReadString(text.c_str());
  if (!script) return 0;
  std::vector<std::pair<float, DataArray*>> events;
  for (int i = 0; i < script->Size(); i++) {
    if (script->Type(i) != kDataArray) continue;
    DataArray* e = script->Array(i);
    if (e->Size() < 2 || (e->Type(0) != kDataInt && e->Type(0) != kDataFloat)) continue;
    const float beat = e->Type(0) == kDataInt ? float(e->LiteralInt(0)) : e->LiteralFloat(0);
    if (!(beat >= 0 && beat < 1e5f)) continue;
    events.emplace_back(beat, e);
  }
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  DataEventList list;
  GameGemList gems(1, 170);
  for (const auto& [beat, e] : events) {
    // The element as the event parser's message: its first element stands for the parser.
    DataArray* msg = e->Clone(true, false);
    msg->Node(0) = DataNode(Symbol("events"));
    list.InsertEvent(beat, beat, DataNode(msg, kDataArray), list.Size());
    msg->Release();
    MultiGemInfo info;
    info.mTick = int(beat * 480);
    info.mMs = float(info.mTick);
    info.mSlots = (e->Size() * 7) & 0xFF;
    gems.AddMultiGem(info);
  }
  std::vector<BeatData> patterns = BuildBeatData(&list, gDefaultBeatMap);
  CountBeatNotes(patterns, gems);
  std::vector<TabData> tab;
  for (const BeatData& b : patterns) {
    FuzzCheck(b.mStartTick >= 0);
    for (bool fill : {false, true}) {
      PopulateTabEntries(b, fill, gems, tab);
      for (const TabData& t : tab) {
        FuzzCheck(t.mPosition >= 0 && t.mPosition <= 1);
        FuzzCheck(t.mColumn == 0 || t.mColumn == 0.5f || t.mColumn == 1);
        FuzzCheck(t.mKick ? t.mLane == -1 : t.mLane >= 0 && t.mLane <= 3);
      }
    }
  }
  script->Release();
  return 0;
}
