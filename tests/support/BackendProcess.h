// BackendProcess: the online back end started by a test on loopback, with its own database and
// keys, told through its control lines and stopped when the test ends. Every wait is bounded;
// the process ends by itself after --max-seconds should the test not stop it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ChildProcess.h"

class BackendProcess {
 public:
  // The keys every console of the test presents; set in the environment, where the game's
  // configuration (whose keys are empty) finds them too.
  static void SetTestKeys() {
    setenv("ZORA_NET_ACCESS_KEY", "testaccess42", 1);
    setenv("ZORA_NET_GUEST_PASSWORD", "guestpass77", 1);
  }

  // A new database in a folder of its own unless db names one.
  explicit BackendProcess(std::string db = "", int maxSeconds = 120) {
    SetTestKeys();
    if (db.empty()) {
      std::mt19937_64 rng(std::random_device{}());
      mFolder = std::filesystem::temp_directory_path() / ("zora_backend_" + std::to_string(rng()));
      std::filesystem::create_directories(mFolder);
      db = (mFolder / "backend.db").string();
    }
    mDb = db;
    Start(maxSeconds);
  }
  ~BackendProcess() {
    Stop();
    if (!mFolder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(mFolder, ec);
    }
  }

  void Start(int maxSeconds = 120) {
    mPort = 0;
    if (!mChild.Spawn({ZORA_BACKEND, "--db", mDb, "--max-seconds", std::to_string(maxSeconds)})) return;
    std::string line;
    if (mChild.ReadLine(line, 10000) && line.rfind("listening ", 0) == 0) mPort = std::atoi(line.c_str() + 10);
  }

  // Asks it to quit, and kills it should it not within the bound; true when it quit by itself.
  // The bound is wide: a sanitised back end finishing its calls on a loaded machine takes seconds.
  bool Stop() {
    if (!mChild.Running()) return true;
    mChild.Send("quit");
    bool clean = mChild.Wait(30000);
    if (!clean) mChild.Kill();
    mPort = 0;
    return clean;
  }
  // Ends it at once, as a machine switched off.
  void Kill() {
    mChild.Kill();
    mPort = 0;
  }

  int Port() const { return mPort; }
  bool Running() const { return mChild.Running() && mPort > 0; }
  const std::string& Db() const { return mDb; }

  // One control line and its answer: one line, or the lines up to "end".
  std::string Control(const std::string& line) {
    if (!mChild.Send(line)) return "";
    std::string answer, l;
    bool multi = line.rfind("dump", 0) == 0 || line.rfind("scores", 0) == 0;
    while (mChild.ReadLine(l, 10000)) {
      if (!multi) return l;
      if (l == "end") return answer;
      answer += l + "\n";
    }
    return answer;
  }

 private:
  std::filesystem::path mFolder;
  std::string mDb;
  ChildProcess mChild;
  int mPort = 0;
};

// A loopback port the test holds bound and never reads while it lives: a console sent there
// finds nobody answering, and no back end started meanwhile on the machine can take the port.
class SilentPort {
 public:
  SilentPort() {
    mFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(at);
    if (mFd < 0 || bind(mFd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 ||
        getsockname(mFd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    mPort = ntohs(at.sin_port);
  }
  ~SilentPort() {
    if (mFd >= 0) close(mFd);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int Port() const { return mPort; }
  // ZORA_NET_PORT in the environment set to it; false when no port could be bound.
  bool PointTheGameHere() const {
    return mPort > 0 && setenv("ZORA_NET_PORT", std::to_string(mPort).c_str(), 1) == 0;
  }

 private:
  int mFd = -1;
  int mPort = 0;
};
