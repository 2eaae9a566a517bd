// Katakana: the syllable scanner and the table lookup.
#include "songdata/Katakana.h"

#include <cstring>

#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
// Appends what fits, keeping out terminated.
void Append(char* out, int size, int& len, const char* text) {
  while (*text && len < size - 1) out[len++] = *text++;
  // Terminates even when nothing was copied; len never passes size - 1.
  out[len] = 0;
}

// The entry is found by comparing texts, so that the file's syllables never become symbols.
const char* Lookup(DataArray* table, const char* syllable) {
  // Element 0 is the table's own key, so entries start at 1.
  for (int i = 1; i < table->Size(); i++) {
    DataType t = table->Type(i);
    if (t != kDataArray) continue;
    DataArray* entry = table->Array(i);
    if (entry->Size() < 2) continue;
    DataType k = entry->Type(0);
    if ((k == kDataSymbol || k == kDataString) && std::strcmp(entry->LiteralStr(0), syllable) == 0) {
      DataType v = entry->Type(1);
      if (v == kDataSymbol || v == kDataString) return entry->LiteralStr(1);
    }
  }
  return nullptr;
}
}  // namespace

void TransliterateKatakana(const char* text, DataArray* table, char* out, int size) {
  if (size <= 0) return;
  int len = 0;
  out[0] = 0;
  const char* at = std::strchr(text, '@');
  // Without a marker or a table the text is copied whole, including any "@".
  if (!at || !table) {
    Append(out, size, len, text);
    return;
  }
  char pending[256];
  int n = 0;
  auto lookUp = [&](const char* syllable) {
    const char* kana = Lookup(table, syllable);
    if (!kana) {
      TheDebug.Notify(kNoticeMidi, "Failed katakana lookup for \"%s\".", syllable);
      kana = "MISSING";
    }
    Append(out, size, len, kana);
  };
  // Letters gather in pending until a syllable closes. Consonants left over at the end of the text
  // write nothing.
  for (const char* p = at + 1; *p; p++) {
    char c = *p;
    // Letters beyond 255 are dropped, which leaves room for the terminator.
    if (n < int(sizeof(pending)) - 1) pending[n++] = c;
    pending[n] = 0;
    switch (c) {
      // A vowel closes the syllable: "kyo" is looked up once, at the "o".
      case 'a': case 'e': case 'i': case 'o': case 'u':
        lookUp(pending);
        n = 0;
        break;
      case 'n': case 't':
        // A lone n or t may begin a syllable, so it waits; after another consonant it closes one.
        // "kanta" is looked up as "ka", "nt" and "a".
        if (n >= 2) {
          lookUp(pending);
          n = 0;
        }
        break;
      case '~':
        // Looked up by itself; consonants gathered before it are discarded.
        lookUp("~");
        n = 0;
        break;
      case '-':
        // A hyphen writes nothing and discards an unfinished syllable, so letters on either side
        // do not join.
        n = 0;
        break;
      case '#': case '$': case '%': case '/': case '1': case '2': case '^': {
        const char mark[2] = {c, 0};  // markup passes through: ASCII is its own UTF-8
        Append(out, size, len, mark);
        n = 0;
        break;
      }
      default:
        break;
    }
  }
}
