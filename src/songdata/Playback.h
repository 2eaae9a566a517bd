// Playback: the replay of a beat-match input log. The log's controller events are fed, in song
// time, to the beat matchers in the playback slots their lines name, so a recorded performance
// plays again exactly. A log that cannot be read, holds a malformed line, or does not fit the
// loaded song is refused with a notice and nothing is replayed.
#pragma once

#include "util/String.h"

class BeatMatchControllerSink;
class DataArray;
class SongData;

class Playback {
 public:
  static constexpr int kNumSinks = 8;

  Playback() {}
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Into the next slot, wrapping after the eighth; a sink already in a slot leaves it first.
  void AddSink(BeatMatchControllerSink* sink);
  // Empties the sink's slot, if it has one; once every slot is empty the next is slot 0.
  void RemoveSink(BeatMatchControllerSink* sink);
  // The sink's slot, -1 for none.
  int GetPlaybackNum(const BeatMatchControllerSink* sink) const;

  // Drops the loaded log and reads the file (a text log as the input log writes it); false, with
  // a notice, when it cannot be read or a line is malformed.
  bool LoadFile(const String& path);
  // The same over a log's text; name names it in notices.
  bool LoadText(const char* text, const char* name);
  // Once the song is loaded: a log whose tracks or gems the song lacks is from another song and
  // is dropped with a notice. False when it was dropped.
  bool CheckSong(const SongData& song);
  bool Loaded() const { return mLog != nullptr; }
  void Unload();

  // Replays every line due by ms: each line in the first poll at or after its time, told to its
  // sink at that time, so that a performance replays exactly wherever the frames fall.
  void Poll(float ms);
  // The next line replayed becomes the last one at or before ms.
  void Jump(float ms);
  void DoCommand(DataArray* line);

 private:
  bool Accept(DataArray* log, const char* name);

  int mNextSink = 0;
  BeatMatchControllerSink* mSinks[kNumSinks] = {};
  DataArray* mLog = nullptr;  // one reference held
  String mLogName;
  int mReadIndex = 0;
  float mLastPollMs = 0;
};

extern Playback TheBeatMatchPlayback;
