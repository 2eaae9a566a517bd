// ContextChecker: items (loading tips, voice-overs, loading scenes) chosen from the
// configuration's lists by conditions on the game being set up or played: the mode, the players'
// difficulty and instruments, the song and the venue, the restarts, the song's singers and type.
// Matching entries are drawn at random by weight (10 unless a "weight" condition says otherwise),
// items already drawn avoided while others remain; a "song_specific" entry stands for the song's
// own items of a sound category, "ctx|SONG|CATEGORY|N", sharing its weight.
#pragma once

#include "util/Symbol.h"

class DataArray;

// Registers the script functions and seeds the checker's generator from the global one.
void ContextCheckerInit();
// The entry's weight when all its conditions hold, else 0.
int CheckContext(const DataArray* entry);
// A weighted draw among the list's matching items, unused ones first; empty when none matches.
Symbol RandomContextSensitiveItem(const DataArray* list, bool failIfNone);
// The name of the entry at index (0 is the first after the list's name); empty for a
// song-specific entry or an index outside the list.
Symbol ContextSensitiveItem(const DataArray* list, int index);
// The candidates a draw that allows used items would consider.
int GetNumRandomContextSensitiveItemChoices(const DataArray* list);
void HandleContextUsed(Symbol item);
Symbol GenerateSymbolForSongSpecificEntry(Symbol song, Symbol category, int index);
void SeedRandomContext(int seed);
