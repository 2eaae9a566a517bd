// WiiCommerceMgr: opening and closing the shop connection with the HTTP library under it.
#include "platform/WiiCommerceMgr.h"

#include "sdk/nhttp/NHTTP.h"
#include "util/MemMgr.h"

WiiCommerceMgr TheWiiCommerceMgr;

namespace {
constexpr uint32_t kHttpPriority = 17;
void* HttpAlloc(uint32_t size, int align) { return MemAlloc(int(size), align); }
void HttpFree(void* block) { MemFree(block); }
}  // namespace

bool WiiCommerceMgr::InitCommerce(Cvn::Object*) {
  if (!mOpen) mOpen = NHTTPStartup(HttpAlloc, HttpFree, kHttpPriority) == NHTTP_ERROR_NONE;
  return mOpen;
}

void WiiCommerceMgr::DestroyCommerce() {
  if (mOpen) NHTTPCleanupAsync();
  mOpen = false;
}
