// FixedSizeSaveable: the base of every record of the save file. A record's length depends only on
// the save version it is written for, never on its contents: symbols take 50-byte fields and lists
// a count, their items and zero bytes up to their capacity. Records carry no revision of their own;
// every Load is handed the file's save version.
#pragma once

class BinStream;
class Symbol;

class FixedSizeSaveable {
 public:
  // A symbol field: a 32-bit length, the text, zero bytes up to 50 in all.
  static constexpr int kSymbolFieldSize = 50;
  static constexpr int kMaxSymbolFieldText = kSymbolFieldSize - 4;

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
};

BinStream& operator<<(BinStream& s, const FixedSizeSaveable& record);
// Loads with the save-device manager's current save version.
BinStream& operator>>(BinStream& s, FixedSizeSaveable& record);
