// ECCatalogue: the shop's catalogue and account files, one entry a line:
//
//   # what the shop sells
//   balance 1200
//   title HOST version 2 size 65536
//   set HOST 3 item 1003 points 150 size 40000 inodes 4 files demo2/list
//   set HOST 4 item 1004 points 50 size 900000 inodes 12 files demo2/song unreleased
//   owned 1003
//
// A set is one content of a title; the song with store index n is the pair of contents 2n-1 and
// 2n. `files` names the folder sold, inside the shop folder. A line that does not read is left
// out with a notice naming it; nothing in it reaches a file name unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ECCatalogueTitle {
  char mCode[5] = {};
  uint32_t mVersion = 1;
  uint64_t mSize = 0;
};

struct ECCatalogueSet {
  char mCode[5] = {};
  uint32_t mContent = 0;
  int32_t mItem = 0;
  int32_t mPoints = 0;
  uint64_t mMaxFileSize = 0;
  uint32_t mMaxInodes = 0;
  std::string mFiles;
  bool mReleased = true;
  uint32_t StoreIndex() const { return (mContent + 1) / 2; }
};

struct ECCatalogue {
  bool mHasBalance = false;
  int32_t mBalance = 0;
  std::vector<ECCatalogueTitle> mTitles;
  std::vector<ECCatalogueSet> mSets;
  std::vector<int32_t> mOwned;
};

constexpr int kECCatalogueMaxEntries = 1024;
constexpr int32_t kECMaxPoints = 1000000;

// Adds what the text holds to out; `name` names the file in notices. Returns the lines left out.
int ECReadCatalogue(const char* text, size_t size, const char* name, ECCatalogue& out);
// The account's lines: the balance and every item bought.
std::string ECWriteAccount(int32_t balance, const std::vector<int32_t>& owned);
