// VirtualX: an X server of the caller's own (Xvfb), on the first free display, for a program run
// in a real window; none when it cannot start (Why says why).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

inline uint32_t XwdBe32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
         uint32_t(uint8_t(d[at + 3]));
}

// An X window dump of 24 or 32 bits a pixel, as RGBA rows; false for any other.
inline bool ReadXwd(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgba) {
  std::ifstream in(path, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  uint32_t f[25];
  for (int i = 0; i < 25; i++) f[i] = XwdBe32(d, size_t(4 * i));
  const uint32_t headerSize = f[0], format = f[2], byteOrder = f[7], bpp = f[11], stride = f[12];
  const uint32_t masks[3] = {f[14], f[15], f[16]}, colors = f[19];
  w = int(f[4]), h = int(f[5]);
  const size_t pixels = size_t(headerSize) + size_t(colors) * 12;
  if (format != 2 || (bpp != 32 && bpp != 24) || w <= 0 || h <= 0 || pixels + size_t(stride) * size_t(h) > d.size()) {
    return false;
  }
  rgba.assign(size_t(w) * size_t(h) * 4, 255);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      size_t at = pixels + size_t(y) * stride + size_t(x) * (bpp / 8);
      uint32_t v = 0;
      for (uint32_t b = 0; b < bpp / 8; b++) {
        uint32_t byte = uint8_t(d[at + b]);
        v |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bpp / 8 - 1 - b));
      }
      for (int c = 0; c < 3; c++) {
        uint32_t m = masks[c], shift = 0;
        while (m && !(m & 1)) m >>= 1, shift++;
        rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(m ? (v >> shift & m) * 255 / m : 0);
      }
    }
  }
  return true;
}
