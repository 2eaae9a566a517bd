// DataBinary: the binary form of script values and arrays (the .dtb content), big-endian through
// BinStream: an array is int16 count, int16 line, int16 reserved and the nodes; a node is its kind
// as an int32 and a payload by kind. Kept preprocessor directives are carried out while loading.
#pragma once

class BinStream;
class DataArray;

// Array pointer framing: one byte, 1 when an array follows and 0 for null, then the array.
BinStream& operator<<(BinStream& s, const DataArray* a);
// Null for a null pointer and for data that is refused (with a notice).
BinStream& operator>>(BinStream& s, DataArray*& a);

// Arrays nest at most this deep in the binary form; deeper data is refused.
constexpr int kDataMaxLoadDepth = 200;

// While set, loads read outside data (downloads, the tool link): every directive is refused with
// a notice and dropped with its operand, and no symbol expands as a macro.
void DataSetLoadDataOnly(bool dataOnly);
bool DataLoadDataOnly();
// An array of outside data in its binary form (an array, no pointer framing), read data only and
// named after file; null, with nothing kept, when the stream fails or its bytes make no array.
DataArray* DataLoadOutsideArray(BinStream& s, const char* file);

// Directives refused so far in outside data; a reader that must refuse the whole of data holding
// any compares the count before and after its load.
int DataLoadRefusedDirectives();
