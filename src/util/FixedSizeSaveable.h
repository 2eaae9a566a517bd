// FixedSizeSaveable: the base of every record of the save file. A record's length depends only on
// the save version it is written for, never on its contents: symbols take 50-byte fields and lists
// a count, their items and zero bytes up to their capacity. Records carry no revision of their own;
// every Load is handed the file's save version.
//
// The records' own readers are strict: a count past its capacity, a symbol field too long for its
// 50 bytes or a stream that breaks off is damage, and the record keeps what it held before.
#pragma once

#include <cstring>

#include "platform/Debug.h"
#include "util/Symbol.h"

class BinStream;

inline constexpr NoticeArea kNoticeSave{"save"};  // the save file and its records

class FixedSizeSaveable {
 public:
  // Symbols in the order of their text, so that a record's bytes do not depend on the run.
  struct ByText {
    bool operator()(const Symbol& a, const Symbol& b) const { return std::strcmp(a.Str(), b.Str()) < 0; }
  };

  // A symbol field: a 32-bit length, the text, zero bytes up to 50 in all.
  static constexpr int kSymbolFieldSize = 50;
  static constexpr int kMaxSymbolFieldText = kSymbolFieldSize - 4;
  // The layouts a record answers sizes for, and the one it writes.
  static constexpr int kOldestSizedVersion = 0;
  static constexpr int kCurrentVersion = 47;

  // What a strict reader found.
  enum LoadResult {
    kLoadOK = 0,
    kLoadTruncated,        // the stream broke off inside the record
    kLoadPastCapacity,     // a count outside 0 to the list's capacity
    kLoadSymbolTooLong,    // a symbol field longer than its 50 bytes
    kLoadUnknownVersion,   // a save version no layout is known for
    kLoadUnreadable,       // records the program cannot take in now (their definitions are missing)
  };

  virtual ~FixedSizeSaveable() {}
  virtual void Save(BinStream& s) const = 0;
  virtual void Load(BinStream& s, int version) = 0;

  // n zero bytes, in blocks of 1,024 while more than that remain; nothing for n <= 0.
  static void PadStream(BinStream& s, int n);
  // Reads and drops n bytes in the same way.
  static void DepadStream(BinStream& s, int n);
  // The symbol as a stream string, padded to the field's 50 bytes (a text over 46 characters is
  // written whole, unpadded).
  static void SaveSymbol(BinStream& s, const Symbol& sym);
  // The caller presets sym to the empty symbol.
  static void LoadSymbol(BinStream& s, Symbol& sym);

  // The version records are read with by operator>>: the version of the file being (or last)
  // loaded, the current one before any load. The save-device manager sets it.
  static int LoadVersion() { return sLoadVersion; }
  static void SetLoadVersion(int version) { sLoadVersion = version; }

  // Strict readers for the records. A symbol field whose length is over 46 is refused before its
  // text is read; a count outside 0 to capacity is refused. Each answers kLoadOK or the damage.
  static LoadResult ReadSymbolField(BinStream& s, Symbol& sym);
  static LoadResult ReadListCount(BinStream& s, int capacity, int& n);
  // kLoadTruncated once the stream has failed, else kLoadOK.
  static LoadResult StreamResult(BinStream& s);
  // A symbol a record can take in: its text fits the field.
  static bool FitsSymbolField(const Symbol& sym);
  // The result's words for a notice.
  static const char* LoadResultText(LoadResult result);

 private:
  static int sLoadVersion;
};

BinStream& operator<<(BinStream& s, const FixedSizeSaveable& record);
// Loads with LoadVersion().
BinStream& operator>>(BinStream& s, FixedSizeSaveable& record);
