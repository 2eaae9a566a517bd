// DataFile: reading script files in their compiled binary form (.dtb, kept in a "gen" folder
// beside the text file), scrambled on disc and checked against the built-in digests, with read
// batches in which every file is read once.
#pragma once

class BinStream;
class DataArray;

// The binary form's path: a path holding ".dtb" is itself; any other P is
// "<FileGetPath(P)>/gen/<FileGetBase(P)>.dtb". isBinary is set true.
const char* CachedDataFile(const char* path, bool& isBinary);

// Reads one scrambled array-pointer framing from the stream, naming the arrays after name; null
// when the stream holds none or its data is refused. With dataOnly (outside data: downloads, the
// tool link) no directive runs and no macro expands.
DataArray* ReadCacheStream(BinStream& s, const char* name, bool dataOnly = false);

// Writes the array as a .dtb's content: the scrambling seed in the clear (-1 draws one), then the
// scrambled array-pointer framing.
void WriteCacheStream(BinStream& s, const DataArray* a, int seed = -1);

// Reads the script file's binary form. The caller owns one reference; null when the file cannot
// be opened, its read ends early or its data is refused. The whole file is read first: with a
// digest table registered its digest is checked before anything in it is loaded or run (a
// mismatch, or a file the table lacks, is disc error 3). Within a read batch each
// file is read once and later reads share its array. Downloaded content and console storage
// ("dlc/", "nand/") are outside data: not checked, and read running nothing. The flag has no
// effect.
DataArray* DataReadFile(const char* path, bool fail = true);

// A read batch lasts from BeginDataRead to FinishDataRead, which releases the arrays it kept.
void BeginDataRead();
void FinishDataRead();
bool DataReading();
