// The keyboard's hand for a program run in a window on a virtual X server: a game controller's
// button, by its name, held or let go as the key that the keyboard's guitar profile gives it
// (Return start, the arrows the strum and so the menus' cursor, 1 confirm, 2 back), sent through
// the X server's test extension (xdotool) to the focused window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

inline const char* KeyForPadButton(const char* button) {
  static const struct {
    const char* button;
    const char* key;
  } kKeys[] = {{"start", "Return"}, {"dpup", "Up"}, {"dpdown", "Down"}, {"a", "1"}, {"b", "2"}, {"y", "3"}};
  for (const auto& k : kKeys) {
    if (std::strcmp(k.button, button) == 0) return k.key;
  }
  return nullptr;
}

// A PadPressFunc (PadPresses.h); the pad is the keyboard's and not named.
inline void KeyPress(int, const char* button, bool down) {
  const char* key = KeyForPadButton(button);
  ASSERT_NE(key, nullptr) << button;
  EXPECT_EQ(std::system((std::string("xdotool ") + (down ? "keydown " : "keyup ") + key).c_str()), 0) << key;
  // Time for the key to reach the window's connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
