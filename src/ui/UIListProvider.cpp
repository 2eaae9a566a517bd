// UIListProvider: the default lookup of a row by its symbol.
#include "ui/UIListProvider.h"

int UIListProvider::DataIndex(Symbol sym) const {
  int n = NumData();
  for (int i = 0; i < n; i++) {
    if (DataSymbol(i) == sym) return i;
  }
  return -1;
}
