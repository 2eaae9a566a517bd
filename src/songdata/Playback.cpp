// Playback: reading and checking an input log, and feeding its controller events to the beat
// matchers in song time.
#include "songdata/Playback.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/GameGemList.h"
#include "songdata/SongData.h"
#include "util/FileStream.h"

Playback TheBeatMatchPlayback;

namespace {
// A log longer than this is no log of one song.
constexpr int kMaxLogBytes = 32 << 20;

// The words of a log line with their counts of values; FLIP's value is a float, the rest integers.
// A swing gives its slot and strum, then (in logs that have them) its direction and strength.
struct LogWord {
  const char* word;
  int values;
  int moreValues = -1;
};
const LogWord kWords[] = {{"TRACK", 1}, {"DOWN", 1},   {"UP", 1},   {"SWING", 2, 4}, {"NOSWING", 2},
                          {"HOPO", 2},  {"FLIP", 1},   {"FFLIP", 1}, {"HIT", 2},      {"MISS", 1},
                          {"PASS", 1},  {"GEM", 2},    {"RELEASE", 0}};

bool IsNumber(DataType t) { return t == kDataInt || t == kDataFloat; }

// The line's value i as an integer (a float is truncated); 0 when it is missing or no number.
int IntAt(const DataArray* line, int i) {
  if (i >= line->Size() || !IsNumber(line->Type(i))) return 0;
  return line->Type(i) == kDataInt ? line->LiteralInt(i) : int(line->LiteralFloat(i));
}

float FloatAt(const DataArray* line, int i) {
  return i < line->Size() && IsNumber(line->Type(i)) ? line->LiteralFloat(i) : 0;
}

// Why the line is no line of an input log, or null when it is one.
const char* LineFault(const DataNode& node) {
  if (node.Type() != kDataArray) return "is not a bracketed line";
  const DataArray* line = node.LiteralArray();
  if (line->Size() < 3) return "is too short";
  if (line->Type(0) != kDataInt) return "has no playback number";
  if (line->Type(1) != kDataFloat || !std::isfinite(line->LiteralFloat(1))) return "has no song time";
  if (line->Type(2) != kDataSymbol) return "has no event word";
  const char* word = line->LiteralSym(2).Str();
  for (const LogWord& w : kWords) {
    if (std::strcmp(w.word, word) != 0) continue;
    if (line->Size() != 3 + w.values && line->Size() != 3 + w.moreValues) return "has the wrong number of values";
    for (int i = 3; i < line->Size(); i++) {
      bool isFloat = std::strcmp(word, "FLIP") == 0;
      if (isFloat ? !IsNumber(line->Type(i)) : line->Type(i) != kDataInt) return "has a value of the wrong kind";
    }
    return nullptr;
  }
  return "has an unknown event word";
}

// Whether some track of the song has the gem, with that lane mask unless it is negative.
bool SongHasGem(const SongData& song, int gem, int lanes) {
  for (int t = 0; t < song.NumTracks(); t++) {
    const GameGemList* gems = song.GetGemList(t);
    if (gems && gem >= 0 && gem < gems->NumGems() && (lanes < 0 || gems->GetGem(gem).GetSlots() == lanes)) {
      return true;
    }
  }
  return false;
}
}  // namespace

Playback::~Playback() { Unload(); }

void Playback::AddSink(BeatMatchControllerSink* sink) {
  RemoveSink(sink);
  mSinks[mNextSink] = sink;
  mNextSink = (mNextSink + 1) % kNumSinks;
}

void Playback::RemoveSink(BeatMatchControllerSink* sink) {
  bool empty = true;
  for (BeatMatchControllerSink*& s : mSinks) {
    if (s == sink) s = nullptr;
    empty = empty && !s;
  }
  // A new set of players numbers from 0 again, as the players of a recorded song were.
  if (empty) mNextSink = 0;
}

int Playback::GetPlaybackNum(const BeatMatchControllerSink* sink) const {
  for (int i = 0; i < kNumSinks; i++) {
    if (mSinks[i] == sink) return i;
  }
  return -1;
}

void Playback::Unload() {
  if (mLog) mLog->Release();
  mLog = nullptr;
  mReadIndex = 0;
}

bool Playback::LoadFile(const String& path) {
  Unload();
  FileStream file(path.c_str(), FileStream::kReadNoArc, false);
  int size = file.Fail() ? -1 : file.Size();
  if (size < 0 || size > kMaxLogBytes) {
    TheDebug.Notify(kNoticeBeatMatch, size < 0 ? "the input log %s cannot be read; nothing is replayed"
                                               : "the input log %s is too long; nothing is replayed",
                    path.c_str());
    return false;
  }
  std::vector<char> text(size_t(size) + 1, '\0');
  file.Read(text.data(), size);
  if (file.Fail()) {
    TheDebug.Notify(kNoticeBeatMatch, "the input log %s cannot be read; nothing is replayed", path.c_str());
    return false;
  }
  return LoadText(text.data(), path.c_str());
}

