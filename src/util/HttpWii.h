// HttpWii: HTTPS GET requests of the network cache through the console's HTTP library: ten
// request slots, the root certificate from the configuration checked on every request, a stall
// time-out and progress in percent. Main thread only.
#pragma once

#include "platform/Timer.h"
#include "sdk/nhttp/NHTTP.h"

class DataArray;

class HttpWii {
 public:
  static constexpr int kNumSlots = 10;
  // A request whose progress stops this long is cancelled.
  static constexpr float kStallMs = 60000.0f;
  // The most a download may hold without the configuration's net http max_body.
  static constexpr int kDefaultMaxBody = 16 << 20;

  HttpWii();
  ~HttpWii();

  // Reads the default server's root certificate (its key_path2) and the largest body allowed.
  void Init();
  // Starts a GET into the buffer (null: one is allocated once the length is known); the slot,
  // or -1.
  int GetFileAsync(const char* url, void* buffer, int size);
  // -1 failed (the slot is freed), 0-99 percent, 100 done: bytes is the length, body (when given)
  // receives the buffer the library allocated, which the caller then owns, and the slot is freed.
  int CompleteAsync(int slot, unsigned int& bytes, char** body = nullptr);
  // False when the slot was free or the cancel failed.
  bool CancelAsync(int slot);

  // The root certificate (PEM) every request checks the server's against, in place of the
  // configured one: the embedded store server's.
  void SetRootCertificate(const char* pem, int size);
  bool HasCertificate() const { return mCertificate != nullptr; }
  int MaxBodySize() const { return mMaxBody; }
  void SetMaxBodySize(int bytes) { mMaxBody = bytes; }
  // Lets go of the certificate and the server's configuration.
  void Terminate();

 private:
  static int ConnectionCallback(NHTTPConnectionHandle conn, NHTTPConnectionEvent event, void* arg);
  void FreeSlot(int slot);

  char* mCertificate;
  int mCertificateSize;
  DataArray* mServerConfig;
  int mMaxBody;
  // Each request has its own body buffer, so requests of different owners never share one.
  char* mDownloadBuffer[kNumSlots];
  int mDownloadSize[kNumSlots];
  bool mOwnsBuffer[kNumSlots];
  NHTTPConnectionHandle mConnections[kNumSlots];
  unsigned int mLastReceived[kNumSlots];
  Timer mStallTimers[kNumSlots];
};

extern HttpWii TheHttpWii;
