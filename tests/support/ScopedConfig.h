// ScopedConfig: installs a configuration tree for the life of a test, then puts back the one
// that was there.
#pragma once

#include <cstring>

#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"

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
  // The tree read from script text.
  explicit ScopedConfig(const char* text) : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadString(text);
    SetSystemConfig(config);  // holds its own reference
    if (config) config->Release();
  }
  // The tree read from script text as if it were the script file named file (whose folder anchors
  // the relative paths in it).
  ScopedConfig(const char* text, const char* file) : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadBuffer(text, int(std::strlen(text)), file);
    SetSystemConfig(config);
    if (config) config->Release();
  }
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;

 private:
  DataArray* mSaved;
};
