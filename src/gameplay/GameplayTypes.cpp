// GameplayTypes: the enumerations' conversions through the configuration's macros.
#include "gameplay/GameplayTypes.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataContext.h"

namespace {

// Element i of the macro as a symbol; the empty symbol, with a notice, when the macro is missing
// or too short.
Symbol MacroSym(const char* macro, int i) {
  DataArray* body = DataGetMacro(Symbol(macro));
  if (!body) {
    TheDebug.Notify(kNoticeGame, "no macro %s", macro);
    return Symbol();
  }
  // Both ends are checked because callers pass enumeration values straight in, and the macro may
  // be shorter than the enumeration.
  if (i < 0 || i >= body->Size()) {
    TheDebug.Notify(kNoticeGame, "%d is outside the %d entries of %s", i, body->Size(), macro);
    return Symbol();
  }
  const DataNode& n = body->Node(i);
  // The type is checked first because LiteralSym below takes the node to be a symbol already.
  if (n.Type() != kDataSymbol) {
    TheDebug.Notify(kNoticeGame, "entry %d of %s is not a symbol", i, macro);
    return Symbol();
  }
  return n.LiteralSym();
}

// The first value in 0..count-1 that converts to s through the macro; none when none does.
int MacroIndex(const char* macro, Symbol s, int count, int none) {
  DataArray* body = DataGetMacro(Symbol(macro));
  // Unlike MacroSym this fails silently: an unknown symbol is an ordinary answer here, and the
  // caller chooses the value that stands for it.
  if (!body || s.Null()) return none;
  // Bounded by both the enumeration and the macro, so a surplus macro entry can't become a value
  // the enumeration lacks.
  for (int i = 0; i < count && i < body->Size(); i++) {
    const DataNode& n = body->Node(i);
    if (n.Type() == kDataSymbol && n.LiteralSym() == s) return i;
  }
  return none;
}

}  // namespace

Symbol TrackTypeToSym(TrackType t) { return MacroSym("TRACK_SYMBOLS", t); }

TrackType SymToTrackType(Symbol s) {
  // kTrackNone is itself entry 4 of the macro, so a result of kTrackNone can mean either a match
  // there or no match.
  return TrackType(MacroIndex("TRACK_SYMBOLS", s, kNumTrackTypes, kTrackNone));
}

Symbol ControllerTypeToSym(ControllerType c) { return MacroSym("CHAR_INSTRUMENT_SYMBOLS", c); }

ControllerType SymToControllerType(Symbol s) {
  return ControllerType(
      MacroIndex("CHAR_INSTRUMENT_SYMBOLS", s, kNumControllerTypes, kControllerNone));
}

// Bass and guitar share one controller, so the way back through ControllerTypeToTrackType turns
// bass into guitar.
ControllerType TrackTypeToControllerType(TrackType t) {
  switch (t) {
    case kTrackBass:
    case kTrackGuitar: return kControllerGuitar;
    case kTrackDrum: return kControllerDrum;
    case kTrackVocals: return kControllerVocals;
    default: return kControllerNone;
  }
}

TrackType ControllerTypeToTrackType(ControllerType c) {
  switch (c) {
    case kControllerDrum: return kTrackDrum;
    case kControllerVocals: return kTrackVocals;
    case kControllerGuitar: return kTrackGuitar;
    default: return kTrackNone;
  }
}

// No track pairs with the band score; a value outside the tracks, such as kNumTrackTypes, gives
// kNumScoreTypes instead.
ScoreType TrackTypeToScoreType(TrackType t) {
  switch (t) {
    case kTrackDrum: return kScoreDrum;
    case kTrackBass: return kScoreBass;
    case kTrackGuitar: return kScoreGuitar;
    case kTrackVocals: return kScoreVocals;
    case kTrackNone: return kScoreBand;
    default: return kNumScoreTypes;
  }
}

// Harmony folds into vocals, so converting back gives kScoreVocals. The band score and invalid
// values both give kTrackNone.
TrackType ScoreTypeToTrackType(ScoreType s) {
  switch (s) {
    case kScoreDrum: return kTrackDrum;
    case kScoreBass: return kTrackBass;
    case kScoreGuitar: return kTrackGuitar;
    case kScoreVocals:
    case kScoreHarmony: return kTrackVocals;
    default: return kTrackNone;
  }
}

Symbol ScoreTypeToSym(ScoreType s) { return MacroSym("SCORE_TYPE_SYMBOLS", s); }

Symbol DifficultyToSym(Difficulty d) { return MacroSym("DIFF_SYMBOLS", d); }

Difficulty SymToDifficulty(Symbol s) {
  // An unknown symbol gives kNumDifficulties (4), which callers must test for before using the
  // result as an index.
  return Difficulty(MacroIndex("DIFF_SYMBOLS", s, kNumDifficulties, kNumDifficulties));
}

Difficulty DefaultDifficulty() {
  DataArray* d = SystemConfig("story", "default_difficulty");
  // Node 0 is the key and node 1 the value, hence the minimum size of 2.
  if (!d || d->Size() < 2 || d->Type(1) != kDataInt) {
    TheDebug.Notify(kNoticeGame, "no story default_difficulty; the easiest counts");
    return kDifficultyEasy;
  }
  int v = d->LiteralInt(1);
  // Accepts 0 to 3; 4 is kNumDifficulties and falls back to easy like any other bad value.
  if (v < 0 || v >= kNumDifficulties) {
    TheDebug.Notify(kNoticeGame, "story default_difficulty %d is not a difficulty", v);
    return kDifficultyEasy;
  }
  return Difficulty(v);
}
