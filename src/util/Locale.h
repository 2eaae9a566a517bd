// Locale: the player's texts looked up by token in the current language's locale files, and
// numbers and ordinals in the locale's form.
#pragma once

#include "util/Symbol.h"

class DataArray;
class StringTable;

enum LocaleGender { LocaleGenderMasculine = 0, LocaleGenderFeminine = 1 };
enum LocaleNumber { LocaleSingular = 0, LocalePlural = 1 };

class Locale {
 public:
  Locale() {}
  ~Locale();
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

  // Reads the files that the configuration's `locale` entry lists (relative to the directory of
  // the file that holds the entry) and builds the table.
  void Init();
  // Builds the table from locale files already read: a token given more than once takes the
  // definition that comes last (in the last file, last within it).
  void Build(DataArray* const* files, int numFiles);
  void Terminate();

  // The token's text; "" for the empty symbol; null when the table lacks it.
  const char* Localize(Symbol token, bool fail) const;
  // Binary search by the symbols' identities.
  bool FindDataIndex(Symbol token, int& index) const;

  int Size() const { return mSize; }
  Symbol File() const { return mFile; }
  int NumFilesLoaded() const { return mNumFilesLoaded; }

  static bool sVerboseNotify;

 private:
  int mSize = 0;
  Symbol* mSymTable = nullptr;
  const char** mStrTable = nullptr;
  StringTable* mStringData = nullptr;
  Symbol mFile;
  int mNumFilesLoaded = 0;
};

extern Locale TheLocale;

// The token's text from TheLocale, or the token's own text when it is missing; found (when
// given) tells which.
const char* Localize(Symbol token, bool* found);
// The number with the locale's thousands separator (default ","; an empty separator prints the
// number plainly). The text is in a buffer the next call overwrites.
const char* LocalizeSeparatedInt(int n);
// The number formatted with fmt, its first "." replaced by the locale's decimal separator.
const char* LocalizeFloat(const char* fmt, float x);
// The separated number with the ordinal suffix of the system language.
const char* LocalizeOrdinal(int n, LocaleGender gender, LocaleNumber number);
