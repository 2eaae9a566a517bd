// NHTTP: requests as curl easy handles in one multi handle, driven by NHTTPPoll; bodies go
// straight into the caller's buffer, or into one the callback gives once the length is known.
#include "sdk/nhttp/NHTTP.h"

#include <curl/curl.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Fetches HTTPS resources without blocking and lets the caller poll how far each request has come.
// A request is created, given its root certificate and started; its transfer then advances inside
// NHTTPPoll, where curl calls OnHeader and OnBody. HeadersDone settles where the body goes, and
// Finish closes the request once curl reports its end. A failure inside a curl callback is
// recorded in the connection by Fail, and the callback returns 0 to make curl stop. Handles are
// looked up in gConnections before use. The globals have no lock, so calls must not overlap.
struct NHTTPConnection {
  CURL* mEasy = nullptr;
  std::string mUrl;
  // Not owned: it comes from the caller or from the callback, and nothing here frees it. It must
  // stay valid until the request has ended.
  char* mBuffer = nullptr;
  uint32_t mLength = 0;
  NHTTPConnectionCallback mCallback = nullptr;
  void* mUserParam = nullptr;
  std::string mRootCA;
  uint32_t mBodyLimit = 16u << 20;
  int mStatus = NHTTP_STATUS_IDLE;
  int mError = NHTTP_ERROR_NONE;
  int mResultCode = 0;
  uint32_t mReceived = 0;
  int64_t mContentLength = -1;
  bool mHeadersDone = false;
  bool mDiscard = false;  // an error page: not the caller's body
  bool mInMulti = false;
  std::vector<char> mSpill;  // a body of undeclared length, until it is complete
};

