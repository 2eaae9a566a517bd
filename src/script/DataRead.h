// DataRead: the script text reader (.dta) with its preprocessor; the writer is DataPrint.h.
#pragma once

class BinStream;
class DataArray;

// How a text is read.
enum DataReadMode {
  // Script and configuration text: macros expand; directives are carried out (includes and
  // merges read their files, #autorun bodies run at once).
  kDataReadScript,
  // Outside input (downloads, network, MIDI text events): every directive is refused with a
  // notice and its operands dropped, symbols stay symbols, nothing runs, and the conditional
  // stack of script reads is neither used nor changed. Commands, variables and property paths
  // keep their kinds as values.
  kDataReadDataOnly,
  // The compiler's form: symbols do not expand and directives become kept directive nodes.
  kDataReadCompile,
};

// Parses a text named "<unnamed>"; the caller owns the reference. Null when the text is
// malformed (an unclosed bracket, string or comment, nesting too deep): nothing half-read is
// returned. Every fault is reported with the file and line.
DataArray* DataReadString(const char* text, DataReadMode mode = kDataReadScript);
// The rest of a stream, naming the arrays after the stream.
DataArray* DataReadStream(BinStream* stream, DataReadMode mode = kDataReadScript);
// The same over size bytes, naming the arrays after name (includes resolve relative to it).
DataArray* DataReadBuffer(const char* bytes, int size, const char* name,
                          DataReadMode mode = kDataReadScript);
// Reads a file named relative to the directory of the file being read now (or of "." outside a
// read) in its binary form (DataReadFile, DataFile.h); used by includes and merges. The flag has
// no effect.
DataArray* ReadEmbeddedFile(const char* name, bool fail = true);
