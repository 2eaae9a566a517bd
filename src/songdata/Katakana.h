// Katakana: the romanised readings that Japanese lyrics and texts carry after an "@", written out
// in katakana through the configuration's "katakana" table.
#pragma once

class DataArray;

// out becomes the transliteration of what follows the first "@" of text (text itself when it has
// none), cut to size - 1 bytes and terminated. Each syllable is looked up in table, whose entries
// are (syllable "katakana"); a syllable without one gives "MISSING" and a notice.
void TransliterateKatakana(const char* text, DataArray* table, char* out, int size);
