// HttpsHost: a small HTTPS server of the host on the loopback address, for the store's files:
// it serves the files of one folder (never a path outside it) and answers routes given in
// memory before them. Its certificate is signed by a certificate authority made on the spot,
// whose root the clients are given. One connection at a time, on a thread of its own; every wait
// of that thread is bounded in time, and the server may be bounded to a number of requests and a
// lifetime. Faults can be injected per path: a server that is down, never answers, answers
// slowly, sends a truncated, oversized, damaged or missing file.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

// A certificate authority that signs server certificates for 127.0.0.1 and localhost.
class HostCertificateAuthority {
 public:
  explicit HostCertificateAuthority(const char* name);
  ~HostCertificateAuthority();
  HostCertificateAuthority(const HostCertificateAuthority&) = delete;
  HostCertificateAuthority& operator=(const HostCertificateAuthority&) = delete;

  // The root certificate, PEM.
  const std::string& RootPem() const { return mRootPem; }
  // A new server certificate and its key, both PEM.
  void Issue(std::string& certPem, std::string& keyPem) const;

 private:
  EVP_PKEY* mKey;
  X509* mCert;
  std::string mRootPem;
};

class HttpsHost {
 public:
  struct Response {
    std::string mBody;
    int mStatus = 200;
    bool mDeclareLength = true;              // false: the body ends where the connection does
    long long mDeclaredLength = -1;          // a Content-Length other than the body's own
    size_t mStallAfter = std::string::npos;  // send this much of the body, then nothing more
    bool mSilent = false;                    // read the request and never answer
    bool mHangUp = false;                    // close the connection before the handshake
    size_t mPieceBytes = 0;                  // send the body in pieces of this size...
    int mPieceDelayMs = 0;                   // ...this long apart
  };

  enum Fault {
    kFaultNone = 0,
    kFaultDown,      // every connection is closed at once
    kFaultSilent,    // the request is read and never answered
    kFaultSlow,      // the body comes in small pieces, a little apart
    kFaultTruncate,  // half the body is sent under the whole length, then the connection ends
    kFaultOversize,  // a length far larger than the body is declared
    kFaultDamage,    // the body's bytes are changed, its length kept
    kFaultMissing,   // the file is not found
  };

  // maxRequests 0: no bound; lifetimeSeconds 0: until destroyed.
  explicit HttpsHost(const HostCertificateAuthority& authority, int maxRequests = 0, int lifetimeSeconds = 0);
  ~HttpsHost();
  HttpsHost(const HttpsHost&) = delete;
  HttpsHost& operator=(const HttpsHost&) = delete;

  // 0 when no loopback port could be had.
  unsigned short Port() const { return mPort; }
  // Files under the folder answer the paths "/" + their path inside it. Empty: no files.
  void SetFolder(const std::string& folder);
  // A route in memory, answered before the folder.
  void Serve(const std::string& path, const Response& response);
  void Serve(const std::string& path, const std::string& body) {
    Response r;
    r.mBody = body;
    Serve(path, r);
  }
  // The fault for requests of the path (empty: every path), for the next `times` of them
  // (-1: until cleared). A fault of a path goes before the fault of every path.
  void SetFault(Fault fault, const std::string& path = std::string(), int times = -1);
  void ClearFaults();

  // Requests answered so far, and their paths.
  int Requests() const { return mRequests.load(); }
  std::vector<std::string> Paths() const;

  // What the folder answers for the path, faults left out.
  Response FileResponse(const std::string& path) const;

 private:
  struct FaultEntry {
    Fault mFault = kFaultNone;
    int mTimes = -1;
  };

  void Run();
  void Handle(int fd);
  // The answer for the path, with its fault (taking one of its times).
  Response Answer(const std::string& path);

  void* mContext;  // the TLS server context
  int mListen;
  unsigned short mPort;
  int mMaxRequests;
  int mLifetime;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  mutable std::mutex mLock;
  std::string mFolder;
  std::map<std::string, Response> mRoutes;
  std::map<std::string, FaultEntry> mFaults;
  std::vector<std::string> mPaths;
  std::thread mThread;
};
