// HttpsServer: the host's HTTPS server (sdk/httpd/HttpsHost.h) as the network tests and benchmarks
// use it: a certificate authority made on the spot, and a server bounded to a number of requests
// and a lifetime, answering the routes it is given.
#pragma once

#include "sdk/httpd/HttpsHost.h"

using TestCertificateAuthority = HostCertificateAuthority;

class HttpsServer : public HttpsHost {
 public:
  explicit HttpsServer(const TestCertificateAuthority& authority, int maxRequests = 64, int lifetimeSeconds = 120)
      : HttpsHost(authority, maxRequests, lifetimeSeconds) {}
};
