// TempDisc: a fresh temporary directory that is the disc's root while it lives; the root it
// replaced comes back at the end.
#pragma once

#include <string>

#include "sdk/dvd/DVD.h"
#include "support/TempDir.h"

class TempDisc : public TempDir {
 public:
  TempDisc() : mOldRoot(DVDRoot()) { DVDSetRoot(Path().c_str()); }
  ~TempDisc() { DVDSetRoot(mOldRoot.c_str()); }
  TempDisc(const TempDisc&) = delete;
  TempDisc& operator=(const TempDisc&) = delete;

 private:
  std::string mOldRoot;
};
