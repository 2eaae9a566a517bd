// LocalStoreServer: one certificate authority and one server for the run, handed to the network
// cache, the HTTPS requests and the shop.
#include "util/LocalStoreServer.h"

#include "platform/Debug.h"
#include "sdk/dvd/DVD.h"
#include "sdk/ec/ECHost.h"
#include "sdk/httpd/HttpsHost.h"
#include "util/HttpWii.h"
#include "util/MakeString.h"
#include "util/NetCacheMgr.h"

namespace {
HostCertificateAuthority* gAuthority = nullptr;
HttpsHost* gServer = nullptr;
}  // namespace

bool LocalStoreServerWanted() {
  return TheNetCacheMgr && !TheNetCacheMgr->IsServerLocal() && !TheNetCacheMgr->Servers().empty() &&
         TheNetCacheMgr->GetServer()[0] == '\0';
}

bool LocalStoreServerStart(const char* folder) {
  LocalStoreServerStop();
  if (!gAuthority) gAuthority = new HostCertificateAuthority("Zora Store Root");
  gServer = new HttpsHost(*gAuthority);
  if (gServer->Port() == 0) {
    TheDebug.Notify(kNoticeNet, "store: no loopback port for the store's server");
    delete gServer;
    gServer = nullptr;
    return false;
  }
  gServer->SetFolder(folder ? folder : "");
  if (TheNetCacheMgr) TheNetCacheMgr->SetDefaultServerAddress("127.0.0.1", gServer->Port());
  const std::string& pem = gAuthority->RootPem();
  TheHttpWii.SetRootCertificate(pem.data(), int(pem.size()));
  ECHostSetShopFolder(MakeString("%s/shop", folder ? folder : "."));
  return true;
}

void LocalStoreServerStop() {
  delete gServer;
  gServer = nullptr;
  ECHostSetShopFolder(nullptr);
}

HttpsHost* LocalStoreServer() { return gServer; }

String LocalStoreFolder() { return MakeString("%s/store", DVDRoot()); }
