// MidiParserMgr: the parsers made from the configuration, the per-track notes and texts, and the
// rewinds and polls during play.
//
// Chart texts are outside input (downloaded songs). A bracketed text is read in the data-only
// mode and kept only when it holds plain values (numbers, symbols, strings and lists of them), so
// no handler that evaluates a value ever runs script that came with a chart.
#include "songdata/MidiParserMgr.h"

#include <algorithm>
#include <cstring>

#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "songdata/SongData.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

MidiParserMgr* TheMidiParserMgr = nullptr;

namespace {
constexpr int kNumNotes = 128;
constexpr size_t kTextReserve = 1200;
constexpr int kTextBuffer = 256;  // the reader cuts texts at 255 bytes, so a text always fits

// Recursive whitelist over nested lists. The caller starts at depth 0, so lists nested up to 64
// levels below the top pass and the next level refuses the whole text, which bounds the recursion.
// An empty list passes.
bool PlainData(const DataArray* a, int depth) {
  if (depth > 64) return false;
  for (int i = 0; i < a->Size(); i++) {
    switch (a->Type(i)) {
      case kDataInt:
      case kDataFloat:
      case kDataSymbol:
      case kDataString: break;
      case kDataArray:
        if (!PlainData(a->Node(i).LiteralArray(), depth + 1)) return false;
        break;
      // A type not named above is refused, so a type added to the script language stays barred
      // until it is listed here.
      default: return false;
    }
  }
  return true;
}
}  // namespace

MidiParserMgr::MidiParserMgr(SongData* song) : mSongData(song) {
  TheMidiParserMgr = this;
  MidiParser::Init();
  static const Symbol kBeatmatcher("beatmatcher"), kMidiParsers("midi_parsers");
  DataArray* config = SystemConfig(kBeatmatcher);
  // Init must come first, since the script creates parsers from the class it registers. Execution
  // starts at element 1 because element 0 is the "midi_parsers" key itself.
  DataArray* script = config ? config->FindArray(kMidiParsers, false) : nullptr;
  if (script) script->ExecuteScript(1, ObjectDir::sMainDir, nullptr, 0);
}

MidiParserMgr::~MidiParserMgr() {
  MidiParser::ClearManagedParsers();
  // A newer manager may already have taken the global, so it is cleared only while it still points
  // here.
  if (TheMidiParserMgr == this) TheMidiParserMgr = nullptr;
}

void MidiParserMgr::Reset(int tick) {
  if (!mLoaded) return;
  float beat = TickToBeat(tick);
  for (MidiParser* p : MidiParser::Parsers()) p->Reset(beat);
}

void MidiParserMgr::Reset() {
  if (!mLoaded) return;
  // Lies below any beat a song can reach, so no tick conversion is needed.
  for (MidiParser* p : MidiParser::Parsers()) p->Reset(-2e30f);
}

void MidiParserMgr::Poll() {
  // What a parser sends may make or delete parsers.
  std::vector<MidiParser*> parsers(MidiParser::Parsers().begin(), MidiParser::Parsers().end());
  for (MidiParser* p : parsers) {
    const auto& live = MidiParser::Parsers();
    // Compares pointers only, so a parser deleted earlier in this loop is not touched. One created
    // during the loop is missing from the copy and waits for the next Poll.
    if (std::find(live.begin(), live.end(), p) != live.end()) p->Poll();
  }
}

MidiParser* MidiParserMgr::GetParser(Symbol name) const {
  for (MidiParser* p : MidiParser::Parsers()) {
    if (std::strcmp(p->Name(), name.Str()) == 0) return p;
  }
  return nullptr;
}

DataEventList* MidiParserMgr::GetEventsList() const {
  static const Symbol kEventsParser("events_parser");
  MidiParser* p = GetParser(kEventsParser);
  return p ? p->Events() : nullptr;
}

void MidiParserMgr::SetMidiReader(MidiReader* reader) {
  MidiReceiver::SetMidiReader(reader);
  // The reader's destructor passes null, which leaves the last file name in place.
  if (reader) mFilename = reader->GetFilename();
}

