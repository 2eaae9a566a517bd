// arkpack: packs a data root into the archive index and ark files the game reads its data
// through (gen/main_wii.hdr and gen/main_wii_N.ark), optionally a folder into the patch archive
// (gen/patch_wii.hdr, one ark), or lists what an archive holds as the game sees it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/ArchiveWriter.h"
#include "sdk/dvd/DVD.h"
#include "util/Symbol.h"

namespace fs = std::filesystem;

namespace {
// Packs the files of a folder into an archive index and its arks under ROOT/gen, or prints what an
// existing archive holds. AddTree collects, sorts and loads the files into the writer; main
// removes the arks of an earlier run only after that has succeeded, then writes the new ones. The
// exit code is 0 on success, 1 when reading or writing fails and 2 for a bad command line.
int Usage() {
  std::fprintf(stderr,
               "usage: arkpack [--seed N] [--max-ark BYTES] [--exclude DIR]... [--patch DIR] ROOT\n"
               "       arkpack --list ROOT\n"
               "Packs every file under ROOT (but the archives themselves and the excluded folders)\n"
               "into ROOT/gen/main_wii.hdr and its arks; with --patch, the files under DIR into\n"
               "ROOT/gen/patch_wii.hdr and one ark instead. --list prints the merged archive.\n");
  return 2;
}

// Compares prefixes, so the index and its numbered arks both match. Without this a second run
// would pack the output of the first.
bool IsArchiveFile(const std::string& rel) {
  return rel.rfind("gen/main_wii", 0) == 0 || rel.rfind("gen/patch_wii", 0) == 0;
}

// Adds every regular file under `dir`, named relative to it, in a stable order.
bool AddTree(ArchiveWriter& w, const fs::path& dir, const std::vector<std::string>& exclude) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), dir).generic_string();
    bool excluded = std::any_of(exclude.begin(), exclude.end(), [&](const std::string& x) {
      // The added slash keeps the match to whole folder names: excluding "song" drops "song/a.mid"
      // but not "songs/a.mid". Exclusions are relative to dir, with forward slashes and none at
      // the end.
      return rel == x || rel.rfind(x + "/", 0) == 0;
    });
    if (excluded) {
      // Keeps the walk out of the excluded folder instead of testing every file below it.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !IsArchiveFile(rel)) names.push_back(rel);
  }
  // An error also ends the loop above, so it is checked here, before a partly read tree could be
  // packed.
  if (ec) {
    std::fprintf(stderr, "arkpack: cannot read %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return false;
  }
  // Directory iteration has no fixed order; sorting gives the writer the same sequence for the
  // same tree.
  std::sort(names.begin(), names.end());
  for (const std::string& rel : names) {
    std::ifstream in(dir / rel, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit set without eofbit and stops here. An empty file
    // passes and is added with size 0.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "arkpack: cannot read %s\n", rel.c_str());
      return false;
    }
    // AddFile takes the size as an int, and 0x7FFFFFFF is the largest value that fits.
    if (bytes.size() > 0x7FFFFFFF) {
      std::fprintf(stderr, "arkpack: %s is too large for the archive\n", rel.c_str());
      return false;
    }
    w.AddFile(rel.c_str(), bytes.data(), int(bytes.size()));
  }
  return true;
}

int List(const fs::path& root) {
  DVDSetRoot(root.string().c_str());
  ArchiveInit();
  std::printf("%d files in %d arks\n", TheArchive->NumEntries(), TheArchive->NumArkfiles());
  TheArchive->Enumerate("", [](const char* dir, const char* name) {
    char path[600];
    std::snprintf(path, sizeof(path), "%s/%s", dir, name);
    int ark = 0, size = 0, uc = 0;
    uint64_t offset = 0;
    TheArchive->GetFileInfo(path, ark, offset, size, uc);
    std::printf("%-60s %10d bytes  %s @ %llu\n", path, size, TheArchive->GetArkfileName(ark),
                (unsigned long long)offset);
  }, true, nullptr);
  ArchiveTerminate();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  Symbol::PreInit(1000, 1000);
  int seed = 0x5eed;
  uint32_t maxArk = 0x40000000;
  std::vector<std::string> exclude;
  const char* patch = nullptr;
  const char* root = nullptr;
  bool list = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // An option that needs a value but comes last fails the i + 1 test, falls through to the check
    // for leading dashes and ends in Usage.
    if (a == "--seed" && i + 1 < argc) seed = std::atoi(argv[++i]);
    else if (a == "--max-ark" && i + 1 < argc) maxArk = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    else if (a == "--exclude" && i + 1 < argc) exclude.push_back(argv[++i]);
    else if (a == "--patch" && i + 1 < argc) patch = argv[++i];
    else if (a == "--list") list = true;
    else if (a.rfind("--", 0) == 0 || root) return Usage();
    else root = argv[i];
  }
  if (!root || maxArk == 0 || maxArk > 0x7FFFFFFF) return Usage();
  if (list) return List(root);

  ArchiveWriter w;
  if (!AddTree(w, patch ? fs::path(patch) : fs::path(root), exclude)) return 1;
  std::error_code ec;
  fs::create_directories(fs::path(root) / "gen", ec);
  // The archive is written through the engine's file layer, into the disc root.
  DVDSetRoot(root);
  const char* base = patch ? "gen/patch_wii" : "gen/main_wii";
  // Arks of an earlier run are not left behind.
  std::string stale = fs::path(base).filename().string() + "_";
  for (auto& f : fs::directory_iterator(fs::path(root) / "gen", ec)) {
    // For gen/main_wii the prefix is "main_wii_", which matches main_wii_0.ark but neither
    // main_wii.hdr nor the patch archive's files.
    if (f.path().filename().string().rfind(stale, 0) == 0) fs::remove(f.path(), ec);
  }
  // A patch archive holds one ark.
  if (!w.Write(base, patch ? 0x7FFFFFFF : maxArk, seed)) {
    std::fprintf(stderr, "arkpack: cannot write %s/%s.hdr\n", root, base);
    return 1;
  }
  std::printf("arkpack: %d files into %s/%s.hdr\n", w.NumFiles(), root, base);
  return 0;
}
