// HttpsServer: certificates made with OpenSSL, and a small blocking TLS server whose every wait is
// bounded in time.
#include "support/HttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// Makes a P-256 certificate authority, issues localhost certificates from it and answers HTTPS GET
// requests on a loopback port with the responses set for their paths. The server's constructor
// loads an issued certificate, binds the port and then starts a thread in Run, which accepts one
// connection at a time and passes it to Handle. Serve and Paths may be called meanwhile, as the
// routes and the recorded paths are shared under mLock. The thread ends on mStop, on the request
// limit or at the end of the lifetime.
std::string PemOf(X509* cert) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string pem(data, size_t(n));
  BIO_free(b);
  return pem;
}

// The null cipher and password leave the key unencrypted, so it can be read back without a prompt.
// The string is copied out before BIO_free because data points into the BIO's own memory.
std::string PemOf(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string pem(data, size_t(n));
  BIO_free(b);
  return pem;
}

// The context names both certificates because some values are worked out from them: "hash" from
// the subject's public key, "keyid" from the issuer's key identifier. X509_add_ext stores a copy,
// so the extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Leaves the certificate without issuer, extensions or signature, which the callers add in that
// order. The caller owns the result.
X509* NewCert(EVP_PKEY* key, const char* commonName, long serial) {
  X509* cert = X509_new();
  // Versions count from 0, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

// Shared by authorities and issued certificates, so serials do not repeat within the process.
std::atomic<long> gSerial{1};

// The rest of the time from now until `end`, in ms for poll.
int MsUntil(std::chrono::steady_clock::time_point end) {
  // A deadline that has passed gives 0, which ends the loops that test for more than 0.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}
}  // namespace

// Self-signed: the issuer is its own subject and the signature is made with its own key.
TestCertificateAuthority::TestCertificateAuthority(const char* name) {
  mKey = EVP_EC_gen("P-256");
  mCert = NewCert(mKey, name, gSerial++);
  X509_set_issuer_name(mCert, X509_get_subject_name(mCert));
  AddExtension(mCert, mCert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(mCert, mCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Issue's "keyid" extension is taken from this identifier, so it has to be present here.
  AddExtension(mCert, mCert, NID_subject_key_identifier, "hash");
  // The signature covers the names and extensions, so it comes after them.
  X509_sign(mCert, mKey, EVP_sha256());
  mRootPem = PemOf(mCert);
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(mCert);
  EVP_PKEY_free(mKey);
}

// Each call makes a new key pair; the authority's key only signs.
void TestCertificateAuthority::Issue(std::string& certPem, std::string& keyPem) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = NewCert(key, "localhost", gSerial++);
  X509_set_issuer_name(cert, X509_get_subject_name(mCert));
  AddExtension(cert, mCert, NID_basic_constraints, "critical,CA:FALSE");
  // Clients match the host they asked for against these names, so the address and the host name
  // both work.
  AddExtension(cert, mCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  AddExtension(cert, mCert, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, mCert, NID_authority_key_identifier, "keyid");
  X509_sign(cert, mKey, EVP_sha256());
  certPem = PemOf(cert);
  keyPem = PemOf(key);
  X509_free(cert);
  EVP_PKEY_free(key);
}

HttpsServer::HttpsServer(const TestCertificateAuthority& authority, int maxRequests, int lifetimeSeconds)
    : mContext(nullptr), mListen(-1), mPort(0), mMaxRequests(maxRequests), mLifetime(lifetimeSeconds) {
  // A client that hangs up mid-write is an error result here, never a signal.
  signal(SIGPIPE, SIG_IGN);
  std::string certPem, keyPem;
  authority.Issue(certPem, keyPem);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The BIO reads the string in place, so certPem must outlive it.
  BIO* cb = BIO_new_mem_buf(certPem.data(), int(certPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO* kb = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to the certificate and key, so these can be released.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cb);
  BIO_free(kb);
  mContext = ctx;

  mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets the system pick a free one; getsockname then reports it. If a
  // step fails, mPort remains 0.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(mListen, 8) == 0 &&
      getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    mPort = ntohs(a.sin_port);
  }
  // Started last, because Run uses the context and the listening socket at once.
  mThread = std::thread([this] { Run(); });
}

// The thread is joined before the socket and context go, as it may still be using both.
HttpsServer::~HttpsServer() {
  mStop = true;
  mThread.join();
  close(mListen);
  SSL_CTX_free(static_cast<SSL_CTX*>(mContext));
}

void HttpsServer::Serve(const std::string& path, const Response& response) {
  std::lock_guard<std::mutex> lock(mLock);
  mRoutes[path] = response;
}

// Returns a copy, in order of arrival. Paths without a route are included, and a request other
// than GET adds an empty string; a failed handshake adds nothing.
std::vector<std::string> HttpsServer::Paths() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths;
}

void HttpsServer::Run() {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(mLifetime);
  while (!mStop.load() && mRequests.load() < mMaxRequests && MsUntil(end) > 0) {
    pollfd p{mListen, POLLIN, 0};
    // The short wait lets the loop notice mStop within about 20 ms when idle.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void HttpsServer::Handle(int fd) {
  // Every blocking read and write gives up after a few seconds.
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(mContext));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) <= 0) {
    // The client would not take our certificate.
    mRequests++;
    SSL_free(ssl);
    // OpenSSL's error queue belongs to the thread, which goes on to other connections.
    ERR_clear_error();
    return;
  }
  std::string request;
  char buf[4096];
  // Reads up to the blank line that ends the headers, or gives up at 16 KB or on a timeout.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    int n = SSL_read(ssl, buf, sizeof(buf));
    if (n <= 0) break;
    request.append(buf, size_t(n));
  }
  std::string path;
  // In "GET /a HTTP/1.1" the second space is at 6, so 2 characters from 4 give "/a".
  if (request.compare(0, 4, "GET ") == 0) path = request.substr(4, request.find(' ', 4) - 4);
  Response r;
  r.mStatus = 404;
  {
    // The response is copied under the lock, so a slow transfer does not hold up Serve.
    std::lock_guard<std::mutex> lock(mLock);
    mPaths.push_back(path);
    auto it = mRoutes.find(path);
    if (it != mRoutes.end()) r = it->second;
  }
  std::string head = "HTTP/1.1 " + std::to_string(r.mStatus) + (r.mStatus == 200 ? " OK" : " Not Found") + "\r\n";
  if (r.mDeclareLength) {
    // A declared length of 0 or more replaces the real one: 100 over a 10-byte body makes the
    // client see a cut-off transfer.
    long long length = r.mDeclaredLength >= 0 ? r.mDeclaredLength : (long long)(r.mBody.size());
    head += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  bool ok = SSL_write(ssl, head.data(), int(head.size())) > 0;
  // With mStallAfter at npos this is the whole body; at 1000, a 5000-byte body stops after 1000.
  size_t send = std::min(r.mBody.size(), r.mStallAfter);
  for (size_t done = 0; ok && done < send;) {
    int n = SSL_write(ssl, r.mBody.data() + done, int(std::min<size_t>(send - done, 256 * 1024)));
    if (n <= 0) break;
    done += size_t(n);
  }
  if (r.mStallAfter != std::string::npos) {
    // Stalled: nothing more until the client gives up or the server stops.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!mStop.load() && MsUntil(end) > 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) break;  // the client closed
    }
  }
  // Counted only once the answer is finished, so the limit cannot cut it short.
  mRequests++;
  SSL_shutdown(ssl);
  // Does not close the descriptor, which Run does.
  SSL_free(ssl);
  ERR_clear_error();
}
