// PlatformMgr: the one object through which the system meets the console (HOME, power, disc errors, region).
#pragma once

#include "platform/HomeMenu.h"
#include "util/Symbol.h"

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

  // A power or reset request waits to be carried out (none reach the host's manager yet).
  bool IsShuttingDown() const { return false; }
  // Raised by the content manager's SD-card callback.
  void SetStorageChanged(bool changed) { mStorageChanged = changed; }
  bool StorageChanged() const { return mStorageChanged; }
  // Held while a save or a content transfer writes to storage: power and reset wait for it.
  void SetStorageWriteInProgress(bool writing) { mStorageWrite = writing; }
  bool StorageWriteInProgress() const { return mStorageWrite; }

  // The disc's state as the file readers find it: 0 none, 1 retrying, 2 no or wrong disc,
  // 3 unreadable data (the program ends).
  void SetDiskError(int kind);
  int GetDiskError() const { return mDiskError; }

 private:
  PlatformRegion mRegion = kRegionNone;
  bool mDiscErrorActive = false;
  int mDiskError = 0;
  bool mStorageChanged = false;
  bool mStorageWrite = false;
  HomeMenu mHomeMenu;
};

extern PlatformMgr ThePlatformMgr;
