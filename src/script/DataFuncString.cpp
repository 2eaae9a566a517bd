// Built-in script functions: strings and symbols, printing and formatting, localised text,
// colours, the date and random numbers.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "math/Rand.h"
#include "platform/DateTime.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// search_replace builds its text in a buffer of this size (the terminator included).
const int kReplaceBufSize = 2048;

// The evaluated text of argument i, copied: evaluating later arguments may free the original.
String TextArg(const DataArray* a, int i) { return String(a->Str(i)); }

// A 0-1 colour component as a byte: x × 255 toward zero, kept to 8 bits.
uint32_t ColorByte(float x) {
  float v = x * 255.0f;
  // NaN fails both comparisons of the range test below, so it needs a test of its own.
  if (std::isnan(v)) return 0;
  // Converting a float outside the range of int is undefined, so such values give 0 before the
  // cast. Inside the range the byte wraps instead of clamping: 2.0 gives 510, which is 0x1FE and
  // leaves 254.
  if (v >= 2147483647.0f || v <= -2147483648.0f) return 0;
  return uint32_t(int(v)) & 0xFF;
}

// The evaluated values of elements from on, printed with texts plain.
String Sprint(const DataArray* a, int from) {
  String s;
  for (int i = from; i < a->Size(); i++) a->Evaluate(i).Print(s, true);
  return s;
}

// Needs element 1 to exist, so both callers check with DataHasArgs first. The remaining arguments
// are evaluated in order, each fed to the format before the next one is evaluated.
const char* Sprintf(const DataArray* a) {
  FormatString fs(a->Str(1));  // the format is copied at once
  for (int i = 2; i < a->Size(); i++) fs << a->Evaluate(i);
  return fs.Str();
}

DataNode DataSymbol(DataArray* a) {
  if (!DataHasArgs(a, 1)) return Symbol();
  return a->ForceSym(1);
}

DataNode DataStrlen(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  // Counts bytes up to the terminator, not characters.
  return int(std::strlen(a->Str(1)));
}

DataNode DataStrElem(DataArray* a) {
  if (!DataHasArgs(a, 2)) return Symbol();
  String s = TextArg(a, 1);
  int i = a->Int(2);
  // The index is checked against the length before s[i] is read; a refused one gives the empty
  // symbol.
  if (!DataArgIndex(a, i, s.length(), "a text of %d bytes")) return Symbol();
  char one[2] = {s[i], 0};
  return Symbol(one);
}

DataNode DataSubStr(DataArray* a) {
  if (!DataHasArgs(a, 3)) return "";
  String s = TextArg(a, 1);
  int start = a->Int(2);
  int len = a->Int(3);
  return s.substr(start, len);
}

DataNode DataFindSubStr(DataArray* a) {
  if (!DataHasArgs(a, 2)) return -1;
  String s = TextArg(a, 1);
  // The last argument needs no copy, since nothing is evaluated between fetching it and using it.
  return s.find(a->Str(2));
}

DataNode DataHasSubStr(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  String s = TextArg(a, 1);
  // strstr finds an empty pattern at the start of any text, so an empty argument 2 gives 1.
  return int(std::strstr(s.c_str(), a->Str(2)) != nullptr);
}

DataNode DataHasAnySubStr(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  String s = TextArg(a, 1);
  DataArrayArg patterns(a, 2);
  if (!patterns) return 0;
  // Stops at the first hit, so later patterns are not evaluated. An empty list gives 0.
  for (int i = 0; i < patterns->Size(); i++) {
    if (std::strstr(s.c_str(), patterns->Str(i))) return 1;
  }
  return 0;
}

DataNode DataStartsWith(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  String s = TextArg(a, 1);
  String prefix = TextArg(a, 2);
  // An optional third argument limits the comparison to that many bytes: "abcdef" against "abx"
  // with 2 compares only "ab" and gives 1. A count beyond the prefix takes in its terminator, so
  // "abc" against "ab" with 3 gives 0.
  int n = a->Size() > 3 ? a->Int(3) : prefix.length();
  // A negative count would turn into a huge size_t in the cast below.
  if (n < 0) return DataArgError(a, 0, "a negative length %d", n);
  return int(std::strncmp(s.c_str(), prefix.c_str(), size_t(n)) == 0);
}

