// ChildProcess: a program a test starts beside itself (the back end, another console), told
// through its standard input one line at a time and heard through its standard output. Every
// wait is bounded; the program is killed should it outlive the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False when it could not start.
  bool Spawn(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (args.empty() || pipe(in) != 0 || pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&mPid, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) mPid = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    mIn = in[1];
    mOut = out[0];
    return mPid > 0;
  }

  bool Send(const std::string& line) {
    std::string s = line + "\n";
    return mIn >= 0 && write(mIn, s.data(), s.size()) == ssize_t(s.size());
  }
  // The next line, waiting at most ms for it.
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
  // Waits at most ms for it to end; true once it has (its status in status).
  bool Wait(int ms, int* status = nullptr) {
    if (mPid <= 0) return true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(mPid, &st, WNOHANG) == mPid) {
        if (status) *status = st;
        Close();
        return true;
      }
      usleep(2000);
    }
    return false;
  }
  // Ends it at once, as a machine switched off.
  void Kill() {
    if (mPid <= 0) return;
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    Close();
  }
  bool Running() const { return mPid > 0; }

 private:
  void Close() {
    if (mIn >= 0) close(mIn);
    if (mOut >= 0) close(mOut);
    mIn = mOut = -1;
    mPid = 0;
    mBuffer.clear();
  }

  pid_t mPid = 0;
  int mIn = -1, mOut = -1;
  std::string mBuffer;
};
