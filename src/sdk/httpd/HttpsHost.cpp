// HttpsHost: certificates made with OpenSSL, and a small blocking TLS server whose every wait is
// bounded in time.
#include "sdk/httpd/HttpsHost.h"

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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sdk/HostPath.h"
#include "sdk/os/OS.h"

namespace {
// The largest file the folder serves: the store's files are far smaller.
constexpr long long kMaxFileBytes = 64ll << 20;
// How long a connection may wait for its request, or keep a stalled answer open.
constexpr int kRequestWaitSeconds = 5;
constexpr int kStallSeconds = 120;

// Writes into a memory BIO. The data belongs to the BIO, so it is copied before the BIO is freed.
std::string PemOf(X509* cert) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string pem(data, size_t(n));
  BIO_free(b);
  return pem;
}

std::string PemOf(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  // No cipher and no password: the HttpsHost constructor reads the key back without one.
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string pem(data, size_t(n));
  BIO_free(b);
  return pem;
}

// The context lets values such as "hash" and "keyid" be worked out from the two certificates, so
// the subject's key must be set before. X509_add_ext copies the extension, hence the free.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Leaves the certificate without issuer or signature: the caller sets the issuer, adds extensions
// and signs last, since the signature covers all of it.
X509* NewCert(EVP_PKEY* key, const char* commonName, long serial) {
  X509* cert = X509_new();
  // Versions count from 0, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starts an hour back, so that a clock slightly behind still accepts it; it ends 30 days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

// Shared by all authorities in the process, so none of their certificates repeat a serial.
std::atomic<long> gSerial{1};

// The rest of the time from now until `end`, in ms for poll.
int MsUntil(std::chrono::steady_clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  // Never negative, because poll would take that as a wait without end.
  return left.count() > 0 ? int(left.count()) : 0;
}

// Waits up to ms for the client to close (or send), without spinning.
bool ClientClosedWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// A request's path as the folder may answer it: from the root, no query, no escapes, nothing
// that could name a file outside the folder.
bool PlainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path) {
    if (c == '\\' || c == '%' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  // Goes through the path part by part and refuses only a part that is exactly "..": "/a/../b"
  // fails, "/a..b" passes.
  for (size_t at = 0; at < path.size();) {
    size_t next = path.find('/', at + 1);
    std::string part = path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (part == "..") return false;
    if (next == std::string::npos) break;
    at = next;
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Error";
  }
}
}  // namespace

HostCertificateAuthority::HostCertificateAuthority(const char* name) {
  mKey = EVP_EC_gen("P-256");
  mCert = NewCert(mKey, name, gSerial++);
  // Its own subject as issuer makes this a self-signed root.
  X509_set_issuer_name(mCert, X509_get_subject_name(mCert));
  AddExtension(mCert, mCert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(mCert, mCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be in the root before Issue runs, as the "keyid" of an issued certificate is taken from
  // it.
  AddExtension(mCert, mCert, NID_subject_key_identifier, "hash");
  X509_sign(mCert, mKey, EVP_sha256());
  mRootPem = PemOf(mCert);
}

HostCertificateAuthority::~HostCertificateAuthority() {
  X509_free(mCert);
  EVP_PKEY_free(mKey);
}

// Makes a new key pair at each call and signs the certificate with the authority's key, so a
// client that trusts mRootPem accepts it.
void HostCertificateAuthority::Issue(std::string& certPem, std::string& keyPem) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = NewCert(key, "localhost", gSerial++);
  X509_set_issuer_name(cert, X509_get_subject_name(mCert));
  AddExtension(cert, mCert, NID_basic_constraints, "critical,CA:FALSE");
  // Clients compare the address they connect to with these names; they cover the loopback address
  // the server listens on.
  AddExtension(cert, mCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  AddExtension(cert, mCert, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, mCert, NID_authority_key_identifier, "keyid");
  X509_sign(cert, mKey, EVP_sha256());
  certPem = PemOf(cert);
  keyPem = PemOf(key);
  X509_free(cert);
  EVP_PKEY_free(key);
}

HttpsHost::HttpsHost(const HostCertificateAuthority& authority, int maxRequests, int lifetimeSeconds)
    : mContext(nullptr), mListen(-1), mPort(0), mMaxRequests(maxRequests), mLifetime(lifetimeSeconds) {
  // A client that hangs up mid-write is an error result here, never a signal.
  signal(SIGPIPE, SIG_IGN);
  std::string certPem, keyPem;
  authority.Issue(certPem, keyPem);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cb = BIO_new_mem_buf(certPem.data(), int(certPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO* kb = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to both, so these can go.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cb);
  BIO_free(kb);
  mContext = ctx;

  mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Loopback only. The port stays 0, which lets the system choose a free one; getsockname then
  // tells which.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (mListen >= 0 && bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(mListen, 16) == 0 &&
      getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    // Stays 0 when any step above failed, and then no thread is started.
    mPort = ntohs(a.sin_port);
  }
  // Last, since the thread uses the context and the socket from its first moment.
  if (mPort != 0) mThread = std::thread([this] { Run(); });
}

HttpsHost::~HttpsHost() {
  // The flag, then the join, then the socket and the context, because the thread uses both until
  // it ends. A read or write under way can delay the join until its timeout.
  mStop = true;
  if (mThread.joinable()) mThread.join();
  if (mListen >= 0) close(mListen);
  SSL_CTX_free(static_cast<SSL_CTX*>(mContext));
}

void HttpsHost::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mLock);
  mFolder = folder;
}