bool Playback::LoadText(const char* text, const char* name) {
  Unload();
  // A log is data: nothing in it runs.
  DataArray* log = DataReadBuffer(text, int(std::strlen(text)), name, kDataReadDataOnly);
  if (!log) {
    TheDebug.Notify(kNoticeBeatMatch, "the input log %s is damaged; nothing is replayed", name);
    return false;
  }
  return Accept(log, name);
}

bool Playback::Accept(DataArray* log, const char* name) {
  for (int i = 0; i < log->Size(); i++) {
    if (const char* fault = LineFault(log->Node(i))) {
      TheDebug.Notify(kNoticeBeatMatch, "the input log %s is damaged: line %d %s; nothing is replayed", name, i + 1,
                      fault);
      log->Release();
      return false;
    }
  }
  mLog = log;
  mLogName = name;
  mReadIndex = 0;
  return true;
}

bool Playback::CheckSong(const SongData& song) {
  if (!mLog) return true;
  for (int i = 0; i < mLog->Size(); i++) {
    const DataArray* line = mLog->Node(i).LiteralArray();
    const char* word = line->LiteralSym(2).Str();
    bool fits = true;
    if (std::strcmp(word, "TRACK") == 0) {
      fits = IntAt(line, 3) >= 0 && IntAt(line, 3) < song.NumTracks();
    } else if (std::strcmp(word, "GEM") == 0) {
      fits = SongHasGem(song, IntAt(line, 3), IntAt(line, 4));
    } else if (std::strcmp(word, "HIT") == 0 || std::strcmp(word, "PASS") == 0) {
      fits = SongHasGem(song, IntAt(line, 3), -1);
    }
    if (!fits) {
      TheDebug.Notify(kNoticeBeatMatch, "the input log %s is not of the song %s (line %d); nothing is replayed",
                      mLogName.c_str(), song.SongName(), i + 1);
      Unload();
      return false;
    }
  }
  return true;
}

void Playback::Poll(float ms) {
  if (!mLog) return;
  float t = 0;
  for (bool first = true; mReadIndex < mLog->Size(); first = false) {
    DataArray* line = mLog->Node(mReadIndex).LiteralArray();
    if (line->Size() >= 2 && line->Type(1) == kDataFloat) {
      t = line->LiteralFloat(1);
    } else if (first) {
      t = 0;
    }
    // Due once its time has come; the matcher judges it at that time (DoCommand).
    if (t > ms) break;
    mReadIndex++;
    DoCommand(line);
  }
  mLastPollMs = ms;
}

void Playback::Jump(float ms) {
  mReadIndex = 0;
  mLastPollMs = ms;
  if (!mLog) return;
  int last = -1;
  for (int i = 0; i < mLog->Size(); i++) {
    const DataArray* line = mLog->Node(i).Type() == kDataArray ? mLog->Node(i).LiteralArray() : nullptr;
    if (!line || line->Size() < 2 || line->Type(1) != kDataFloat) continue;
    if (line->LiteralFloat(1) > ms) {
      mReadIndex = i > 0 ? i - 1 : 0;
      return;
    }
    last = i;
  }
  // Past the log's end only its last line is due again, as anywhere else.
  if (last >= 0) mReadIndex = last;
}

void Playback::DoCommand(DataArray* line) {
  if (!line || line->Size() < 3 || line->Type(0) != kDataInt || line->Type(2) != kDataSymbol) return;
  int num = line->LiteralInt(0);
  if (num < 0 || num >= kNumSinks || !mSinks[num]) return;
  BeatMatchControllerSink* sink = mSinks[num];
  const char* word = line->LiteralSym(2).Str();
  bool release = std::strcmp(word, "RELEASE") == 0;
  if (line->Size() < 4 && !release) return;
  if (line->Type(1) == kDataFloat) sink->ReplayTime(line->LiteralFloat(1));
  int a = IntAt(line, 3), b = IntAt(line, 4);
  if (release) {
    sink->ReleaseSwing();
  } else if (std::strcmp(word, "SWING") == 0) {
    if (line->Size() >= 7) {
      sink->ReplaySwing(a, b != 0, IntAt(line, 5) != 0, IntAt(line, 6));
    } else {
      sink->Swing(a, b != 0, true, false);
    }
  } else if (std::strcmp(word, "UP") == 0) {
    sink->FretButtonUp(a);
  } else if (std::strcmp(word, "DOWN") == 0) {
    sink->FretButtonDown(a);
  } else if (std::strcmp(word, "TRACK") == 0) {
    sink->SetTrack(a);
  } else if (std::strcmp(word, "HOPO") == 0) {
    sink->NonStrumSwing(a, b != 0);
  } else if (std::strcmp(word, "FLIP") == 0) {
    sink->MercurySwitch(FloatAt(line, 3));
  } else if (std::strcmp(word, "FFLIP") == 0) {
    sink->ForceMercurySwitch(a != 0);
  }
}
