// DescriptionTool: what the tools that turn a description in script text into data share: the
// engine brought up as far as they need it, every notice counted (any notice fails the tool),
// and the description read as data only.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/ThreadCall.h"
#include "platform/Timer.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "util/LoadMgr.h"
#include "util/Symbol.h"

inline const char* gToolName = "";
inline int gToolNotices = 0;

inline void ToolCountNotice(bool& fail, char* msg, bool wait) {
  gToolNotices++;
  std::fprintf(stderr, "%s: %s\n", gToolName, msg ? msg : "");
}

// Symbols, script, files, loaders and directories; notices counted from here on.
inline void ToolStart(const char* name) {
  gToolName = name;
  ThreadCallPreInit();
  Symbol::PreInit(640000, 80000);
  Timer::Init();
  DataInit();
  FileInit();
  TheLoadMgr.Init();
  Symbol::Init();
  ObjectDir::Init();
  TheDebug.SetModalCallback(ToolCountNotice);
}

// The whole file; false when it cannot be read.
inline bool ToolReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The description, or null (the reason on the error output) when it cannot be read or raises a
// notice; the caller releases it.
inline DataArray* ToolReadDescription(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", gToolName, path);
    return nullptr;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DataArray* desc = DataReadBuffer(text.data(), int(text.size()), path, kDataReadDataOnly);
  if (!desc || gToolNotices > 0) {
    if (desc) desc->Release();
    std::fprintf(stderr, "%s: %s does not read\n", gToolName, path);
    return nullptr;
  }
  return desc;
}
