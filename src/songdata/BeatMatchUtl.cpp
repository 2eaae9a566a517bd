// BeatMatchUtl: the shared beat-matching helpers.
#include "songdata/BeatMatchUtl.h"

#include <climits>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

// Helpers for the chart and hit detection code that keep no state of their own: instrument
// classification, player and lane masks, a velocity lookup in the system config, number scanning
// and a nested array search. The two scanners take the caller's text pointer by reference and
// leave it on the first character they did not use, so calls can be chained along one string.
BeatmatchTrackType InstrumentToTrackType(Symbol instrument) {
  static const Symbol kDrum("drum"), kGuitar("guitar"), kRhythm("rhythm"), kBass("bass"),
      kVocals("vocals");
  if (instrument == kDrum) return kBeatmatchTrackDrum;
  if (instrument == kGuitar || instrument == kRhythm || instrument == kBass) return kBeatmatchTrackGuitar;
  if (instrument == kVocals) return kBeatmatchTrackVocals;
  return kBeatmatchTrackOther;
}

bool GemPlayableBy(int playerMask, int player) {
  if (playerMask == 0) return true;
  // Rejected before the shift, since shifting a 32-bit value by 32 or more is undefined. Mask 5
  // admits players 0 and 2.
  if (player < 0 || player >= 32) return false;
  return (unsigned(playerMask) >> player) & 1;
}

int GemNumSlots(int laneMask) {
  static const unsigned char kBits[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                          1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};
  unsigned m = unsigned(laneMask);
  if (m < 32) return kBits[m];
  int n = 0;
  // Each pass clears the lowest set bit, so 37 goes to 36, 32 and 0: three slots.
  for (; m; m &= m - 1) n++;
  return n;
}

float VelocityBucketToDb(int bucket) {
  static const Symbol kBeatmatcher("beatmatcher"), kAudio("audio"), kTable("drum_velocity_to_db");
  DataArray* audio = SystemConfig(kBeatmatcher, kAudio);
  DataArray* table = audio ? audio->FindArray(kTable, false) : nullptr;
  if (!table) return 0;
  DataArray* dbs = table->Size() > 1 && table->Type(1) == kDataArray ? table->Array(1) : nullptr;
  if (!dbs || bucket < 0 || bucket >= dbs->Size()) {
    TheDebug.Notify(kNoticeBeatMatch, "drum_velocity_to_db has no value for velocity bucket %d", bucket);
    return 0;
  }
  return dbs->Float(bucket);
}

int ConsumeNumber(const char*& text) {
  int64_t n = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    // Past the int range the digits are still consumed but no longer added, so n cannot overflow:
    // "2147483648x" gives INT_MAX with text at the x.
    if (n <= INT_MAX) n = n * 10 + (*text - '0');
  }
  return n > INT_MAX ? INT_MAX : int(n);
}

float ConsumeFloat(const char*& text) {
  double value = 0, scale = 1;
  bool point = false;
  // No sign or exponent is read: "12.5.3" gives 12.5 and leaves ".3", while "-1" gives 0 and
  // leaves text where it was.
  for (;; text++) {
    char c = *text;
    if (c >= '0' && c <= '9') {
      if (point) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return float(value);
}

bool IsNumberAnywhereInArray(DataArray* array, int number) {
  if (!array) return false;
  for (int i = 0; i < array->Size(); i++) {
    DataType t = array->Type(i);
    if (t == kDataInt && array->LiteralInt(i) == number) return true;
    if ((t == kDataArray || t == kDataCommand || t == kDataProperty) &&
        IsNumberAnywhereInArray(array->Node(i).LiteralArray(array), number)) {
      return true;
    }
  }
  return false;
}
