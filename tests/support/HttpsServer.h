// HttpsServer: a local HTTPS server for tests and benchmarks, with a test certificate authority
// made on the spot. It listens on the loopback address only, serves one connection at a time on
// its own thread, answers at most a bounded number of requests and stops by itself once its time
// is up (or when destroyed).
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
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const char* name);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // The root certificate, PEM.
  const std::string& RootPem() const { return mRootPem; }
  // A new server certificate and its key, both PEM.
  void Issue(std::string& certPem, std::string& keyPem) const;

 private:
  EVP_PKEY* mKey;
  X509* mCert;
  std::string mRootPem;
};

class HttpsServer {
 public:
  struct Response {
    std::string mBody;
    int mStatus = 200;
    bool mDeclareLength = true;       // false: the body ends where the connection does
    long long mDeclaredLength = -1;   // a Content-Length other than the body's own
    size_t mStallAfter = std::string::npos;  // send this much of the body, then nothing more
  };

  // Its certificate is signed by `authority`.
  explicit HttpsServer(const TestCertificateAuthority& authority, int maxRequests = 64, int lifetimeSeconds = 120);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void Serve(const std::string& path, const Response& response);
  void Serve(const std::string& path, const std::string& body) {
    Response r;
    r.mBody = body;
    Serve(path, r);
  }
  unsigned short Port() const { return mPort; }
  // Requests answered so far, and their paths.
  int Requests() const { return mRequests.load(); }
  std::vector<std::string> Paths() const;

 private:
  void Run();
  void Handle(int fd);

  void* mContext;  // the TLS server context
  int mListen;
  unsigned short mPort;
  int mMaxRequests;
  int mLifetime;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  mutable std::mutex mLock;
  std::map<std::string, Response> mRoutes;
  std::vector<std::string> mPaths;
  std::thread mThread;
};
