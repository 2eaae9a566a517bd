// ChartDump: a loaded song as the parsed song holds it, as text: the maps, then per track and
// difficulty the gems, mixes, phrases, fills, drum map and texts, the vocal parts, the vocal range
// and the event parsers' lists.
#pragma once

#include <string>

class SongData;

std::string DumpSong(const SongData& song);
