// UIResource: counting the users of a shared scene file and loading it for the first.
#include "ui/UIResource.h"

#include <cstring>

UIResource::UIResource(const FilePath& path) : mRefCount(0), mResourcePath(path) {}

UIResource::~UIResource() { ForceRelease(); }

void UIResource::Load(bool async) {
  if (mRefCount > 0) {
    if (!async) PostLoad();
    return;
  }
  // LoadFile settles a finished load first and shares a finished loader of the file.
  if (!mResourcePath.empty()) mDir.LoadFile(mResourcePath, async, true, kLoadFront);
  if (!async) PostLoad();
}

void UIResource::PostLoad() {
  if (mRefCount == 0 && mDir.GetLoader()) mDir.Settle();
  mRefCount++;
}

void UIResource::Release() {
  if (!mDir) return;
  if (--mRefCount <= 0) ForceRelease();
}

void UIResource::ForceRelease() {
  mRefCount = 0;
  // A finished load is taken and let go of; an unfinished one is abandoned.
  mDir = nullptr;
}

bool UIResource::Compare(const UIResource* a, const UIResource* b) {
  return std::strcmp(a->mResourcePath.c_str(), b->mResourcePath.c_str()) < 0;
}
