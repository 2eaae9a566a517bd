// A fresh directory under the host's temporary folder, removed with everything in it.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

class TempDir {
 public:
  // A folder that cannot be made, or a file that cannot be written whole (a full disk), throws:
  // the test fails naming the host's error, not later on an empty or cut-short file.
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zora-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) Fail("cannot make a temporary folder", tmpl);
    mPath = tmpl;
  }
  // The folder at `path`: made empty, and removed as it goes, by its owner; another process
  // sharing it takes it as it finds it.
  TempDir(std::string path, bool owner) : mPath(std::move(path)), mOwner(owner) {
    if (!mOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
    if (!std::filesystem::create_directories(mPath, ec)) Fail("cannot make a temporary folder", mPath);
  }
  ~TempDir() {
    std::error_code ec;
    if (mOwner && !mPath.empty()) std::filesystem::remove_all(mPath, ec);
  }
  TempDir(TempDir&& other) noexcept : mPath(std::move(other.mPath)), mOwner(other.mOwner) { other.mPath.clear(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream out(File(name), std::ios::binary);
    out << bytes;
    out.close();
    if (!out) Fail("cannot write", File(name));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

 private:
  [[noreturn]] static void Fail(const char* what, const std::string& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  std::string mPath;
  bool mOwner = true;
};
