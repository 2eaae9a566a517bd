// NHTTP: the console's HTTP library on the host, over libcurl's multi interface. Requests are
// HTTPS only and advance when NHTTPPoll runs (once a frame); a connection without a root
// certificate never starts, and only the certificate given is trusted.
#pragma once

#include <cstdint>

typedef struct NHTTPConnection* NHTTPConnectionHandle;

enum NHTTPReqMethod { NHTTP_REQMETHOD_GET = 0 };

enum NHTTPError {
  NHTTP_ERROR_NONE = 0,
  NHTTP_ERROR_ALLOC = 1,
  NHTTP_ERROR_TOOMANYREQ = 2,
  NHTTP_ERROR_DNS = 3,       // the host's name was not found
  NHTTP_ERROR_CONNECT = 4,   // the host could not be reached
  NHTTP_ERROR_BUFFULL = 6,   // the body is larger than its buffer or its limit
  NHTTP_ERROR_HTTPPARSE = 7,
  NHTTP_ERROR_CANCELED = 8,
  NHTTP_ERROR_SDK = 9,
  NHTTP_ERROR_NETWORK = 10,  // the connection broke
  NHTTP_ERROR_UNKNOWN = 11,
  NHTTP_ERROR_SSL = 14,      // the server's certificate does not chain to the root, or the handshake failed
  NHTTP_ERROR_BUSY = 15,     // the request has not ended yet
};

enum NHTTPConnectionStatus {
  NHTTP_STATUS_ERROR = -1,
  NHTTP_STATUS_IDLE = 0,
  NHTTP_STATUS_CONNECTING = 1,
  NHTTP_STATUS_RECEIVING_HEADER = 3,
  NHTTP_STATUS_RECEIVING_BODY = 4,
  NHTTP_STATUS_COMPLETE = 5,
};

enum NHTTPConnectionEvent {
  // The headers are in and the request has no body buffer: the callback sets mBuffer and mLength
  // (null to refuse the body). mContentLength is the declared length.
  NHTTP_EVENT_BODY_RECV_BUF = 0,
  // The whole body is in mBuffer, mLength bytes.
  NHTTP_EVENT_BODY_RECV_DONE = 1,
};

struct NHTTPBodyBufArg {
  char* mBuffer = nullptr;
  uint32_t mLength = 0;
  int64_t mContentLength = -1;
};

typedef int (*NHTTPConnectionCallback)(NHTTPConnectionHandle conn, NHTTPConnectionEvent event, void* arg);
typedef void* (*NHTTPAlloc)(uint32_t size, int align);
typedef void (*NHTTPFree)(void* block);

// 0, or an NHTTPError. The allocator holds the library's own records.
int NHTTPStartup(NHTTPAlloc alloc, NHTTPFree free, uint32_t threadPriority);
// Ends every connection and the library.
void NHTTPCleanupAsync();
bool NHTTPStarted();
// The error of the last request that failed.
int NHTTPGetError();

// A GET of the URL into the buffer (not owned; null asks the callback for one). Null when the
// library is not started or the URL is not an https one.
NHTTPConnectionHandle NHTTPCreateConnection(const char* url, NHTTPReqMethod method, char* buffer, uint32_t length,
                                            NHTTPConnectionCallback callback, void* userParam);
void* NHTTPGetUserParam(NHTTPConnectionHandle conn);
// The PEM certificate the server's must chain to (copied); 0 or an NHTTPError.
int NHTTPSetRootCA(NHTTPConnectionHandle conn, const char* cert, uint32_t length);
// The most a body of undeclared length may hold; by default 16 MB.
int NHTTPSetBodyLimit(NHTTPConnectionHandle conn, uint32_t bytes);
// 0, or an NHTTPError (no root certificate: NHTTP_ERROR_SSL).
int NHTTPStartConnection(NHTTPConnectionHandle conn);
int NHTTPCancelConnection(NHTTPConnectionHandle conn);
int NHTTPDeleteConnection(NHTTPConnectionHandle conn);

// Bytes of the body so far, and its declared length (-1 while unknown; a body without one has
// its length once it is complete).
int NHTTPGetConnectionProgress(NHTTPConnectionHandle conn, uint32_t* received, int64_t* contentLength);
int NHTTPGetConnectionError(NHTTPConnectionHandle conn);
int NHTTPGetResultCode(NHTTPConnectionHandle conn);
int NHTTPGetConnectionStatus(NHTTPConnectionHandle conn);

// Moves every started request on as far as the network allows without waiting.
void NHTTPPoll();
