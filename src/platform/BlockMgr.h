// BlockMgr, least form: the disc block cache of archive reads; with no archive there are no disc
// reads to time.
#pragma once

class BlockMgr {
 public:
  // More than 120 s since the last disc read started.
  bool SpunDown() const { return false; }
};

extern BlockMgr TheBlockMgr;
