// ScopedConfig: installs a configuration tree for the life of a test, then puts back the one
// that was there.
#pragma once

#include "platform/System.h"
#include "script/DataArray.h"

class ScopedConfig {
 public:
  explicit ScopedConfig(DataArray* config) : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    SetSystemConfig(config);
  }
  ~ScopedConfig() {
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
  }
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;

 private:
  DataArray* mSaved;
};
