// FrontEndUtl: the titles' order and buckets, the instrument icons and the front end's script
// functions.
#include "frontend/shell/FrontEndUtl.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "gameplay/BandUser.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "util/MakeString.h"

namespace {
// The cast matters where char is signed: byte 200 would read as -56 and pass for ASCII.
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 128; }

// The string at position index + 1 of the icon entry of key; null when the entry or the variant
// is missing.
const char* IconVariant(Symbol key, int index) {
  static const Symbol kIcons("instrument_icons");
  DataArray* entry = SystemConfig(kIcons, key);
  if (!entry) {
    TheDebug.Notify(kNoticeFrontEnd, "instrument_icons has no %s; it shows no icon", key);
    return nullptr;
  }
  // Element 0 of the entry is its key, so variant n sits at n + 1. An entry (key a b) has size 3:
  // index 1 reads "b", while index 2 gives 3 >= 3 and is refused.
  if (index < 0 || index + 1 >= entry->Size()) {
    TheDebug.Notify(kNoticeFrontEnd, "instrument_icons %s has no variant %d; it shows no icon", key, index);
    return nullptr;
  }
  return entry->Str(index + 1);
}

// The optional index argument at i; 0 when absent.
int IndexArg(DataArray* a, int i) { return a->Size() > i ? a->Int(i) : 0; }

// Scripts get an empty string where the C++ lookups return null, so a missing icon prints as
// nothing.
DataNode Text(const char* s) { return DataNode(s ? s : ""); }

DataNode DataInstrumentToIcon(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode("");
  // Element 0 of the call is the function's name, so the instrument is argument 1 and the optional
  // variant argument 2.
  return Text(GetFontCharFromInstrument(a->ForceSym(1), IndexArg(a, 2)));
}

DataNode DataFontCharFromControllerType(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode("");
  return Text(GetFontCharFromControllerType(ControllerType(a->Int(1)), IndexArg(a, 2)));
}

DataNode DataFontCharFromTrackType(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode("");
  return Text(GetFontCharFromTrackType(TrackType(a->Int(1)), IndexArg(a, 2)));
}

DataNode DataFontCharForHarmonyMics(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode("");
  return Text(GetFontCharForHarmonyMics(a->Int(1), IndexArg(a, 2)));
}

DataNode DataIsLeaderLocal(DataArray*) { return DataNode(IsLeaderLocal() ? 1 : 0); }

const DataFuncEntry kFrontEndFuncs[] = {
    {"cnv_instrumenttoicon", DataInstrumentToIcon},
    {"get_font_char_from_controller_type", DataFontCharFromControllerType},
    {"get_font_char_from_track_type", DataFontCharFromTrackType},
    {"get_font_char_for_harmony_mics", DataFontCharForHarmonyMics},
    {"is_leader_local", DataIsLeaderLocal},
};
}  // namespace

void UtlInit() { DataRegisterFuncs(kFrontEndFuncs); }

// ---- Titles -------------------------------------------------------------------------------------

const char* AlphaKeySkip(const char* title, bool skip) {
  if (!title) return "";
  // The length test keeps a title that is only "The " from becoming an empty key. "The Wall" sorts
  // from "Wall".
  if (skip && std::strlen(title) > 4 && strncasecmp(title, "the ", 4) == 0) title += 4;
  // This comes after the article and takes one parenthesis only: "The (Best" gives "Best", but
  // "(The Best" gives "The Best".
  if (*title == '(') title++;
  return title;
}

void CalculateAlphaKey(char* out, int outSize, const char* title, bool skip) {
  if (!out || outSize < 1) return;
  const char* from = AlphaKeySkip(title, skip);
  // One byte is kept for the terminator: with outSize 5, "Yellow" is stored as "Yell".
  size_t n = std::min(std::strlen(from), size_t(outSize - 1));
  std::memcpy(out, from, n);
  out[n] = '\0';
}

int AlphaKeyStrCmp(const char* a, const char* b, bool skip) {
  a = AlphaKeySkip(a, skip);
  b = AlphaKeySkip(b, skip);
  // Both pointers can be read here even for null titles, since AlphaKeySkip turns null into "".
  bool asciiA = IsAscii(*a), asciiB = IsAscii(*b);
  if (asciiA != asciiB) return asciiA ? 1 : -1;
  return strcasecmp(a, b);
}

Symbol FirstSortChar(const char* title, bool skip) {
  static const Symbol kDigits("123");
  char c = *AlphaKeySkip(title, skip);
  // The ASCII test comes first, and the cast keeps the argument in the range isalpha accepts. An
  // empty title yields the terminator, which is no letter, and lands in "123".
  if (!IsAscii(c) || !std::isalpha(static_cast<unsigned char>(c))) return kDigits;
  return Symbol(MakeString("%c", char(std::toupper(static_cast<unsigned char>(c)))));
}

// ---- Icons --------------------------------------------------------------------------------------

const char* GetFontCharFromTrackType(TrackType track, int index) {
  // The none type is answered before the range check and needs no configuration. Other types
  // outside drums to vocals return null without a notice; notices come only from IconVariant.
  if (track == kTrackNone) return "_";
  if (track < kTrackDrum || track > kTrackVocals) return nullptr;
  return IconVariant(TrackTypeToSym(track), index);
}

const char* GetFontCharFromControllerType(ControllerType controller, int index) {
  // Controllers and instruments are both reduced to a track type first, so all three lookups share
  // the same icon entries and the same range check.
  return GetFontCharFromTrackType(ControllerTypeToTrackType(controller), index);
}

const char* GetFontCharFromInstrument(Symbol instrument, int index) {
  return GetFontCharFromTrackType(SymToTrackType(instrument), index);
}

const char* GetFontCharForHarmonyMics(int parts, int index) {
  static const Symbol kTwo("harmony_2"), kThree("harmony_3");
  // Harmony icons have their own keys in the same configuration section, so the variant rules of
  // IconVariant hold for them too. Other part counts return null before any lookup.
  if (parts == 2) return IconVariant(kTwo, index);
  if (parts == 3) return IconVariant(kThree, index);
  return nullptr;
}
