// MasterAudio: the song's multitrack audio, whose stems follow the playing. Until it is built, the
// least the beat matcher calls of it: a hit-detection sink whose direct calls do nothing, with a
// stream that is ready at once.
#pragma once

#include "songdata/BeatMatchSink.h"
#include "util/CvGuid.h"

class MasterAudio : public BeatMatchSink {
 public:
  bool IsReady() { return true; }
  bool Fail() { return false; }
  void SetAutoOn(int track, int on) {}
  void SetButtonMashingMode(int track, bool on) {}
  void SetSpeed(int track, const UserGuid& user, float speed) {}
  void ResetSlipTrack(int track, bool force) {}
  void MuteTrack(int track) {}
};
