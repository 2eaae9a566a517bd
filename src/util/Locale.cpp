// Locale: one table of token and text sorted by the tokens' identities, built from the locale
// files; separators and ordinals by language.
#include "util/Locale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "util/MakeString.h"
#include "util/StringTable.h"

Locale TheLocale;
bool Locale::sVerboseNotify = false;

namespace {
struct Pair {
  Symbol mToken;
  const char* mText;
  int mSeq;
};
}  // namespace

Locale::~Locale() { Terminate(); }

void Locale::Init() {
  DataArray* cfg = SystemConfig("locale");
  std::vector<DataArray*> files;
  if (cfg) {
    const char* dir = FileGetPath(cfg->File().Str());
    char base[256];
    std::snprintf(base, sizeof(base), "%s", dir);
    for (int i = 1; i < cfg->Size(); i++) {
      const char* name = cfg->Str(i);
      if (!*name) continue;
      DataArray* file = DataReadFile(FileMakePath(base, name), true);
      if (!file) {
        TheDebug.Notify(kNoticeLocale, "the locale file %s cannot be read", name);
        continue;
      }
      files.push_back(file);
    }
  }
  Build(files.data(), int(files.size()));
  for (DataArray* f : files) f->Release();
}

void Locale::Build(DataArray* const* files, int numFiles) {
  Terminate();
  // Last file first and last entry first, so that after a stable sort the first pair of each
  // token is the definition that came last.
  std::vector<Pair> pairs;
  int seq = 0;
  int textBytes = 0;
  for (int f = numFiles - 1; f >= 0; f--) {
    DataArray* file = files[f];
    if (!file) continue;
    for (int i = file->Size() - 1; i >= 0; i--) {
      const DataNode& n = file->Node(i);
      DataArray* entry = n.Type() == kDataArray ? n.LiteralArray() : nullptr;
      const char* text = entry && entry->Size() >= 2 ? entry->Node(1).TextOrNull() : nullptr;
      if (!entry || entry->Size() < 2 || entry->Type(0) != kDataSymbol || !text) {
        TheDebug.Notify(kNoticeLocale, "entry %d of %s is not (token \"text\")", i, file->File());
        continue;
      }
      Symbol token = entry->LiteralSym(0);
      if (token.Null()) continue;
      pairs.push_back({token, text, seq++});
      textBytes += int(std::strlen(text)) + 1;
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.mToken != b.mToken) return a.mToken < b.mToken;
    return a.mSeq < b.mSeq;
  });
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const Pair& a, const Pair& b) { return a.mToken == b.mToken; }),
              pairs.end());
  mSize = int(pairs.size());
  mStringData = new StringTable(textBytes > 0 ? textBytes : 1);
  mSymTable = new Symbol[mSize > 0 ? mSize : 1];
  mStrTable = new const char*[mSize > 0 ? mSize : 1];
  for (int i = 0; i < mSize; i++) {
    mSymTable[i] = pairs[i].mToken;
    mStrTable[i] = mStringData->Add(pairs[i].mText);
  }
  mNumFilesLoaded = numFiles;
  mFile = numFiles > 0 && files[0] ? files[0]->File() : Symbol();
}

void Locale::Terminate() {
  delete[] mSymTable;
  delete[] mStrTable;
  delete mStringData;
  mSymTable = nullptr;
  mStrTable = nullptr;
  mStringData = nullptr;
  mSize = 0;
  mFile = Symbol();
  mNumFilesLoaded = 0;
}

bool Locale::FindDataIndex(Symbol token, int& index) const {
  int lo = 0;
  int hi = mSize - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (mSymTable[mid] == token) {
      index = mid;
      return true;
    }
    if (mSymTable[mid] < token) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

const char* Locale::Localize(Symbol token, bool fail) const {
  if (token.Null()) return "";
  int i;
  if (!FindDataIndex(token, i)) {
    if (sVerboseNotify) TheDebug.Notify(kNoticeLocale, "no text for %s", token);
    return nullptr;
  }
  return mStrTable[i];
}

const char* Localize(Symbol token, bool* found) {
  const char* text = TheLocale.Localize(token, false);
  if (found) *found = text != nullptr;
  return text ? text : token.Str();
}

const char* LocalizeSeparatedInt(int n) {
  static char sBuf[50];
  bool found;
  const char* sep = Localize("locale_separator", &found);
  if (!found) sep = ",";
  if (!*sep) {
    std::snprintf(sBuf, sizeof(sBuf), "%i", n);
    return sBuf;
  }
  // Digits from the last, the separator before every group of three.
  char rev[50];
  int len = 0;
  unsigned int u = n < 0 ? 0u - unsigned(n) : unsigned(n);
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) rev[len++] = sep[0];
    rev[len++] = char('0' + u % 10);
    u /= 10;
    digits++;
  } while (u);
  if (n < 0) rev[len++] = '-';
  for (int i = 0; i < len; i++) sBuf[i] = rev[len - 1 - i];
  sBuf[len] = 0;
  return sBuf;
}

const char* LocalizeFloat(const char* fmt, float x) {
  static char sBuf[50];
  const char* text = MakeString(fmt, x);
  bool found;
  const char* sep = Localize("locale_decimal_separator", &found);
  // An empty separator would cut the number at its point: it keeps the point instead.
  if (!found || !*sep || *sep == '.') return text;
  std::snprintf(sBuf, sizeof(sBuf), "%.49s", text);
  if (char* point = std::strchr(sBuf, '.')) *point = sep[0];
  return sBuf;
}

const char* LocalizeOrdinal(int n, LocaleGender gender, LocaleNumber number) {
  const char* text = LocalizeSeparatedInt(n);
  int len = int(std::strlen(text));
  char last = len > 0 ? text[len - 1] : '0';
  char before = len > 1 ? text[len - 2] : '0';
  Symbol lang = SystemLanguage();
  const char* suffix = "";
  if (lang == "eng") {
    if (before != '1' && last == '1') suffix = "st";
    else if (before != '1' && last == '2') suffix = "nd";
    else if (before != '1' && last == '3') suffix = "rd";
    else suffix = "th";
  } else if (lang == "fre") {
    suffix = n == 1 ? (gender == LocaleGenderMasculine ? "er" : "re") : "e";
  } else if (lang == "deu") {
    suffix = ".";
  } else if (lang == "esl" || lang == "ita") {
    suffix = number != LocaleSingular ? "\xC2\xB0s" : "\xC2\xB0";
  }
  return MakeString("%s%s", text, suffix);
}
