// DataOutside: walks over the nodes with an explicit depth, so that hostile nesting never runs
// the walk deeper than its bound.
#include "script/DataOutside.h"

#include "script/DataArray.h"

namespace {

bool Runs(DataType t) { return t == kDataCommand || t == kDataProperty || t == kDataVar; }

bool Plain(DataType t) {
  return t == kDataInt || t == kDataFloat || t == kDataSymbol || t == kDataString || t == kDataArray;
}

// Counts the nodes into nodes; null when every node is plain and within the bounds.
const char* Walk(const DataArray* a, int depth, int maxDepth, int maxNodes, int& nodes) {
  if (depth > maxDepth) return "it nests too deep";
  nodes += a->Size();
  if (nodes > maxNodes) return "it holds too many values";
  for (int i = 0; i < a->Size(); i++) {
    DataType t = a->Type(i);
    if (Runs(t)) return "it holds script code";
    if (!Plain(t)) return "it holds a value that is not plain data";
    if (t == kDataArray) {
      if (const char* why = Walk(a->Node(i).LiteralArray(), depth + 1, maxDepth, maxNodes, nodes)) return why;
    }
  }
  return nullptr;
}

bool HoldsCode(const DataArray* a, int depth, int maxDepth) {
  if (depth > maxDepth) return true;
  for (int i = 0; i < a->Size(); i++) {
    DataType t = a->Type(i);
    if (Runs(t)) return true;
    if (t == kDataArray && HoldsCode(a->Node(i).LiteralArray(), depth + 1, maxDepth)) return true;
  }
  return false;
}

}  // namespace

bool DataHoldsCode(const DataArray* a, int maxDepth) { return a && HoldsCode(a, 0, maxDepth); }

const char* DataCheckPlain(const DataArray* a, int maxDepth, int maxNodes) {
  if (!a) return "there is no data";
  int nodes = 0;
  return Walk(a, 0, maxDepth, maxNodes, nodes);
}
