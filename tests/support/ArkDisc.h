// ArkDisc: a disc in a temporary folder whose files are packed into the archive (and optionally a
// patch archive), brought up as the system does; the archive is taken down again at the end.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Archive.h"
#include "platform/ArchiveWriter.h"
#include "sdk/dvd/DVD.h"
#include "support/TempDisc.h"

class ArkDisc {
 public:
  typedef std::vector<std::pair<std::string, std::string>> Files;

  ArkDisc() { std::filesystem::create_directories(mDir.File("gen")); }
  ~ArkDisc() {
    ArchiveTerminate();
    DVDClearFaults();
  }

  // Packs the files into gen/main_wii (and the patch files into /gen/patch_wii), then starts the
  // archive.
  void Pack(const Files& files, const Files& patch = {}, uint32_t maxArkBytes = 1u << 30) {
    Write("gen/main_wii", files, maxArkBytes, "");
    if (!patch.empty()) Write("gen/patch_wii", patch, maxArkBytes, "gen/patch_wii");
    ArchiveInit();
  }
  // False when a file could not be written (a full disk).
  static bool Write(const char* base, const Files& files, uint32_t maxArkBytes, const char* arkPrefix) {
    ArchiveWriter w;
    for (auto& [path, bytes] : files) w.AddFile(path.c_str(), bytes.data(), int(bytes.size()));
    return w.Write(base, maxArkBytes, 1234, arkPrefix);
  }
  const TempDir& Dir() const { return mDir; }

 private:
  TempDisc mDir;
};
