// VirtualX: an X server of the caller's own (Xvfb), on the first free display, for a program run
// in a real window; none when it cannot start (Why says why).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class VirtualX {
 public:
  // Unstarted, the server is the one the environment names (a second process of the same test).
  explicit VirtualX(bool start = true) {
    if (!start) {
      const char* display = std::getenv("DISPLAY");
      mDisplay = display ? display : "";
      if (mDisplay.empty()) mWhy = "no display in the environment";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      mWhy = "no pipe to learn its display";
      return;
    }
    mPid = fork();
    if (mPid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display's number once it takes connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      mWhy = "Xvfb did not start (is it installed? scripts/setup installs it)";
      return;
    }
    mDisplay = ":" + number;
  }
  ~VirtualX() {
    if (mWindows) {
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("DISPLAY");
    }
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
  }
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;
  const std::string& Display() const { return mDisplay; }
  const std::string& Why() const { return mWhy; }
  // The program's windows open on this server (SDL's X11 driver) until it goes.
  void OpenWindowsHere() {
    setenv("DISPLAY", mDisplay.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    mWindows = true;
  }

 private:
  bool mWindows = false;
  pid_t mPid = -1;
  std::string mDisplay;
  std::string mWhy;
};
