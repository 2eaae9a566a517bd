// SymbolOrder: the order of symbols by their texts, for containers whose order must not depend on
// where the texts happen to be stored (saved bytes, rows every console builds alike).
#pragma once

#include <cstring>

#include "util/Symbol.h"

struct SymbolTextLess {
  bool operator()(Symbol a, Symbol b) const { return std::strcmp(a.Str(), b.Str()) < 0; }
};
