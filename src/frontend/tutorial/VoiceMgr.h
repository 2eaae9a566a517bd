// VoiceMgr: the spoken instructions of tutorials and trainers. Each named event has one or more
// recorded takes; every play of an event uses its next take in turn (A, B, C, A ...), so a
// repeated instruction does not always sound the same. Takes stream from files, one at a time,
// through a stream player of its own. Not scriptable: its owners expose it to script.
#pragma once

#include <string>
#include <vector>

#include "util/Symbol.h"

class DataArray;
class StreamPlayer;

class VoiceMgr {
 public:
  struct EventData {
    Symbol mName;
    int mNextIndex = 0;
    // The takes' file names, as the stream factory takes them (no extension).
    std::vector<std::string> mFiles;
  };

  // config's optional "streaming_vo" entry: (volume f) (dir "folder") (events (name take ...) ...).
  explicit VoiceMgr(DataArray* config);
  ~VoiceMgr();
  VoiceMgr(const VoiceMgr&) = delete;
  VoiceMgr& operator=(const VoiceMgr&) = delete;

  // One event per element after the key: (name take take ...).
  void AddEvents(DataArray* events);
  // The first event of that name, or null.
  EventData* FindEvent(Symbol name);
  bool HasEvent(const Symbol& name) { return FindEvent(name) != nullptr; }
  // The event's next take, unless a take plays already (owners Abort first to interrupt).
  void Play(const Symbol& name);
  // The take to use, the rotation advanced; -1 for an event without takes.
  static int GetNextIndex(EventData& event);
  bool HasStream() const;
  void Abort();
  void Poll();
  void SetPaused(bool paused);
  // The length of the event's next take in seconds, read from its file; the query uses up that
  // take of the rotation. 0 for an unknown event or one without takes.
  float GetDuration(Symbol name);

  const std::vector<EventData>& Events() const { return mEvents; }
  float Volume() const { return mVolume; }
  const std::string& Dir() const { return mDir; }
  StreamPlayer* Player() const { return mPlayer; }

 private:
  std::string TakePath(const EventData& event, int index) const;

  std::vector<EventData> mEvents;
  float mVolume = 0.0f;
  std::string mDir;
  StreamPlayer* mPlayer;
};
