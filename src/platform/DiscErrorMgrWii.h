// DiscErrorMgrWii, least form: the loop a failed disc read runs until the disc reads again; the
// error screen and its callbacks come with the platform manager.
#pragma once

struct DVDFileInfo;

class DiscErrorMgrWii {
 public:
  // Blocks until the file's disc command leaves its error states and the disc is identified.
  void LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError);
};

extern DiscErrorMgrWii TheDiscErrorMgr;