void HttpsHost::Serve(const std::string& path, const Response& response) {
  std::lock_guard<std::mutex> lock(mLock);
  mRoutes[path] = response;
}

// Times of 0 or less lasts until ClearFaults. An empty path stands for every path without a fault
// of its own; a second fault for the same path replaces the first.
void HttpsHost::SetFault(Fault fault, const std::string& path, int times) {
  std::lock_guard<std::mutex> lock(mLock);
  FaultEntry e;
  e.mFault = fault;
  e.mTimes = times;
  mFaults[path] = e;
}

void HttpsHost::ClearFaults() {
  std::lock_guard<std::mutex> lock(mLock);
  mFaults.clear();
}

std::vector<std::string> HttpsHost::Paths() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths;
}

HttpsHost::Response HttpsHost::FileResponse(const std::string& path) const {
  Response r;
  r.mStatus = 404;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mRoutes.find(path);
    // A route set by Serve goes before a file of the same path, and is copied while the lock is
    // held.
    if (it != mRoutes.end()) return it->second;
    // Copied so that the file can be read without the lock, which the other calls need meanwhile.
    folder = mFolder;
  }
  std::string file;
  struct stat st;
  // Any failed test gives the same 404: no folder, a path PlainPath refuses, nothing found, not a
  // regular file, or one too large.
  if (folder.empty() || !PlainPath(path) || !HostResolve(folder, path.c_str(), file) || stat(file.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    return r;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return r;
  r.mBody.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  r.mStatus = 200;
  return r;
}

// Finds the normal answer first, then bends it by the fault set for the path.
HttpsHost::Response HttpsHost::Answer(const std::string& path) {
  Response r = FileResponse(path);
  Fault fault = kFaultNone;
  {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mFaults.find(path);
    if (it == mFaults.end()) it = mFaults.find(std::string());
    if (it != mFaults.end()) {
      fault = it->second.mFault;
      // With 2 times set, the first request leaves 1 and the second removes the entry, both having
      // had the fault.
      if (it->second.mTimes > 0 && --it->second.mTimes == 0) mFaults.erase(it);
    }
  }
  switch (fault) {
    case kFaultDown:
      r.mHangUp = true;
      break;
    case kFaultSilent:
      r.mSilent = true;
      break;
    case kFaultSlow:
      // A body of 100 KiB goes out in 200 pieces and takes about two seconds.
      r.mPieceBytes = 512;
      r.mPieceDelayMs = 10;
      break;
    case kFaultTruncate:
      // The length is taken before the cut: 1000 bytes are declared and 500 sent.
      r.mDeclaredLength = (long long)(r.mBody.size());
      r.mBody.resize(r.mBody.size() / 2);
      break;
    case kFaultOversize:
      // Declares 1 GiB more than the body holds.
      r.mDeclaredLength = (long long)(r.mBody.size()) + (1ll << 30);
      break;
    case kFaultDamage:
      // Flips all bits of every seventh byte from the first on; the length stays right, so only a
      // look at the content shows it.
      for (size_t i = 0; i < r.mBody.size(); i += 7) r.mBody[i] = char(r.mBody[i] ^ 0xFF);
      break;
    case kFaultMissing:
      // A fresh response also drops the delays and lengths a route may have set.
      r = Response();
      r.mStatus = 404;
      break;
    default:
      break;
  }
  return r;
}

void HttpsHost::Run() {
  // A host thread: what it allocates is the host's, never the game's heaps.
  OSHostSetHostAllocations(true);
  // Without a lifetime the value is not used, as the loop tests mLifetime first.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(mLifetime > 0 ? mLifetime : 1);
  while (!mStop.load() && (mMaxRequests <= 0 || mRequests.load() < mMaxRequests) &&
         (mLifetime <= 0 || MsUntil(end) > 0)) {
    pollfd p{mListen, POLLIN, 0};
    // A short wait, so that mStop and the lifetime are looked at even when no client comes.
    // Connections are handled one after another.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void HttpsHost::Handle(int fd) {
  // Every blocking read and write gives up after a few seconds.
  timeval tv{kRequestWaitSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  {
    // A server that is down takes no handshake: the connection ends at once.
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mFaults.find(std::string());
    if (it != mFaults.end() && it->second.mFault == kFaultDown) {
      // Each way out of Handle counts once, failed handshakes too, so they all use up maxRequests.
      mRequests++;
      return;
    }
  }
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(mContext));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) <= 0) {
    // The client would not take our certificate, or went.
    mRequests++;
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  std::string request;
  char buf[4096];
  // Reads up to the blank line that ends the headers. A client that sends none is cut off by the
  // size, by the timeout or by hanging up.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    int n = SSL_read(ssl, buf, sizeof(buf));
    if (n <= 0) break;
    request.append(buf, size_t(n));
  }
  std::string path;
  // "GET /a.bin HTTP/1.1" gives "/a.bin". Another method leaves the path empty, which is answered
  // with 400.
  if (request.compare(0, 4, "GET ") == 0) {
    size_t end = request.find(' ', 4);
    path = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
  }
  // Cut before the path is noted, so Paths, the routes and the faults all see it without its
  // query.
  if (size_t q = path.find('?'); q != std::string::npos) path.resize(q);
  {
    std::lock_guard<std::mutex> lock(mLock);
    mPaths.push_back(path);
  }
  Response r = path.empty() ? Response() : Answer(path);
  if (path.empty()) r.mStatus = 400;
  // Ends after the handshake without a byte of answer.
  if (r.mHangUp) {
    mRequests++;
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  bool stalled = r.mSilent || r.mStallAfter != std::string::npos;
  bool ok = true;
  if (!r.mSilent) {
    std::string head = "HTTP/1.1 " + std::to_string(r.mStatus) + " " + Reason(r.mStatus) + "\r\n";
    if (r.mDeclareLength) {
      // A declared length below 0 means none was set, and the body's true size is used.
      long long length = r.mDeclaredLength >= 0 ? r.mDeclaredLength : (long long)(r.mBody.size());
      head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    ok = SSL_write(ssl, head.data(), int(head.size())) > 0;
    // Without a stall mStallAfter is npos, the largest size, so the whole body is sent.
    size_t send = std::min(r.mBody.size(), r.mStallAfter);
    // Even at full speed the body goes in pieces, so that mStop is looked at between them.
    size_t piece = r.mPieceBytes > 0 ? r.mPieceBytes : 256 * 1024;
    for (size_t done = 0; ok && done < send && !mStop.load();) {
      int n = SSL_write(ssl, r.mBody.data() + done, int(std::min(send - done, piece)));
      if (n <= 0) break;
      done += size_t(n);
      // A slow server: the next piece a little later, unless the client has gone.
      if (r.mPieceDelayMs > 0 && done < send && ClientClosedWithin(fd, r.mPieceDelayMs)) break;
    }
  }
  if (stalled) {
    // Nothing more until the client gives up or the server stops.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStallSeconds);
    while (!mStop.load() && MsUntil(end) > 0) {
      if (ClientClosedWithin(fd, 20)) break;
    }
  }
  mRequests++;
  // Tells the client that the connection ends on purpose and was not cut off.
  SSL_shutdown(ssl);
  SSL_free(ssl);
  // OpenSSL keeps its errors per thread; left there, they would show up in the next connection.
  ERR_clear_error();
}
