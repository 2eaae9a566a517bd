// LocalStoreServer: the store's embedded default. When the default server of the store's network
// cache names no address, the program serves the store itself: the host's HTTPS server on a free
// loopback port over a folder (the data root's store/), whose root certificate the downloads then
// trust, while the shop's stand-in sells from the folder's shop/ (the account staying in flash).
// Tests start it the same way over a folder of their own.
#pragma once

#include "util/String.h"

class HttpsHost;

// The default server names no address and is not the local stub.
bool LocalStoreServerWanted();
// Starts the server over the folder (a host path) and points the network cache's default server,
// the HTTPS requests' root certificate and the shop at it. False, with a notice, when it cannot
// listen. A server already running is stopped first.
bool LocalStoreServerStart(const char* folder);
// The shop sells from flash again; the cache's server keeps the address it was given.
void LocalStoreServerStop();
// The running server (tests inject its faults), or null.
HttpsHost* LocalStoreServer();
// The data root's store folder, as a host path.
String LocalStoreFolder();