void MidiParserMgr::OnNewTrack(unsigned char) {
  MemDoTempAllocations temp;
  mTextEvents.clear();
  // -1 marks a note that is not sounding; 0 would not do, as a note can start at tick 0.
  mNoteStarts.assign(kNumNotes, -1);
  mTextEvents.reserve(kTextReserve);
}

// Pairs by note number alone, ignoring the channel. An on at 480 stores 480 and returns false; the
// off at 720 returns true with start 480 and frees the slot. The reader has already turned
// note-ons of velocity 0 into note-offs.
bool MidiParserMgr::CreateNote(int tick, unsigned char status, unsigned char note, int& start) {
  if (mNoteStarts.size() != size_t(kNumNotes)) mNoteStarts.assign(kNumNotes, -1);
  // A damaged file can hold a data byte above 127; the mask keeps the index inside the table.
  int& pending = mNoteStarts[note & 0x7F];
  switch (status & 0xF0) {
    case 0x90:
      if (pending == -1) {
        pending = tick;
      } else {
        // The first start is kept. At equal ticks the reader's default order delivers offs before
        // ons, so a note restarting as it ends does not land here.
        Error(MakeString("Double note-on (%d)", note), tick);
      }
      return false;
    case 0x80:
      if (pending == -1) {
        Error(MakeString("Double note-off (%d)", note), tick);
        return false;
      }
      start = pending;
      pending = -1;
      return true;
    default: return false;
  }
}

void MidiParserMgr::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char) {
  int start = 0;
  if (!CreateNote(tick, status, data1, start)) return;
  for (MidiParser* p : MidiParser::Parsers()) {
    if (p->TrackName() == mTrackName) p->ParseNote(start, tick, data1);
  }
}

DataArray* MidiParserMgr::ParseText(int tick, const char* text) {
  char buf[kTextBuffer];
  int n = 0;
  // Starts past the '[' and stops at the first ']', so "[a b] c" yields "a b"; without a ']' the
  // rest of the text is taken.
  for (const char* p = text + 1; *p && *p != ']' && n < kTextBuffer - 1; p++) buf[n++] = *p;
  buf[n] = 0;
  DataArray* value = DataReadString(buf, kDataReadDataOnly);
  if (value && !PlainData(value, 0)) {
    Error(MakeString("the text [%s] holds more than plain values; it is dropped", buf), tick);
    value->Release();
    value = nullptr;
  }
  return value;
}

void MidiParserMgr::OnText(int tick, const char* text, unsigned char type) {
  // Type 3 is the track name, 1 a plain text and 5 a lyric; the last two share one list in file
  // order.
  if (type == 3) {
    mTrackName = Symbol(text);
    return;
  }
  if (type != 1 && type != 5) return;
  MemDoTempAllocations temp;
  if (*text == '[') {
    DataArray* value = ParseText(tick, text);
    if (!value) return;
    mTextEvents.push_back({DataNode(value, kDataArray), tick});
    // ParseText leaves its caller a reference, released here once the node is stored.
    value->Release();
  } else {
    mTextEvents.push_back({DataNode(text), tick});
  }
}

void MidiParserMgr::OnEndOfTrack() {
  if (mTrackName.Null()) return;
  mMostTextEvents = std::max(mMostTextEvents, int(mTextEvents.size()));
  const GameGemList* gems = nullptr;
  if (mSongData) {
    int track = mSongData->TrackNamed(mTrackName);
    // The gems come from the last difficulty; without a song or a matching track the parsers get
    // null.
    if (track >= 0) gems = mSongData->GetGemListByDiff(track, mSongData->NumDifficulties() - 1);
  }
  std::vector<MidiParser*> parsers(MidiParser::Parsers().begin(), MidiParser::Parsers().end());
  for (MidiParser* p : parsers) {
    if (p->TrackName() == mTrackName) mMostNotes = std::max(mMostNotes, p->ParseAll(gems, mTextEvents));
  }
  mTextEvents.clear();
  mNoteStarts.assign(kNumNotes, -1);
  // Cleared only after the loop that compares it. Otherwise a following track without a name would
  // be credited to this track's parsers.
  mTrackName = Symbol();
}
