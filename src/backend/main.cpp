// backend: the online back end, a program of its own. It listens for the consoles' links on
// loopback (or the address given), answers them from its database, and reads control commands
// on its standard input, one a line, answering each on its standard output.
//
//   backend --db PATH [--address A] [--port N] [--max-seconds N]
//
// The access key and the guest password come from the environment (ZORA_NET_ACCESS_KEY,
// ZORA_NET_GUEST_PASSWORD); they are never written out. The first line out is "listening PORT".
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "backend/BackendService.h"
#include "backend/BackendStore.h"
#include "sdk/netkit/ServiceHost.h"

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Events taken in before one commit: a batch's writes share one sync.
constexpr int kBatch = 64;

void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Send(netkit::ServiceHost& host, BackendService& service, BackendOutbox& out) {
  for (const BackendOutbox::Packet& p : out.packets) host.Send(p.link, p.bytes.data(), p.bytes.size());
  host.Flush();
  for (uint32_t link : out.drops) host.Drop(link);
  out = BackendOutbox();
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, address = "127.0.0.1";
  long port = 0, maxSeconds = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--db" && v) {
      db = v;
    } else if (a == "--address" && v) {
      address = v;
    } else if (a == "--port" && v) {
      port = std::strtol(v, nullptr, 10);
    } else if (a == "--max-seconds" && v) {
      maxSeconds = std::strtol(v, nullptr, 10);
    } else {
      std::fprintf(stderr, "backend: unknown argument %s\n", a.c_str());
      return 2;
    }
    i++;
  }
  BackendSettings settings;
  const char* key = std::getenv("ZORA_NET_ACCESS_KEY");
  const char* password = std::getenv("ZORA_NET_GUEST_PASSWORD");
  settings.accessKey = key ? key : "";
  settings.guestPassword = password ? password : "";
  if (db.empty() || port < 0 || port > 65535 || settings.accessKey.empty() || settings.guestPassword.empty()) {
    std::fprintf(stderr,
                 "backend: needs --db PATH, and ZORA_NET_ACCESS_KEY and ZORA_NET_GUEST_PASSWORD in the "
                 "environment\n");
    return 2;
  }
  BackendStore store;
  std::string why;
  if (!store.Open(db, why)) {
    std::fprintf(stderr, "backend: the database %s does not open: %s\n", db.c_str(), why.c_str());
    return 1;
  }
  netkit::ServiceHost host;
  if (!host.Open(address, uint16_t(port), 256)) {
    std::fprintf(stderr, "backend: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);
  BackendService service(store, settings);
  service.SetClock([] { return int64_t(std::time(nullptr)); });
  Say("listening " + std::to_string(host.GetPort()));

  auto start = std::chrono::steady_clock::now();
  std::string input;
  bool stdinOpen = true, quit = false;
  BackendOutbox out;
  while (!quit && !gStop) {
    if (maxSeconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(maxSeconds)) break;
    // Wait for a console or a command, then take in what has come.
    pollfd fds[2] = {{host.GetSocket(), POLLIN, 0}, {0, POLLIN, 0}};
    ::poll(fds, stdinOpen ? 2 : 1, 50);
    netkit::ServiceHost::Event e;
    bool began = false;
    for (int n = 0; n < kBatch && host.Next(0, e); n++) {
      if (!began) began = store.Begin();
      if (e.kind == netkit::ServiceHost::Event::kLinkUp) service.OnLinkUp(e.link);
      if (e.kind == netkit::ServiceHost::Event::kLinkDown) service.OnLinkDown(e.link);
      if (e.kind == netkit::ServiceHost::Event::kPacket) service.OnPacket(e.link, e.data.data(), e.data.size(), out);
    }
    // Answers go only once their writes are on the disk.
    if (began) store.Commit();
    Send(host, service, out);
    if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buf[4096];
      ssize_t got = ::read(0, buf, sizeof(buf));
      if (got <= 0) {
        stdinOpen = false;
      } else {
        input.append(buf, size_t(got));
        if (input.size() > 64 * 1024) input.clear();
      }
      size_t nl;
      while ((nl = input.find('\n')) != std::string::npos) {
        std::string line = input.substr(0, nl);
        input.erase(0, nl + 1);
        if (!line.empty()) Say(service.Control(line, out, quit));
        Send(host, service, out);
      }
    }
  }
  host.Close();
  store.Close();
  return 0;
}
