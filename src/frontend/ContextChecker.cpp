// ContextChecker: the conditions, the candidates with their running weights, and the draws.
#include "frontend/ContextChecker.h"

#include <algorithm>
#include <set>
#include <vector>

#include "gameplay/BandPerformer.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"

namespace {
// Draws items from script lists at random by weight. CheckContext resets a shared weight to 10,
// then runs the entry's conditions through AllHold and Holds, which call each other for nested
// conditions; a "weight" condition overwrites the shared value on the way. InqMatchedEntries turns
// the matching entries into candidates with running totals, and the draw takes the first total
// above a random number and records the item as used. The weight must therefore be read before the
// next CheckContext.
struct WeightedEntry {
  int mTotal;
  Symbol mItem;
};

// Filled by the draws and by HandleContextUsed. Membership only keeps an item out of the first of
// the two passes in RandomContextSensitiveItem.
std::set<Symbol> gUsedContexts;
Rand gContextRand(0);
int gContextWeight = 10;

Symbol ContextSong() {
  MetaPerformer* set = MetaPerformer::Current();
  if (!set) return Symbol();
  // A completed set has moved past its songs, so the completed song is used then; otherwise it is
  // the set's current one.
  return set->NumSongs() > 0 && set->IsSetComplete() ? set->GetCompletedSong() : set->Song();
}

Symbol LastSong() {
  MetaPerformer* set = MetaPerformer::Current();
  return set ? set->GetCompletedSong() : Symbol();
}

// The condition's arguments from 1 on hold the symbol.
bool ArgsHold(const DataArray* c, Symbol s) {
  for (int i = 1; i < c->Size(); i++) {
    if (c->Type(i) == kDataSymbol && c->Sym(i) == s) return true;
  }
  return false;
}

// Without a main performer the count is 0, so with a game present "num_restarts 0" holds. The
// callers test TheGame first, so without a game none of the restart conditions hold.
int Restarts() {
  BandPerformer* band = TheGame ? TheGame->GetMainPerformer() : nullptr;
  return band ? band->GetNumRestarts() : 0;
}

bool Holds(const DataArray* c);

// An empty range holds, so an entry with a name and no conditions matches with weight 10. An
// element that is not an array fails the whole entry. Checking stops at the first failure, so
// conditions after it, "weight" included, are not run.
bool AllHold(const DataArray* a, int from) {
  for (int i = from; i < a->Size(); i++) {
    if (a->Type(i) != kDataArray || !Holds(a->Array(i))) return false;
  }
  return true;
}

bool Holds(const DataArray* c) {
  if (c->Size() == 0 || c->Type(0) != kDataSymbol) return false;
  const Symbol key = c->Sym(0);
  auto intArg = [c](int fallback) { return c->Size() > 1 && c->Type(1) == kDataInt ? c->Int(1) : fallback; };
  if (key == "and") return AllHold(c, 1);
  if (key == "or") {
    for (int i = 1; i < c->Size(); i++) {
      if (c->Type(i) == kDataArray && Holds(c->Array(i))) return true;
    }
    return false;
  }
  // Only the first nested condition is looked at. Since an unknown keyword counts as false, its
  // negation holds.
  if (key == "not") return c->Size() > 1 && c->Type(1) == kDataArray && !Holds(c->Array(1));
  if (key == "mode_property") {
    if (!TheGameMode || c->Size() < 3 || c->Type(1) != kDataSymbol) return false;
    const DataNode* p = TheGameMode->Property(c->Sym(1), false);
    return p && *p == c->Node(2);
  }
  if (key == "diff") {
    if (!TheGameConfig) return false;
    const int average = TheGameConfig->GetAverageDifficulty();
    for (int i = 1; i < c->Size(); i++) {
      if (c->Type(i) == kDataSymbol && int(SymToDifficulty(c->Sym(i))) == average) return true;
    }
    return false;
  }
  if (key == "instrument") {
    for (int i = 1; i < c->Size(); i++) {
      if (TheGameConfig && c->Type(i) == kDataSymbol && TheGameConfig->IsInstrumentUsed(c->Sym(i))) return true;
    }
    return false;
  }
  if (key == "song") return ArgsHold(c, ContextSong());
  if (key == "last_song") return ArgsHold(c, LastSong());
  if (key == "venue") return MetaPerformer::Current() && ArgsHold(c, MetaPerformer::Current()->GetVenue());
  if (key == "num_restarts") return TheGame && Restarts() == intArg(0);
  if (key == "num_restarts_greater") return TheGame && Restarts() > intArg(0);
  if (key == "num_restarts_not") return TheGame && Restarts() != intArg(0);
  if (key == "singer" || key == "songtype") {
    if (!TheSongMgr) return false;
    const Symbol song = ContextSong();
    for (int i = 1; i < c->Size(); i++) {
      if (c->Type(i) != kDataSymbol) continue;
      if (key == "singer" ? TheSongMgr->IsSinger(song, c->Sym(i)) : TheSongMgr->IsSongType(song, c->Sym(i))) return true;
    }
    return false;
  }
  if (key == "new_mg_console") {
    // The argument picks the side: nonzero wants a song that uses the console, while 0 or no
    // integer wants one that does not.
    return TheSongMgr && (intArg(0) != 0) == TheSongMgr->UsesNewMarrowgateConsole(ContextSong());
  }
  if (key == "weight") {
    // Holds by itself and acts by its side effect, so the last one reached wins. Inside an "or" it
    // is reached only if the alternatives before it failed. Without an integer the weight is 0,
    // which makes CheckContext report no match.
    gContextWeight = intArg(0);
    return true;
  }
  // Only a marker here; InqMatchedEntries finds it again through SongSpecificCondition and swaps
  // the entry for the song's items.
  if (key == "song_specific") return true;
  // "city", "unlocked" and any keyword the checker does not know.
  return false;
}

const DataArray* SongSpecificCondition(const DataArray* entry) {
  // Only the entry's own conditions are searched. A marker nested in "and" or "or" is not found,
  // and the entry is then drawn by its name.
  for (int i = 1; i < entry->Size(); i++) {
    if (entry->Type(i) != kDataArray) continue;
    const DataArray* c = entry->Array(i);
    if (c->Size() > 0 && c->Type(0) == kDataSymbol && c->Sym(0) == "song_specific") return c;
  }
  return nullptr;
}

// The items of a song-specific entry's family.
std::vector<Symbol> SongSpecificEntries(const DataArray* condition) {
  std::vector<Symbol> items;
  if (!TheSongMgr || condition->Size() < 2 || condition->Type(1) != kDataSymbol) return items;
  const Symbol category = condition->Sym(1);
  const bool last = condition->Size() > 2 && condition->Type(2) == kDataSymbol && condition->Sym(2) == "last_song";
  const Symbol song = last ? LastSong() : (MetaPerformer::Current() ? MetaPerformer::Current()->Song() : Symbol());
  if (song.Null()) return items;
  const int n = TheSongMgr->GetNumSoundCategoryEntries(song, category);
  for (int i = 0; i < n; i++) items.push_back(GenerateSymbolForSongSpecificEntry(song, category, i));
  return items;
}

// Each stored total is the upper end of the item's share. Weights 10, 5 and 20 give totals 10, 15
// and 35, so 0 to 9 picks the first, 10 to 14 the second and 15 to 34 the third. A used item
// returns before the total grows and so leaves no gap.
void PotentiallyCreateAndAddEntry(std::vector<WeightedEntry>& out, int& total, Symbol item, int weight,
                                  bool excludeUsed) {
  if (excludeUsed && gUsedContexts.count(item)) return;
  total += weight;
  out.push_back({total, item});
}

int InqMatchedEntries(const DataArray* list, bool excludeUsed, std::vector<WeightedEntry>& out) {
  int total = 0;
  for (int i = 1; list && i < list->Size(); i++) {
    if (list->Type(i) != kDataArray) continue;
    const DataArray* entry = list->Array(i);
    const int weight = CheckContext(entry);
    if (weight <= 0) continue;
    if (const DataArray* specific = SongSpecificCondition(entry)) {
      std::vector<Symbol> family = SongSpecificEntries(specific);
      if (family.empty()) continue;
      // The family shares the entry's weight, rounded down but at least 1 each: weight 10 over 4
      // items gives 2 each, and over 20 items gives 1 each, so a large family can outweigh its
      // entry.
      const int each = int(std::max(float(weight) / float(family.size()), 1.0f));
      for (Symbol item : family) PotentiallyCreateAndAddEntry(out, total, item, each, excludeUsed);
    } else if (entry->Size() > 0 && entry->Type(0) == kDataSymbol) {
      PotentiallyCreateAndAddEntry(out, total, entry->Sym(0), weight, excludeUsed);
    }
  }
  return total;
}

Symbol RandomContextSensitiveItemInternal(const DataArray* list, bool excludeUsed) {
  std::vector<WeightedEntry> candidates;
  const int total = InqMatchedEntries(list, excludeUsed, candidates);
  if (total <= 0) return Symbol();
  const int r = gContextRand.Int(0, total);
  for (const WeightedEntry& e : candidates) {
    if (e.mTotal > r) {
      gUsedContexts.insert(e.mItem);
      return e.mItem;
    }
  }
  return Symbol();
}

const DataArray* ListArg(DataArray* a) {
  return a->Size() > 1 && a->Type(1) == kDataArray ? a->Array(1) : nullptr;
}

DataNode OnRandomContext(DataArray* a) { return DataNode(RandomContextSensitiveItem(ListArg(a), true)); }
DataNode OnRandomContextAllowFailure(DataArray* a) { return DataNode(RandomContextSensitiveItem(ListArg(a), false)); }
DataNode OnSeedRandomContext(DataArray* a) {
  SeedRandomContext(a->Size() > 1 ? a->Int(1) : 0);
  return DataNode(1);
}
DataNode OnHandleContextUsed(DataArray* a) {
  if (a->Size() > 1) HandleContextUsed(a->Sym(1));
  return DataNode(1);
}
// Counts the elements after the list's name whether or not their conditions hold, unlike
// GetNumRandomContextSensitiveItemChoices.
DataNode OnRandomContextCount(DataArray* a) {
  const DataArray* list = ListArg(a);
  return DataNode(list ? list->Size() - 1 : 0);
}
}  // namespace

