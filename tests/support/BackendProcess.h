// BackendProcess: the online back end started by a test on loopback, with its own database and
// keys, told through its control lines and stopped when the test ends. Every wait is bounded;
// the process ends by itself after --max-seconds should the test not stop it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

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
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string secs = std::to_string(maxSeconds);
    const char* argv[] = {ZORA_BACKEND, "--db", mDb.c_str(), "--max-seconds", secs.c_str(), nullptr};
    if (posix_spawn(&mPid, ZORA_BACKEND, &fa, nullptr, const_cast<char**>(argv), environ) != 0) mPid = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    mIn = in[1];
    mOut = out[0];
    std::string line;
    if (ReadLine(line, 10000) && line.rfind("listening ", 0) == 0) mPort = std::atoi(line.c_str() + 10);
  }

  // Asks it to quit, and kills it should it not within the bound; true when it quit by itself.
  bool Stop() {
    if (mPid <= 0) return true;
    Send("quit");
    bool clean = Wait(5000);
    if (!clean) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    Close();
    return clean;
  }
  // Ends it at once, as a machine switched off.
  void Kill() {
    if (mPid <= 0) return;
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    Close();
  }

  int Port() const { return mPort; }
  bool Running() const { return mPid > 0 && mPort > 0; }
  const std::string& Db() const { return mDb; }

  // One control line and its answer: one line, or the lines up to "end".
  std::string Control(const std::string& line) {
    if (!Send(line)) return "";
    std::string answer, l;
    bool multi = line.rfind("dump", 0) == 0 || line.rfind("scores", 0) == 0;
    while (ReadLine(l, 10000)) {
      if (!multi) return l;
      if (l == "end") return answer;
      answer += l + "\n";
    }
    return answer;
  }

 private:
  bool Send(const std::string& line) {
    std::string s = line + "\n";
    return mIn >= 0 && write(mIn, s.data(), s.size()) == ssize_t(s.size());
  }
  bool ReadLine(std::string& line, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl = mBuffer.find('\n');
      if (nl != std::string::npos) {
        line = mBuffer.substr(0, nl);
        mBuffer.erase(0, nl + 1);
        return true;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0 || mOut < 0) return false;
      pollfd p{mOut, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      ssize_t n = read(mOut, buf, sizeof(buf));
      if (n <= 0) return false;
      mBuffer.append(buf, size_t(n));
    }
  }
  bool Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(mPid, nullptr, WNOHANG) == mPid) return true;
      usleep(2000);
    }
    return false;
  }
  void Close() {
    if (mIn >= 0) close(mIn);
    if (mOut >= 0) close(mOut);
    mIn = mOut = -1;
    mPid = 0;
    mPort = 0;
    mBuffer.clear();
  }

  std::filesystem::path mFolder;
  std::string mDb;
  pid_t mPid = 0;
  int mIn = -1, mOut = -1;
  int mPort = 0;
  std::string mBuffer;
};
