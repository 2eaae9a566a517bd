// DataBinary: the binary form of script arrays and values in a stream. This is the part that
// saved objects need: the encoding, without the directives a compiled script file carries out
// while it loads.
#pragma once

class BinStream;
class DataArray;

// The array pointer framing: one byte (1 when an array follows, 0 for null), then the array: an
// int16 count, the int16 line and reserved fields, and each node as its int32 kind and payload.
BinStream& operator<<(BinStream& s, const DataArray* a);
// A new array (the caller owns its reference), or null for the null framing and for damaged
// data (with a notice). Objects are named against the current script directory.
BinStream& operator>>(BinStream& s, DataArray*& a);