DataNode DataStricmp(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  String x = TextArg(a, 1);
  // Returns an ordering, not a truth value: 0 when the texts are equal apart from case, otherwise
  // negative or positive.
  return strcasecmp(x.c_str(), a->Str(2));
}

DataNode DataSearchReplace(DataArray* a) {
  if (!DataHasArgs(a, 4)) return 0;
  String s = TextArg(a, 1), from = TextArg(a, 2), to = TextArg(a, 3);
  // One byte more than the buffer holds, to tell a result that does not fit.
  char buf[kReplaceBufSize + 1];
  bool replaced = SearchReplace(s.c_str(), from.c_str(), to.c_str(), buf, sizeof(buf));
  // A result of 2047 bytes passes untouched. One of 2048 bytes still fits the larger buffer, which
  // is how it is noticed, and is then cut to 2047.
  if (std::strlen(buf) >= size_t(kReplaceBufSize)) {
    DataFuncNotify(a, "the text is cut to %d bytes", kReplaceBufSize - 1);
    buf[kReplaceBufSize - 1] = 0;
  }
  // The text goes to the target in argument 4; the return value only tells whether something was
  // replaced.
  DataSetTarget(a, 4, DataNode(buf));
  return int(replaced);
}

DataNode DataAppendStr(DataArray* a) {
  if (!DataHasArgs(a, 2)) return "";
  String s = TextArg(a, 1);
  s += a->Str(2);
  DataNode r(s);
  // Argument 1 is both the source and the target: the joined text is stored back there and also
  // returned.
  DataSetTarget(a, 1, r);
  return r;
}

DataNode DataStrToLower(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  String s = TextArg(a, 1);
  s.ToLower();
  DataNode r(s);
  DataSetTarget(a, 1, r);
  return r;
}

// Turns a bit mask into the names of its flags. With macros A, B and C defined as 1, 2 and 4, a
// mask of 5 and the list (A B C) give "A|C".
DataNode DataStringFlags(DataArray* a) {
  if (!DataHasArgs(a, 2)) return "";
  int mask = a->Int(1);
  DataArrayArg names(a, 2);
  if (!names) return "";
  String s;
  for (int i = 0; i < names->Size(); i++) {
    Symbol name = names->Sym(i);
    DataArray* macro = DataGetMacro(name);
    // Int(0) below needs a first element, so an empty macro is treated like an undefined one: it
    // is reported and skipped, and the other names are still listed.
    if (!macro || macro->Size() < 1) {
      DataFuncNotify(a, "no macro %s", name);
      continue;
    }
    // One shared bit is enough, so a macro of 6 is listed for a mask of 2, while a macro of 0 is
    // not listed for any mask.
    if (macro->Int(0) & mask) {
      if (!s.empty()) s += "|";
      s += name.Str();
    }
  }
  return s;
}

DataNode DataSprint(DataArray* a) { return Sprint(a, 1); }

DataNode DataPrint(DataArray* a) {
  // The whole text is built before any of it is written, so whatever the arguments print while
  // being evaluated comes out ahead of it.
  TheDebug << Sprint(a, 1).c_str();
  return 0;
}

DataNode DataSprintf(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  return Sprintf(a);
}

DataNode DataPrintf(DataArray* a) {
  if (DataHasArgs(a, 1)) TheDebug << Sprintf(a);
  return 0;
}

DataNode DataLocalize(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  return Localize(a->Sym(1), nullptr);
}

DataNode DataLocalizeSeparatedInt(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  return LocalizeSeparatedInt(a->Int(1));
}

DataNode DataLocalizeFloat(DataArray* a) {
  if (!DataHasArgs(a, 2)) return "";
  String fmt = TextArg(a, 1);
  return LocalizeFloat(fmt.c_str(), a->Float(2));
}

