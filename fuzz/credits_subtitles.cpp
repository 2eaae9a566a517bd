// Fuzz target for the texts the front end reads from files and shows line by line: a subtitle list
// checked for order and each entry shown in a label, and each credits line given to every slot of
// a credits row.
#include <cstddef>
#include <cstdint>

#include "frontend/MoviePanel.h"
#include "frontend/shell/TqLabel.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"
#include "ui/UIListSlots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1u << 16)) return 0;
  static bool sConfigured = (FuzzConfig("(objects (BandLabel (types)) (UIListLabel (types)))"), true);
  (void)sConfigured;
  DataArray* lines = DataReadBuffer(reinterpret_cast<const char*>(data), int(size), "fuzz.dta", kDataReadDataOnly);
  if (!lines) return 0;
  int bad = -1;
  MoviePanel::SubtitlesInOrder(lines, bad);
  static UIListLabel* sSlots = [] {
    static UIListLabel looks[5];
    static UIListLabel slots[5];
    const char* names[] = {"heading", "slot_heading", "slot_left", "slot_right", "slot_centered"};
    for (int i = 0; i < 5; i++) {
      looks[i].SetName(names[i], ObjectDir::sMainDir);
      slots[i].ResourceCopy(&looks[i]);
    }
    return slots;
  }();
  TqLabel label;
  for (int i = 0; i < lines->Size(); i++) {
    DataArray* line = lines->Type(i) == kDataArray ? lines->Array(i) : nullptr;
    label.SetSubtitle(line);
    for (int s = 0; s < 5; s++) label.SetCreditsText(line, &sSlots[s]);
  }
  lines->Release();
  return 0;
}
