// UIListProvider: the defaults every provider keeps, and the script array provider.
#include "ui/UIListProvider.h"

#include <algorithm>

#include "render/Mesh.h"
#include "script/DataArray.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

// Supplies neutral answers for providers that override little, with empty text and default
// materials, and serves a script array by shifting each data index by a fixed offset.
void UIListProvider::Text(int, int, UIListLabel*, UILabel* label) const {
  if (label) label->SetTextToken(Symbol());
}

RndMat* UIListProvider::Mat(int, int, UIListMesh* slot) const { return slot ? slot->DefaultMat() : nullptr; }

void UIListProvider::UpdateExtendedText(int, int, UILabel* label) const {
  if (label) label->SetTextToken(Symbol());
}

void UIListProvider::UpdateExtendedMesh(int, int, RndMesh* mesh) const {
  if (mesh) mesh->SetMat(nullptr);
}

// A linear scan, so with duplicate symbols the lowest index wins.
int UIListProvider::DataIndex(Symbol sym) const {
  int n = NumData();
  for (int i = 0; i < n; i++) {
    if (DataSymbol(i) == sym) return i;
  }
  return -1;
}

// A negative offset becomes 0, and the reference taken here is released in the destructor.
DataProvider::DataProvider(DataArray* data, int offset) : mData(data), mOffset(std::max(0, offset)) {
  if (mData) mData->AddRef();
}

DataProvider::~DataProvider() {
  if (mData) mData->Release();
}

int DataProvider::NumData() const { return mData ? std::max(0, mData->Size() - mOffset) : 0; }

// With offset 2, data 0 reads array element 2. Out of range indices and empty inner arrays give
// the empty symbol.
Symbol DataProvider::DataSymbol(int data) const {
  int i = data + mOffset;
  if (!mData || data < 0 || i >= mData->Size()) return Symbol();
  if (mData->Type(i) == kDataArray) {
    DataArray* a = mData->Array(i);
    return a && a->Size() > 0 ? a->ForceSym(0) : Symbol();
  }
  return mData->ForceSym(i);
}

void DataProvider::Text(int, int data, UIListLabel*, UILabel* label) const {
  if (label) label->SetTextToken(DataSymbol(data));
}

// Disabling works by symbol, so every entry sharing a disabled symbol is inactive.
bool DataProvider::IsActive(int data) const {
  return std::find(mDisabled.begin(), mDisabled.end(), DataSymbol(data)) == mDisabled.end();
}
