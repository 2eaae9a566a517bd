// ContentSongs: a song library whose songs come in the downloaded contents a test names.
#pragma once

#include <map>
#include <string>

#include "gameplay/SongMgr.h"

class ContentSongs : public SongMgr {
 public:
  const char* ContentName(Symbol song) const override {
    auto it = mContents.find(song.Str());
    return it == mContents.end() ? nullptr : it->second.c_str();
  }
  std::map<std::string, std::string> mContents;
};
