// HttpWii: slots, the body buffer the library asks for, and how a request's state becomes a
// percentage or its end.
#include "util/HttpWii.h"

#include <cstdint>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/WiiCommerceMgr.h"
#include "script/DataArray.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// Runs GET requests through the NHTTP library, each in a slot whose number indexes a set of
// parallel arrays; a slot is taken while its mConnections entry is set. Init loads the settings
// and the root certificate, GetFileAsync claims a slot and starts the request, and the caller then
// polls CompleteAsync until it ends. Those polls drive the library, which asks ConnectionCallback
// for a body buffer. Success, failure, stall and cancel all pass through FreeSlot, which makes the
// slot available again.
HttpWii TheHttpWii;

namespace {
// These errors make CompleteAsync close the console's connection as well; other failures end just
// the one request.
bool IsConnectionError(int e) { return e == NHTTP_ERROR_DNS || e == NHTTP_ERROR_CONNECT || e == NHTTP_ERROR_NETWORK; }
bool Succeeded(int code) { return code >= 200 && code < 300; }
}  // namespace

HttpWii::HttpWii() : mCertificate(nullptr), mCertificateSize(0), mServerConfig(nullptr), mMaxBody(kDefaultMaxBody) {
  for (int i = 0; i < kNumSlots; i++) {
    mDownloadBuffer[i] = nullptr;
    mDownloadSize[i] = 0;
    mOwnsBuffer[i] = false;
    mConnections[i] = nullptr;
    mLastReceived[i] = 0;
  }
}

HttpWii::~HttpWii() {
  // The process is ending: the library and the heaps may be gone; nothing is handed back.
}

// Requests are cancelled before the certificate and the configuration go. Every pointer is
// cleared, so a second call, or the one at the head of Init, finds nothing left to free.
void HttpWii::Terminate() {
  for (int i = 0; i < kNumSlots; i++) CancelAsync(i);
  MemFree(mCertificate);
  mCertificate = nullptr;
  mCertificateSize = 0;
  if (mServerConfig) mServerConfig->Release();
  mServerConfig = nullptr;
}

void HttpWii::Init() {
  Terminate();
  mMaxBody = kDefaultMaxBody;
  if (DataArray* http = SystemConfig("net", "http")) http->FindData("max_body", mMaxBody, false);
  DataArray* init = SystemConfig("store", "netcache_init");
  if (!init) return;
  DataArray* def = init->FindArray("default_server", false);
  if (!def || def->Size() < 2) return;
  DataArray* server = SystemConfig("store", "netcache_init", "servers", def->ForceSym(1));
  if (!server) return;
  mServerConfig = server;
  // The reference is held until Terminate, even when one of the returns below leaves no
  // certificate loaded.
  mServerConfig->AddRef();
  const char* keyPath = nullptr;
  if (!server->FindData("key_path2", keyPath, false) || !keyPath) return;
  File* f = NewFile(keyPath, kFileRead);
  if (f && !f->Fail() && f->Size() > 0) {
    int size = f->Size();
    mCertificate = static_cast<char*>(MemAlloc(size, 32));
    // A short read drops the buffer, so from here a non-null mCertificate means the whole file was
    // read.
    if (f->Read(mCertificate, size) == size) {
      mCertificateSize = size;
    } else {
      MemFree(mCertificate);
      mCertificate = nullptr;
    }
  }
  if (!mCertificate) {
    TheDebug.Notify(kNoticeNet, "https: no root certificate in %s: every download will fail", keyPath);
  }
  delete f;
}

// Keeps its own copy, so the caller may free pem afterwards. A null pem or a size of zero or less
// leaves no certificate at all.
void HttpWii::SetRootCertificate(const char* pem, int size) {
  MemFree(mCertificate);
  mCertificate = nullptr;
  mCertificateSize = 0;
  if (!pem || size <= 0) return;
  mCertificate = static_cast<char*>(MemAlloc(size, 32));
  std::memcpy(mCertificate, pem, size_t(size));
  mCertificateSize = size;
}

int HttpWii::GetFileAsync(const char* url, void* buffer, int size) {
  if (!TheWiiCommerceMgr.ShopConnectionOpen()) return -1;
  int slot = 0;
  while (slot < kNumSlots && mConnections[slot]) slot++;
  if (slot == kNumSlots) return -1;
  // The slot number travels as the user parameter, which ConnectionCallback reads back to find its
  // arrays.
  NHTTPConnectionHandle c = NHTTPCreateConnection(url, NHTTP_REQMETHOD_GET, static_cast<char*>(buffer),
                                                  buffer ? uint32_t(size) : 0, ConnectionCallback,
                                                  reinterpret_cast<void*>(intptr_t(slot)));
  if (!c) return -1;
  // The server's certificate must chain to the configured root; without one the library refuses
  // to start the request. No client certificate exists on this host.
  if (mCertificate) NHTTPSetRootCA(c, mCertificate, uint32_t(mCertificateSize));
  NHTTPSetBodyLimit(c, uint32_t(mMaxBody));
  // The slot is filled in before the start, because the callback ignores a connection it doesn't
  // find here and FreeSlot needs the handle if the start fails.
  mConnections[slot] = c;
  mDownloadBuffer[slot] = static_cast<char*>(buffer);
  mDownloadSize[slot] = buffer ? size : 0;
  mOwnsBuffer[slot] = false;
  if (NHTTPStartConnection(c) != NHTTP_ERROR_NONE) {
    FreeSlot(slot);
    return -1;
  }
  // A fresh stall clock: the slot's last request must not count against this one.
  mStallTimers[slot].Reset();
  mLastReceived[slot] = 0;
  return slot;
}