void ContextCheckerInit() {
  ServiceLog("ContextCheckerInit");
  DataRegisterFunc("random_context", OnRandomContext);
  DataRegisterFunc("random_context_allow_failure", OnRandomContextAllowFailure);
  DataRegisterFunc("seed_random_context", OnSeedRandomContext);
  DataRegisterFunc("handle_context_used", OnHandleContextUsed);
  DataRegisterFunc("random_context_count", OnRandomContextCount);
  // Replaces the fixed seed 0 from construction, so draws differ between runs unless the script
  // seeds the generator again.
  gContextRand.Seed(RandomInt());
}

int CheckContext(const DataArray* entry) {
  gContextWeight = 10;
  return entry && AllHold(entry, 1) ? gContextWeight : 0;
}

Symbol RandomContextSensitiveItem(const DataArray* list, bool failIfNone) {
  // The first pass leaves out used items; only when it yields nothing does the second allow
  // repeats.
  Symbol item = RandomContextSensitiveItemInternal(list, true);
  return item.Null() ? RandomContextSensitiveItemInternal(list, false) : item;
}

// Conditions are not checked here. Element 0 is the list's name, so index 0 reads element 1, and
// the last valid index is the size less 2.
Symbol ContextSensitiveItem(const DataArray* list, int index) {
  if (!list || index < 0 || index + 1 >= list->Size() || list->Type(index + 1) != kDataArray) return Symbol();
  const DataArray* entry = list->Array(index + 1);
  if (SongSpecificCondition(entry) || entry->Size() == 0 || entry->Type(0) != kDataSymbol) return Symbol();
  return entry->Sym(0);
}

int GetNumRandomContextSensitiveItemChoices(const DataArray* list) {
  std::vector<WeightedEntry> candidates;
  InqMatchedEntries(list, false, candidates);
  return int(candidates.size());
}

void HandleContextUsed(Symbol item) { gUsedContexts.insert(item); }

Symbol GenerateSymbolForSongSpecificEntry(Symbol song, Symbol category, int index) {
  return Symbol(MakeString("ctx|%s|%s|%i", song.Str(), category.Str(), index));
}

// The same seed repeats a run of draws only if the used items and the matching entries are also
// the same.
void SeedRandomContext(int seed) { gContextRand.Seed(seed); }
