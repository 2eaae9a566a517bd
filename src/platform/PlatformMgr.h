// PlatformMgr: the one object through which the system meets the console (HOME, power, disc errors, region).
#pragma once

#include "platform/HomeMenu.h"
#include "util/String.h"
#include "util/Symbol.h"

class LocalUser;

enum PlatformRegion { kRegionNone = 0, kRegionNA = 1, kRegionEurope = 2, kRegionJapan = 3, kNumRegions = 4 };

Symbol PlatformRegionToSymbol(PlatformRegion region);
// The first region whose symbol equals sym, or kNumRegions.
PlatformRegion SymbolToPlatformRegion(Symbol sym);

class PlatformMgr {
 public:
  void PreInit() {}
  void RegionInit();
  void Init();
  void Poll();
  void Draw();

  // The option "region" overrides the console's region.
  void SetRegion(PlatformRegion region);
  PlatformRegion GetRegion() const { return mRegion; }

  // From the end of start-up the platform manager handles disc errors.
  void ActivateDiscErrorManagement();
  bool DiscErrorManagementActive() const { return mDiscErrorActive; }

  HomeMenu* GetHomeMenu() { return &mHomeMenu; }

  // The disc's state as the file readers find it: 0 none, 1 retrying, 2 no or wrong disc,
  // 3 unreadable data (the program ends).
  void SetDiskError(int kind);
  int GetDiskError() const { return mDiskError; }

  // More controllers than the game takes; the joypad layer writes it every poll.
  void SetControllerOverflow(bool overflow) { mControllerOverflow = overflow; }
  bool ControllerOverflow() const { return mControllerOverflow; }

  // Pads 0 to 3 are signed in.
  bool IsSignedIn(int pad) const { return pad >= 0 && pad < 4; }
  bool IsUserSignedIn(const LocalUser* user) const;
  // The player's name for a pad: the localized "player" and the pad's number from 1.
  String GetName(int pad) const;

 private:
  PlatformRegion mRegion = kRegionNone;
  bool mDiscErrorActive = false;
  int mDiskError = 0;
  bool mControllerOverflow = false;
  HomeMenu mHomeMenu;
};

extern PlatformMgr ThePlatformMgr;