int HttpWii::ConnectionCallback(NHTTPConnectionHandle conn, NHTTPConnectionEvent event, void* arg) {
  HttpWii& h = TheHttpWii;
  int slot = int(reinterpret_cast<intptr_t>(NHTTPGetUserParam(conn)));
  if (slot < 0 || slot >= kNumSlots || h.mConnections[slot] != conn) return 0;
  NHTTPBodyBufArg* body = static_cast<NHTTPBodyBufArg*>(arg);
  if (event == NHTTP_EVENT_BODY_RECV_BUF) {
    // The server's length is believed only as far as the configured limit: past it, nothing is
    // allocated and the request fails.
    if (body->mContentLength > h.mMaxBody) {
      TheDebug.Notify(kNoticeNet, "https: a body of %d bytes is refused (at most %d)", int(body->mContentLength),
                                 h.mMaxBody);
      return 0;
    }
    // A buffer from the caller is already with the library, and a length of zero or less gives
    // nothing to allocate.
    if (body->mContentLength <= 0 || h.mDownloadBuffer[slot]) return 0;
    int length = int(body->mContentLength);
    h.mDownloadBuffer[slot] = static_cast<char*>(MemAlloc(length, 32));
    h.mDownloadSize[slot] = length;
    h.mOwnsBuffer[slot] = true;
    body->mBuffer = h.mDownloadBuffer[slot];
    body->mLength = uint32_t(length);
  } else if (event == NHTTP_EVENT_BODY_RECV_DONE) {
    h.mDownloadBuffer[slot] = body->mBuffer;
    h.mDownloadSize[slot] = int(body->mLength);
  }
  return 0;
}

void HttpWii::FreeSlot(int slot) {
  if (mConnections[slot]) NHTTPDeleteConnection(mConnections[slot]);
  mConnections[slot] = nullptr;
  if (mOwnsBuffer[slot]) MemFree(mDownloadBuffer[slot]);
  mDownloadBuffer[slot] = nullptr;
  mDownloadSize[slot] = 0;
  mOwnsBuffer[slot] = false;
  mStallTimers[slot].Reset();
}

int HttpWii::CompleteAsync(int slot, unsigned int& bytes, char** body) {
  if (slot < 0 || slot >= kNumSlots || !mConnections[slot]) return -1;
  Timer& stall = mStallTimers[slot];
  if (!stall.Running()) stall.Start();
  NHTTPPoll();
  NHTTPConnectionHandle c = mConnections[slot];
  uint32_t received = 0;
  int64_t length = -1;
  NHTTPGetConnectionProgress(c, &received, &length);
  int error = NHTTPGetConnectionError(c);
  int code = NHTTPGetResultCode(c);
  // The library's own status counts only once the announced length has arrived; until then the
  // request is treated as still receiving.
  int status = length >= 0 && received >= length ? NHTTPGetConnectionStatus(c) : NHTTP_STATUS_RECEIVING_BODY;
  if (NHTTPGetConnectionStatus(c) == NHTTP_STATUS_ERROR) status = NHTTP_STATUS_ERROR;
  // Any answer but success is a failure: an error page is not the file asked for.
  bool failed = status == NHTTP_STATUS_ERROR || (error != NHTTP_ERROR_NONE && error != NHTTP_ERROR_BUSY) ||
                (code != 0 && !Succeeded(code));
  if (!failed && status == NHTTP_STATUS_COMPLETE) {
    bytes = received;
    if (body) {
      *body = mDownloadBuffer[slot];
      // Ownership is given up before FreeSlot, which would otherwise free the buffer just handed
      // over. Without a body pointer, an allocated buffer is freed with the slot.
      mOwnsBuffer[slot] = false;
    }
    FreeSlot(slot);
    return 100;
  }
  if (failed) {
    FreeSlot(slot);
    if (IsConnectionError(error)) ThePlatformMgr.CloseNintendoConnection(true);
    return -1;
  }
  // Any change in the byte count restarts the clock, so a slow download may take longer than
  // kStallMs in total.
  if (received != mLastReceived[slot]) {
    stall.Restart();
  } else if (stall.SplitMs() > kStallMs) {
    CancelAsync(slot);
    return 0;
  }
  mLastReceived[slot] = received;
  if (length <= 0) return 0;
  // 3000 of 4000 bytes gives 75. The cap at 99 keeps 100 for a finished request, even when all
  // bytes are in but the status isn't complete yet.
  int percent = int(double(received) / double(length) * 100.0);
  return percent < 99 ? percent : 99;
}

bool HttpWii::CancelAsync(int slot) {
  if (slot < 0 || slot >= kNumSlots || !mConnections[slot]) return false;
  bool ok = NHTTPCancelConnection(mConnections[slot]) == NHTTP_ERROR_NONE;
  // The slot is freed even when the library reports that the cancel failed.
  FreeSlot(slot);
  return ok;
}