namespace {
// Doubles as the started flag: non-null from NHTTPStartup to NHTTPCleanupAsync.
CURLM* gMulti = nullptr;
NHTTPAlloc gAlloc = nullptr;
NHTTPFree gFree = nullptr;
int gLastError = NHTTP_ERROR_NONE;
std::vector<NHTTPConnection*> gConnections;

// The first error wins. When a body overflows, OnBody records NHTTP_ERROR_BUFFULL; a later cancel
// calls this again, but the connection still reports BUFFULL.
void Fail(NHTTPConnection* c, int error) {
  if (c->mError == NHTTP_ERROR_NONE) c->mError = error;
  c->mStatus = NHTTP_STATUS_ERROR;
  gLastError = c->mError;
}

int ErrorOf(CURLcode r) {
  switch (r) {
    case CURLE_COULDNT_RESOLVE_HOST: return NHTTP_ERROR_DNS;
    case CURLE_COULDNT_CONNECT: return NHTTP_ERROR_CONNECT;
    case CURLE_OUT_OF_MEMORY: return NHTTP_ERROR_ALLOC;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return NHTTP_ERROR_SSL;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT: return NHTTP_ERROR_NETWORK;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return NHTTP_ERROR_HTTPPARSE;
    case CURLE_ABORTED_BY_CALLBACK: return NHTTP_ERROR_CANCELED;
    case CURLE_WRITE_ERROR: return NHTTP_ERROR_BUFFULL;
    default: return NHTTP_ERROR_SDK;
  }
}

bool Success(int code) { return code >= 200 && code < 300; }

// At the end of the headers: the result code, the declared length, and a buffer for the body.
void HeadersDone(NHTTPConnection* c) {
  c->mHeadersDone = true;
  long code = 0;
  curl_easy_getinfo(c->mEasy, CURLINFO_RESPONSE_CODE, &code);
  c->mResultCode = int(code);
  curl_off_t length = -1;
  curl_easy_getinfo(c->mEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  c->mContentLength = length;
  c->mStatus = NHTTP_STATUS_RECEIVING_BODY;
  // Redirects are not followed, so a 302 lands here as well as a 404. The request still ends as
  // COMPLETE, without any callback, and the caller tells it apart by the result code.
  if (!Success(c->mResultCode)) {
    c->mDiscard = true;
    return;
  }
  // A buffer given at creation is used as it is; its size is checked as the bytes arrive. With no
  // declared length there is nothing to ask for yet, so OnBody gathers the body in mSpill and
  // Finish asks for the buffer.
  if (c->mBuffer || length < 0) return;
  NHTTPBodyBufArg arg;
  arg.mContentLength = length;
  if (c->mCallback) c->mCallback(c, NHTTP_EVENT_BODY_RECV_BUF, &arg);
  // A declared length of 0 needs no buffer, so a null answer is a refusal only when bytes are due.
  if (length > 0 && (!arg.mBuffer || arg.mLength < uint64_t(length))) {
    Fail(c, NHTTP_ERROR_BUFFULL);
    return;
  }
  c->mBuffer = arg.mBuffer;
  c->mLength = arg.mLength;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  NHTTPConnection* c = static_cast<NHTTPConnection*>(user);
  size_t bytes = size * n;
  if (c->mStatus == NHTTP_STATUS_CONNECTING) c->mStatus = NHTTP_STATUS_RECEIVING_HEADER;
  // curl hands over one header line per call; the empty line, with or without the carriage return,
  // ends a block of headers.
  bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
  if (blank) {
    long code = 0;
    curl_easy_getinfo(c->mEasy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) HeadersDone(c);  // an interim 1xx answer has headers of its own
  }
  // Any count other than the bytes given makes curl abort the transfer, so a refused buffer stops
  // the request before its body is read.
  return c->mStatus == NHTTP_STATUS_ERROR ? 0 : bytes;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  NHTTPConnection* c = static_cast<NHTTPConnection*>(user);
  size_t bytes = size * n;
  if (c->mStatus == NHTTP_STATUS_ERROR) return 0;
  if (!c->mHeadersDone) HeadersDone(c);
  if (c->mStatus == NHTTP_STATUS_ERROR) return 0;
  if (c->mDiscard) return bytes;
  // Summed in 64 bits so that the comparison with the limits cannot wrap. With mLength 100 and 60
  // bytes received, a chunk of 40 gives 100 and fits; one of 41 gives 101 and fails the request.
  uint64_t total = uint64_t(c->mReceived) + bytes;
  if (c->mBuffer || c->mContentLength >= 0) {
    if (total > c->mLength) {
      Fail(c, NHTTP_ERROR_BUFFULL);
      return 0;
    }
    std::memcpy(c->mBuffer + c->mReceived, data, bytes);
  } else {
    if (total > c->mBodyLimit) {
      Fail(c, NHTTP_ERROR_BUFFULL);
      return 0;
    }
    c->mSpill.insert(c->mSpill.end(), data, data + bytes);
  }
  // The cast loses nothing: total is by now at most mLength or mBodyLimit, both 32-bit.
  c->mReceived = uint32_t(total);
  return bytes;
}

void Finish(NHTTPConnection* c, CURLcode r) {
  curl_multi_remove_handle(gMulti, c->mEasy);
  c->mInMulti = false;
  // An error recorded by a callback is more exact than curl's code, which would only say that the
  // write failed, so it is kept and r is ignored.
  if (c->mStatus == NHTTP_STATUS_ERROR) {
    gLastError = c->mError;
    return;
  }
  if (r != CURLE_OK) {
    Fail(c, ErrorOf(r));
    return;
  }
  if (!c->mHeadersDone) HeadersDone(c);
  if (c->mStatus == NHTTP_STATUS_ERROR) return;
  if (!c->mDiscard && !c->mBuffer && c->mContentLength < 0) {
    // A body without a declared length: its buffer once its length is known.
    NHTTPBodyBufArg arg;
    arg.mContentLength = int64_t(c->mSpill.size());
    if (c->mCallback) c->mCallback(c, NHTTP_EVENT_BODY_RECV_BUF, &arg);
    // An empty body passes even with a null buffer, as in HeadersDone. Otherwise the buffer must
    // hold the whole spill: 5000 gathered bytes need an mLength of at least 5000.
    if (!c->mSpill.empty() && (!arg.mBuffer || arg.mLength < c->mSpill.size())) {
      Fail(c, NHTTP_ERROR_BUFFULL);
      return;
    }
    if (!c->mSpill.empty()) std::memcpy(arg.mBuffer, c->mSpill.data(), c->mSpill.size());
    c->mBuffer = arg.mBuffer;
    c->mLength = arg.mLength;
    c->mSpill.clear();
    c->mSpill.shrink_to_fit();
  }
  // From here the length is the count of bytes stored. For a discarded page that is 0, since
  // OnBody leaves mReceived alone, though NHTTPGetConnectionProgress reports -1 for it.
  if (c->mContentLength < 0 || c->mDiscard) c->mContentLength = c->mReceived;
  // Set before the callback runs, so that a status query from inside it already sees COMPLETE.
  c->mStatus = NHTTP_STATUS_COMPLETE;
  if (!c->mDiscard && c->mCallback) {
    NHTTPBodyBufArg arg;
    arg.mBuffer = c->mBuffer;
    // The bytes received, not the capacity of the buffer, which may be larger.
    arg.mLength = c->mReceived;
    arg.mContentLength = c->mContentLength;
    c->mCallback(c, NHTTP_EVENT_BODY_RECV_DONE, &arg);
  }
}

// Compares pointers without reading through them, so a handle already deleted can be tested.
bool Known(NHTTPConnectionHandle c) {
  for (NHTTPConnection* k : gConnections) {
    if (k == c) return true;
  }
  return false;
}
}  // namespace

// A second call while started succeeds but keeps the first allocator. The thread priority is
// ignored, as no thread is started here.
int NHTTPStartup(NHTTPAlloc alloc, NHTTPFree free, uint32_t) {
  if (gMulti) return NHTTP_ERROR_NONE;
  if (!alloc || !free) return NHTTP_ERROR_SDK;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return NHTTP_ERROR_SDK;
  gMulti = curl_multi_init();
  if (!gMulti) return NHTTP_ERROR_ALLOC;
  gAlloc = alloc;
  gFree = free;
  return NHTTP_ERROR_NONE;
}

void NHTTPCleanupAsync() {
  if (!gMulti) return;
  while (!gConnections.empty()) NHTTPDeleteConnection(gConnections.back());
  // Comes after the deletions, because NHTTPDeleteConnection still takes running handles out of
  // gMulti.
  curl_multi_cleanup(gMulti);
  gMulti = nullptr;
}

bool NHTTPStarted() { return gMulti != nullptr; }

int NHTTPGetError() { return gLastError; }

NHTTPConnectionHandle NHTTPCreateConnection(const char* url, NHTTPReqMethod method, char* buffer, uint32_t length,
                                            NHTTPConnectionCallback callback, void* userParam) {
  if (!gMulti || !url || std::strncmp(url, "https://", 8) != 0 || method != NHTTP_REQMETHOD_GET) {
    gLastError = NHTTP_ERROR_SDK;
    return nullptr;
  }
  // Only the record itself comes from the caller's allocator; its strings and vector use the
  // ordinary heap. Built by placement new, it has to be ended by an explicit destructor call and
  // then gFree.
  void* block = gAlloc(sizeof(NHTTPConnection), alignof(NHTTPConnection));
  if (!block) {
    gLastError = NHTTP_ERROR_ALLOC;
    return nullptr;
  }
  NHTTPConnection* c = new (block) NHTTPConnection;
  c->mEasy = curl_easy_init();
  if (!c->mEasy) {
    c->~NHTTPConnection();
    gFree(block);
    gLastError = NHTTP_ERROR_ALLOC;
    return nullptr;
  }
  c->mUrl = url;
  c->mBuffer = buffer;
  // A length without a buffer counts as 0.
  c->mLength = buffer ? length : 0;
  c->mCallback = callback;
  c->mUserParam = userParam;
  CURL* e = c->mEasy;
  curl_easy_setopt(e, CURLOPT_URL, c->mUrl.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Only the root given is trusted: not the host's store, and no proxy from the environment.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, c);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, c);
  // Lets NHTTPPoll get from curl's easy handle back to the connection.
  curl_easy_setopt(e, CURLOPT_PRIVATE, c);
  gConnections.push_back(c);
  return c;
}

void* NHTTPGetUserParam(NHTTPConnectionHandle c) { return Known(c) ? c->mUserParam : nullptr; }

int NHTTPSetRootCA(NHTTPConnectionHandle c, const char* cert, uint32_t length) {
  if (!Known(c) || !cert || length == 0 || c->mStatus != NHTTP_STATUS_IDLE) return NHTTP_ERROR_SDK;
  c->mRootCA.assign(cert, length);
  curl_blob blob;
  blob.data = c->mRootCA.data();
  blob.len = c->mRootCA.size();
  // curl keeps a pointer to the bytes of mRootCA instead of copying them. The string must
  // therefore not change once the request runs, hence the IDLE check, and must outlive the easy
  // handle.
  blob.flags = CURL_BLOB_NOCOPY;
  return curl_easy_setopt(c->mEasy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK ? NHTTP_ERROR_NONE : NHTTP_ERROR_SSL;
}

int NHTTPSetBodyLimit(NHTTPConnectionHandle c, uint32_t bytes) {
  if (!Known(c)) return NHTTP_ERROR_SDK;
  // Looked at for each chunk that goes to mSpill, so a change applies even to a running request.
  // Bodies with a buffer or a declared length are bound by mLength instead.
  c->mBodyLimit = bytes;
  return NHTTP_ERROR_NONE;
}

// A connection starts at most once: success and failure both leave IDLE, and nothing sets it back.
// Another try needs a new connection.
int NHTTPStartConnection(NHTTPConnectionHandle c) {
  if (!Known(c) || c->mStatus != NHTTP_STATUS_IDLE) return NHTTP_ERROR_SDK;
  // Nothing to check the server against: the request must not go out at all.
  if (c->mRootCA.empty()) {
    Fail(c, NHTTP_ERROR_SSL);
    return NHTTP_ERROR_SSL;
  }
  if (curl_multi_add_handle(gMulti, c->mEasy) != CURLM_OK) {
    Fail(c, NHTTP_ERROR_SDK);
    return NHTTP_ERROR_SDK;
  }
  c->mInMulti = true;
  c->mStatus = NHTTP_STATUS_CONNECTING;
  return NHTTP_ERROR_NONE;
}

int NHTTPCancelConnection(NHTTPConnectionHandle c) {
  if (!Known(c)) return NHTTP_ERROR_SDK;
  if (c->mInMulti) {
    curl_multi_remove_handle(gMulti, c->mEasy);
    c->mInMulti = false;
  }
  // A completed request stays complete, and a failed one keeps its first error. Cancelling an idle
  // one moves it to ERROR, so it can no longer start. The record remains until
  // NHTTPDeleteConnection.
  if (c->mStatus != NHTTP_STATUS_COMPLETE) Fail(c, NHTTP_ERROR_CANCELED);
  return NHTTP_ERROR_NONE;
}

int NHTTPDeleteConnection(NHTTPConnectionHandle c) {
  if (!Known(c)) return NHTTP_ERROR_SDK;
  // The order matters: curl wants the easy handle out of the multi handle before its cleanup, and
  // the cleanup must precede the destructor, which frees the certificate bytes curl points to.
  if (c->mInMulti) curl_multi_remove_handle(gMulti, c->mEasy);
  curl_easy_cleanup(c->mEasy);
  for (size_t i = 0; i < gConnections.size(); i++) {
    if (gConnections[i] == c) {
      gConnections.erase(gConnections.begin() + long(i));
      break;
    }
  }
  c->~NHTTPConnection();
  gFree(c);
  return NHTTP_ERROR_NONE;
}

int NHTTPGetConnectionProgress(NHTTPConnectionHandle c, uint32_t* received, int64_t* contentLength) {
  if (!Known(c)) return NHTTP_ERROR_SDK;
  if (received) *received = c->mReceived;
  if (contentLength) *contentLength = c->mDiscard ? -1 : c->mContentLength;
  return NHTTP_ERROR_NONE;
}

int NHTTPGetConnectionError(NHTTPConnectionHandle c) {
  if (!Known(c)) return NHTTP_ERROR_SDK;
  // A completed request gives NHTTP_ERROR_NONE here whatever the server answered; a 404 shows only
  // in NHTTPGetResultCode.
  if (c->mStatus == NHTTP_STATUS_ERROR || c->mStatus == NHTTP_STATUS_COMPLETE) return c->mError;
  return c->mStatus == NHTTP_STATUS_IDLE ? NHTTP_ERROR_NONE : NHTTP_ERROR_BUSY;
}

int NHTTPGetResultCode(NHTTPConnectionHandle c) { return Known(c) ? c->mResultCode : 0; }

int NHTTPGetConnectionStatus(NHTTPConnectionHandle c) { return Known(c) ? c->mStatus : NHTTP_STATUS_ERROR; }

void NHTTPPoll() {
  if (!gMulti) return;
  int running = 0;
  // Does not wait for the network. OnHeader and OnBody run inside this call, and so does the
  // callback that asks for a buffer of declared length.
  curl_multi_perform(gMulti, &running);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(gMulti, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    NHTTPConnection* c = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &c);
    // The result is passed by value because Finish removes the easy handle, after which curl no
    // longer keeps the message m points to.
    if (c) Finish(c, m->data.result);
  }
}
