// DataOutside: what a reader of outside data (downloads, the network, downloaded content) checks
// before it reads a value: the accessors of DataNode evaluate commands, property paths and
// variables, so data from outside must hold none, and its size and depth are bounded.
#pragma once

class DataArray;

// True when reading a value of a, at any depth, could run script or read script state (a
// command, a property path or a variable), or when a nests deeper than maxDepth.
bool DataHoldsCode(const DataArray* a, int maxDepth);

// Null when a holds only plain values (integers, floats, symbols, strings and arrays of them),
// nests at most maxDepth arrays below itself and holds at most maxNodes nodes in all; otherwise
// why not, for a notice.
const char* DataCheckPlain(const DataArray* a, int maxDepth, int maxNodes);
