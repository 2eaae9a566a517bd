// FrontEndUtl: what many front-end parts share: the alphabetical order of titles (a leading "the "
// and an opening parenthesis skipped) with each title's first-letter bucket, the instrument icons'
// characters of the menu font ("instrument_icons" of the configuration), whether the band leader
// sits at this console (IsLeaderLocal, gameplay/NetSession.h), and the front end's script
// functions. The jukebox is Jukebox.h.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "gameplay/NetSession.h"
#include "util/Symbol.h"

// Registers cnv_instrumenttoicon, get_font_char_from_controller_type,
// get_font_char_from_track_type, get_font_char_for_harmony_mics and is_leader_local.
void UtlInit();

// Where a title sorts from: past "the " (any case) when skip is set and the title is longer than
// that, then past an opening parenthesis.
const char* AlphaKeySkip(const char* title, bool skip);
// The title from its sort start, into out (at most outSize - 1 bytes and a terminator).
void CalculateAlphaKey(char* out, int outSize, const char* title, bool skip);
// Negative, zero or positive as a sorts before, with or after b, case ignored; a title starting
// with a byte of 128 or more sorts before every ASCII one.
int AlphaKeyStrCmp(const char* a, const char* b, bool skip);
// The quick-navigation bucket of a title: its first letter in upper case, or "123" for anything
// that is not an ASCII letter.
Symbol FirstSortChar(const char* title, bool skip);

// The icon's characters in the font, variant index (0 the first); null for a type without an icon
// or a variant the configuration lacks. Track type 4 (none) is "_".
const char* GetFontCharFromTrackType(TrackType track, int index);
const char* GetFontCharFromControllerType(ControllerType controller, int index);
const char* GetFontCharFromInstrument(Symbol instrument, int index);
// For 2 or 3 vocal parts; null otherwise.
const char* GetFontCharForHarmonyMics(int parts, int index);
