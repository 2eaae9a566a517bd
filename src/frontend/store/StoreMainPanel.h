// StoreMainPanel, least form: the store's front page, as far as a label shows one of its new
// releases: an entry's art path, its two texts and its release number. The panel's cross-fade
// between entries comes with the store.
#pragma once

#include "util/String.h"

class StoreMainPanel {
 public:
  struct NewReleaseEntry {
    String mArtPath;
    String mFirstText;
    String mSecondText;
    int mReleaseNum = 0;
  };
};
