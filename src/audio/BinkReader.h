// BinkReader: the counters of live audio-stream readers that the platform manager reads on disc errors.
#pragma once

class BinkReader {
 public:
  static int mPlaying;                 // readers in existence
  static bool mSendDiskEjectMessage;   // a disc error began while a reader existed
};