DataNode DataPackColor(DataArray* a) {
  if (!DataHasArgs(a, 3)) return 0;
  uint32_t r = ColorByte(a->Float(1));
  uint32_t g = ColorByte(a->Float(2));
  uint32_t b = ColorByte(a->Float(3));
  // Red takes the low byte, then green, then blue. Components 1, 0.5 and 0 become 255, 127 and 0,
  // packed as 0x007FFF.
  return int32_t(b << 16 | g << 8 | r);
}

DataNode DataUnpackColor(DataArray* a) {
  if (!DataHasArgs(a, 4)) return 0;
  uint32_t packed = uint32_t(a->Int(1));
  // Arguments 2 to 4 receive red, green and blue; the top byte is ignored. Packing dropped the
  // fraction, so a green of 0.5 comes back as 127/255, about 0.498.
  DataSetTarget(a, 2, float(packed & 0xFF) / 255.0f);
  DataSetTarget(a, 3, float(packed >> 8 & 0xFF) / 255.0f);
  DataSetTarget(a, 4, float(packed >> 16 & 0xFF) / 255.0f);
  return 0;
}

DataNode DataGetDateTime(DataArray* a) {
  DateTime now;
  GetDateAndTime(now);
  const int fields[] = {now.Year(),   now.Month(),  now.Day(),
                        now.Hour(),   now.Minute(), now.Second()};
  // The targets are optional and filled in the order of fields, so two arguments receive just the
  // year and month. The limit of 6 keeps the index inside the table; further arguments are
  // ignored.
  for (int i = 1; i < a->Size() && i <= 6; i++) DataSetTarget(a, i, fields[i - 1]);
  return int32_t(now.ToCode());
}

DataNode DataRandomInt(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  int lo = a->Int(1), hi = a->Int(2);
  // The upper bound is excluded, so equal bounds leave nothing to pick from and are answered here
  // with a notice.
  if (lo == hi) return DataArgError(a, lo, "the range [%d, %d) is empty; gives %d", lo, hi, lo);
  return RandomInt(lo, hi);
}

DataNode DataRandomFloat(DataArray* a) {
  if (a->Size() == 1) return RandomFloat();
  // Size counts element 0 too, so 2 means a single argument, which is reported and never
  // evaluated.
  if (a->Size() == 2) return DataArgError(a, RandomFloat(), "needs no argument or two; reads as if it had none");
  float lo = a->Float(1);
  return RandomFloat(lo, a->Float(2));
}

DataNode DataRandom(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  // Only the chosen argument is evaluated, so the others have no side effects. With three
  // arguments Size is 4 and the index is 1, 2 or 3.
  return a->Evaluate(RandomInt(1, a->Size()));
}

DataNode DataRandomSeed(DataArray* a) {
  if (DataHasArgs(a, 1)) SeedRand(a->Int(1));
  return 0;
}

// Ties each script name to its function. A new function needs a row here, since
// DataInitStringFuncs registers just what this table holds.
const DataFuncEntry kStringFuncs[] = {
    {"symbol", DataSymbol},
    {"strlen", DataStrlen},
    {"str_elem", DataStrElem},
    {"substr", DataSubStr},
    {"find_substr", DataFindSubStr},
    {"has_substr", DataHasSubStr},
    {"has_any_substr", DataHasAnySubStr},
    {"startswith", DataStartsWith},
    {"stricmp", DataStricmp},
    {"search_replace", DataSearchReplace},
    {"append_str", DataAppendStr},
    {"tolower", DataStrToLower},
    {"string_flags", DataStringFlags},
    {"sprint", DataSprint},
    {"print", DataPrint},
    {"sprintf", DataSprintf},
    {"printf", DataPrintf},
    {"localize", DataLocalize},
    {"localize_separated_int", DataLocalizeSeparatedInt},
    {"localize_float", DataLocalizeFloat},
    {"pack_color", DataPackColor},
    {"unpack_color", DataUnpackColor},
    {"get_date_time", DataGetDateTime},
    {"random_int", DataRandomInt},
    {"random_float", DataRandomFloat},
    {"random", DataRandom},
    {"random_seed", DataRandomSeed},
};
}  // namespace

void DataInitStringFuncs() { DataRegisterFuncs(kStringFuncs); }
