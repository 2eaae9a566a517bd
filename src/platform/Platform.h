// Platform: the platforms a stored form can come from, and their byte orders.
#pragma once

enum Platform {
  kPlatformNone = 0,
  kPlatformPS2 = 1,
  kPlatformXBox = 2,
  kPlatformPC = 3,
  kPlatformPS3 = 4,
  kPlatformWii = 5,
};

constexpr Platform ConsolePlatform() { return kPlatformWii; }
constexpr bool PlatformLittleEndian(Platform p) {
  return p == kPlatformNone || p == kPlatformPS2 || p == kPlatformPC;
}
