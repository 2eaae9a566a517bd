// SongParser: the choice and order of the parts, the reading passes, track names, the note layout
// of the gem tracks (gems and chords, hammer-on and strum windows, phrases, fills, player phrases,
// drum-map lanes), the beat track, the commands and the forwarding of every event.
//
// Passes: 0 reads the beat track, 1 every other track that is no instrument part, then one pass
// per part in the song's order. The first track (tempo and time signatures) is read in every
// pass; any other track a pass does not need is passed over with one seek at its name. A track
// that does not begin with its name is passed over too, except the first.
#include "songdata/SongParser.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/GameGem.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

Timer gSongLoadTimer;

namespace {
// Notes of one chord start at most this far apart; a chord's leftover note offs end at most this
// far from it.
constexpr int kParserChordTicks = 10;
// A gem this long or shorter has no sustain.
constexpr int kMaxNoSustainTicks = 160;
// Fill lanes run upwards from here, one for each slot: with five slots, notes 120 to 124 are lanes
// 0 to 4.
constexpr int kFillNote = 120;
constexpr int kDrumMapNote = 108;
constexpr int kNumDrumMapLanes = 5;
constexpr int kCommonPhraseNote = 116;
constexpr int kSoloNote = 103;
constexpr int kHopoNote = 65;
constexpr int kStrumNote = 66;
// Each difficulty takes one octave, so a gem's note is 60 + 12 * difficulty + slot: note 74 is
// slot 2 of difficulty 1.
constexpr int kGemNote = 60;
constexpr int kOctave = 12;
constexpr int kDownbeatNote = 12;
constexpr int kBeatNote = 13;
constexpr int kMaxMixName = 63;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The default stands in for a missing parser block, a missing key and a key without a value alike,
// so a caller can't tell these apart.
int IntSetting(DataArray* parser, const char* key, int def) {
  DataArray* a = parser ? parser->FindArray(Symbol(key), false) : nullptr;
  return a && a->Size() > 1 ? a->Int(1) : def;
}

// Takes a reference on the array so it stays valid for the parser's lifetime; the destructor gives
// it back. Null passes through.
DataArray* Kept(DataArray* a) {
  if (a) a->AddRef();
  return a;
}
}  // namespace

// ---- Listing the tracks ----------------------------------------------------------------------

MidiTrackLister::MidiTrackLister(std::vector<Symbol>& names, BinStream& stream) : mNames(names) {
  // The whole read happens inside the constructor, so the names are complete once the object
  // exists.
  MidiReader reader(stream, *this, nullptr);
  reader.ReadAllTracks();
}

void MidiTrackLister::OnText(int, const char* text, unsigned char type) {
  // Type 3 is the standard MIDI track-name event; other texts are passed over.
  if (type != 3) return;
  while (std::isspace((unsigned char)*text)) text++;
  mNames.push_back(Symbol(text));
  // One name per track is enough, and skipping keeps a later type 3 text from being listed as
  // another track. A track without a name adds nothing, so a position in the list is not a track
  // number in the file.
  SkipCurrentTrack();
}

void FillTrackList(std::vector<Symbol>& names, BinStream& stream) {
  MidiTrackLister lister(names, stream);
  // The listing leaves the stream at its end; the first pass needs it back at the start.
  stream.Seek(0, BinStream::kSeekBegin);
}

// ---- Construction and passes -----------------------------------------------------------------

SongParser::SongParser(InternalSongParserSink& sink, int numDifficulties, bool separateParts, Symbol suffix,
                       TempoMap*& tempoMap, MeasureMap*& measureMap)
    : mSink(sink), mNumDifficulties(numDifficulties < 1 ? 1 : numDifficulties), mSeparateParts(separateParts),
      mSuffix(suffix), mTempoMap(tempoMap), mMeasureMap(measureMap) {
  static const Symbol kBeatmatcher("beatmatcher"), kParser("parser"), kWatcher("watcher"), kAudio("audio"),
      kSubmixes("submixes"), kIgnoreDurations("ignore_durations");
  DataArray* parser = SystemConfig(kBeatmatcher, kParser);
  // A gem holds at most eight slots.
  mNumSlots = IntSetting(parser, "num_slots", 5);
  // The slot count sizes the gem arrays and bounds the bit mask of a chord, so it is settled
  // before anything is resized.
  if (mNumSlots < 1 || mNumSlots > 8) {
    TheDebug.Notify(kNoticeSong, "beatmatcher parser: num_slots %d is not 1 to 8; 5 is used", mNumSlots);
    mNumSlots = 5;
  }
  // Counted from the top difficulty's first note: with four difficulties that is 96, so the
  // default puts the two players' markers on notes 105 and 106.
  mPlayerSlot = IntSetting(parser, "player_slot", 9);
  mLowVocalPitch = IntSetting(parser, "low_vocal_pitch", 36);
  mHighVocalPitch = IntSetting(parser, "high_vocal_pitch", 84);
  mTrackMapping = Kept(parser ? parser->FindArray(Symbol("track_mapping"), false) : nullptr);
  // Without the mapping AnalyzeTrackList finds no instrument for any part, so the part list stays
  // empty, but the other tracks are still read.
  if (!mTrackMapping) {
    TheDebug.Notify(kNoticeSong, "the required key (beatmatcher parser track_mapping) is missing from the configuration; no part is read");
  }
  mDrumStyle = Kept(parser ? parser->FindArray(Symbol("drum_style_instruments"), false) : nullptr);
  mVocalStyle = Kept(parser ? parser->FindArray(Symbol("vocal_style_instruments"), false) : nullptr);
  if (DataArray* watcher = SystemConfig(kBeatmatcher, kWatcher)) {
    watcher->FindData(kIgnoreDurations, mIgnoreDurations, false);
  }
  mSubmixes = Kept(SystemConfig(kBeatmatcher, kAudio, kSubmixes));
  static const Symbol kJapanese("jpn");
  mJapanese = SystemLanguage() == kJapanese;

  mDifficulties.resize(size_t(mNumDifficulties));
  for (DifficultyInfo& d : mDifficulties) d.mGems.resize(size_t(mNumSlots));
}

SongParser::~SongParser() {
  // The reader tells its receiver it is going; the further receivers may be gone already.
  mReceivers.clear();
  delete mFileReader;
  // Gives back the references taken through Kept in the constructor; each of the four may be null.
  for (DataArray* a : {mTrackMapping, mDrumStyle, mVocalStyle, mSubmixes}) {
    if (a) a->Release();
  }
}

// Prepares the passes but parses nothing itself beyond the track names: Poll does the reading.
// Only a pointer to the stream is kept, so the stream must live until the last pass is done.
void SongParser::ReadMidiFile(BinStream& stream, const char* filename, DataArray* songTracks) {
  mSongTracks.clear();
  for (int i = 0; songTracks && i < songTracks->Size(); i++) {
    // Elements that are not lists beginning with a symbol are passed over, so a leading key in the
    // array does no harm.
    if (songTracks->Type(i) != kDataArray) continue;
    DataArray* entry = songTracks->Array(i);
    if (entry->Size() > 0 && entry->Type(0) == kDataSymbol) mSongTracks.push_back(entry->LiteralSym(0));
  }
  mFilename = filename ? filename : "";
  mDrumTrainer = std::strstr(mFilename.c_str(), "drum_trainer") != nullptr;
  std::vector<Symbol> names;
  FillTrackList(names, stream);
  // Needs the song's instruments and the file name set above: the first filter the parts, the
  // second goes into the messages.
  AnalyzeTrackList(names);
  // OnTrackName counts up before it announces a part, so the first accepted part becomes track 0.
  mSongTrack = -1;
  mState = kBeatPass;
  mPartIndex = 0;
  mStream = &stream;
  NewReader();
}

// File track numbers start again at 0 in each pass, which is how the tempo track is recognised
// every time.
void SongParser::NewReader() {
  mFileTracks = 0;
  mPartTrackRead = false;
  mFileReader = new MidiReader(*mStream, *this, mFilename.c_str());
}

// Reads a little of the current pass per call and, when the file is through, moves to the next
// pass with a fresh reader. Two parts mean four readings: beat, others, part 0, part 1. With no
// parts, one part pass still runs and then ends the parse.
void SongParser::Poll() {
  if (!mFileReader || !mFileReader->ReadSomeEvents(20)) return;
  switch (mState) {
    case kBeatPass: mState = kOtherPass; break;
    case kOtherPass: mState = kPartPass; break;
    case kPartPass:
      if (++mPartIndex >= int(mParts.size())) mState = kDone;
      break;
    case kDone: break;
  }
  delete mFileReader;
  // Left null after the last pass, which makes any further call return at once.
  mFileReader = nullptr;
  if (mState == kDone) {
    mStream = nullptr;
    mFilename = "";
    return;
  }
  Reset();
  mStream->Seek(0, BinStream::kSeekBegin);
  NewReader();
}

void SongParser::SetMidiReader(MidiReader* reader) {
  MidiReceiver::SetMidiReader(reader);
  // The further receivers get the same reader, so a skip they ask for acts on the track being
  // read.
  for (MidiReceiver* r : mReceivers) r->SetMidiReader(reader);
}

void SongParser::Reset() {
  for (DifficultyInfo& d : mDifficulties) {
    for (GemInProgress& g : d.mGems) g = GemInProgress();
    d.mFinished.clear();
    // The same value marks a window that never began and one still open, so it has to lie beyond
    // any tick: as a start it excludes every gem, as an end it excludes none.
    d.mHopoStart = d.mHopoEnd = d.mStrumStart = d.mStrumEnd = kNoWindow;
  }
  mCommonStart = mSoloStart = mFillStart = -1;
  mPlayerStart[0] = mPlayerStart[1] = -1;
  // An end of -1 lies before any phrase start, so the overlap checks stay quiet until a solo or
  // fill has really ended.
  mLastSoloEnd = mLastFillEnd = -1;
  mFillLanes = 0;
  mKind = kIgnored;
  mDrum = false;
  mTrackName = Symbol();
}

const char* SongParser::FmtTick(int tick) const {
  // Until a measure map has arrived, messages show the bare tick number.
  return mMeasureMap ? TickFormat(tick, *mMeasureMap) : MakeString("%d", tick);
}

void SongParser::Fault(const char* what, int tick) { Error(what, tick); }

// The parser's own map goes first; the global one serves only while none has been accepted.
float SongParser::TickToMs(int tick) const { return (mTempoMap ? mTempoMap : TheTempoMap)->TickToTime(float(tick)); }

bool SongParser::InList(DataArray* list, Symbol instrument) const {
  // Element 0 is the list's own key, so the instruments begin at 1. A null list holds nothing.
  for (int i = 1; list && i < list->Size(); i++) {
    if (list->Type(i) == kDataSymbol && list->LiteralSym(i) == instrument) return true;
  }
  return false;
}

// ---- Choosing the parts ----------------------------------------------------------------------

bool SongParser::InstrumentUsed(Symbol instrument) const {
  for (Symbol s : mSongTracks) {
    if (s == instrument) return true;
  }
  return false;
}

// Picks between variants of a part. If the wanted suffix is "alt", "PART DRUMS alt2" is taken
// because its suffix begins with "alt", and plain "PART DRUMS" is then dropped. A plain part stays
// when no variant for its instrument matches; with no wanted suffix only plain parts stay.
bool SongParser::UsePart(const PartInfo& part, const std::vector<PartInfo>& kept) const {
  const char* want = mSuffix.Str();
  size_t n = std::strlen(want);
  if (!part.mSuffix.Null()) return n > 0 && std::strncmp(part.mSuffix.Str(), want, n) == 0;
  if (n == 0) return true;
  for (const PartInfo& other : kept) {
    if (other.mInstrument == part.mInstrument && !other.mSuffix.Null() &&
        std::strncmp(other.mSuffix.Str(), want, n) == 0) {
      return false;
    }
  }
  return true;
}

void SongParser::AnalyzeTrackList(const std::vector<Symbol>& names) {
  std::vector<PartInfo> found;
  for (size_t n = 0; n < names.size(); n++) {
    Symbol name = names[n];
    const char* text = name.Str();
    // Five characters are "PART" and the separator, so something must follow them to name a part.
    if (!StartsWith(text, "PART") || std::strlen(text) <= 5) continue;
    // Only names before this one are searched; a hit there means an earlier track already has the
    // name.
    if (std::find(names.begin(), names.begin() + long(n), name) != names.begin() + long(n)) {
      TheDebug.Notify(kNoticeSong, "%s: a second track is named \"%s\"; only the first is read", mFilename.c_str(), text);
      continue;
    }
    const char* rest = text + 5;
    const char* blank = std::strchr(rest, ' ');
    PartInfo p;
    // The first blank after the part's name splits it from the suffix: "PART DRUMS alt two" gives
    // part "DRUMS" and suffix "alt two".
    p.mPart = blank ? Symbol(String(rest).substr(0, int(blank - rest)).c_str()) : Symbol(rest);
    p.mSuffix = blank ? Symbol(blank + 1) : Symbol();
    DataArray* entry = mTrackMapping ? mTrackMapping->FindArray(p.mPart, false) : nullptr;
    if (!entry || entry->Size() < 2) {
      TheDebug.Notify(kNoticeSong, "%s: track \"%s\" names a part without an instrument in track_mapping; it is not read",
                                 mFilename.c_str(), text);
      continue;
    }
    p.mInstrument = entry->ForceSym(1);
    // A song that lists no instruments therefore ends up with no parts.
    if (!InstrumentUsed(p.mInstrument)) continue;
    p.mTrackName = name;
    p.mTrackType = InstrumentToTrackType(p.mInstrument);
    found.push_back(p);
  }
  mParts.clear();
  for (const PartInfo& p : found) {
    // The choice looks at all candidates, not at those already taken, so the order of the tracks
    // in the file doesn't change which variant wins.
    if (UsePart(p, found)) mParts.push_back(p);
  }
  // Brings the parts into the order of the song's list by swapping. With parts B, A, C and a list
  // A, B, C, the first step swaps B and A and the rest already fits. Track numbers follow this
  // order, since each part is read in its own pass.
  for (size_t i = 0; i < mParts.size() && i < mSongTracks.size(); i++) {
    if (mParts[i].mInstrument == mSongTracks[i]) continue;
    for (size_t j = i + 1; j < mParts.size(); j++) {
      if (mParts[j].mInstrument == mSongTracks[i]) {
        std::swap(mParts[i], mParts[j]);
        break;
      }
    }
  }
}

bool SongParser::ShouldReadTrack(const char* name) const {
  if (mFileTrack == 0) return true;
  switch (mState) {
    case kBeatPass: return std::strcmp(name, "BEAT") == 0;
    // Excludes every PART track, including those AnalyzeTrackList turned down; apart from the
    // file's first track, those are read in no pass.
    case kOtherPass: return !StartsWith(name, "PART") && std::strcmp(name, "BEAT") != 0;
    case kPartPass:
      return mPartIndex < int(mParts.size()) && std::strcmp(name, mParts[size_t(mPartIndex)].mTrackName.Str()) == 0;
    case kDone: return false;
  }
  return false;
}

// ---- Tracks ----------------------------------------------------------------------------------

void SongParser::OnNewTrack(unsigned char) {
  mFileTrack = mFileTracks++;
  mNamed = false;
  // Notes that come before the name are not taken for the previous track's kind.
  mKind = kIgnored;
}

// Decides what the track is and returns false when it is skipped, in which case OnText must not
// pass the name on to the receivers.
bool SongParser::OnTrackName(const char* name) {
  mKind = kIgnored;
  mNamed = true;
  if (!ShouldReadTrack(name)) {
    SkipCurrentTrack();
    return false;
  }
  if (StartsWith(name, "PART")) {
    const PartInfo* part = nullptr;
    // Once the part has been read in this pass, a second track of the same name is refused.
    if (mState == kPartPass && mPartIndex < int(mParts.size()) && !mPartTrackRead &&
        std::strcmp(name, mParts[size_t(mPartIndex)].mTrackName.Str()) == 0) {
      part = &mParts[size_t(mPartIndex)];
    }
    // The sink is asked only about a part that is due, and may still refuse it; a refused part
    // uses up no track number.
    if (!part || !mSink.UsePartTrack(name)) {
      // The first track holds the tempo and the time signatures: it is read on as no part.
      if (mFileTrack != 0) {
        SkipCurrentTrack();
        return false;
      }
      mTrackName = Symbol(name);
    } else {
      // Has to come before the assignments below, because it clears the kind, the drum flag and
      // the track name.
      Reset();
      mPartTrackRead = true;
      mSongTrack++;
      mTrackName = part->mTrackName;
      mKind = InList(mVocalStyle, part->mInstrument) ? kVocalTrack : kGemTrack;
      // In a drum trainer file every part counts as drums, so its notes are never joined into
      // chords and its drum-map lanes are read.
      mDrum = mDrumTrainer || InList(mDrumStyle, part->mInstrument);
      mSink.AddTrack(mSongTrack, part->mTrackName, part->mInstrument, mDrum);
    }
  } else {
    mTrackName = Symbol(name);
    if (std::strcmp(name, "BEAT") == 0) mKind = kBeatTrack;
  }
  // Receivers see the number as one byte: before the first part, -1 arrives as 255.
  for (MidiReceiver* r : mReceivers) r->OnNewTrack((unsigned char)(mSongTrack & 0xFF));
  return true;
}

void SongParser::OnEndOfTrack() {
  // Every pass passes over it; the first says so.
  if (mState == kBeatPass && !mNamed && mFileTrack > 0) {
    Error(MakeString("track %d has no name; it is not read", mFileTrack), -1);
  }
  // Gems held back for ordering must reach the sink before the part is closed, while mSongTrack
  // still names it.
  if (mKind == kGemTrack) EndGemTrack();
  if (mKind == kGemTrack || mKind == kVocalTrack) EndPartTrack();
  for (MidiReceiver* r : mReceivers) r->OnEndOfTrack();
}

void SongParser::OnAllTracksRead() {
  for (MidiReceiver* r : mReceivers) r->OnAllTracksRead();
}

// Takes ownership of both maps and deletes the pair held before. The tempo track is read in every
// pass, so a map pointer kept from an earlier pass must not be used after this.
bool SongParser::OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) {
  delete mTempoMap;
  delete mMeasureMap;
  mTempoMap = tempo;
  mMeasureMap = measures;
  SetTheTempoMap(tempo);
  return true;
}

void SongParser::OnText(int tick, const char* text, unsigned char type) {
  while (std::isspace((unsigned char)*text)) text++;
  if (type == 3 && !mNamed) {
    if (!OnTrackName(text)) return;
  } else {
    // A track must open with its name; any other text first gets it skipped, except on the file's
    // first track.
    if (!mNamed && mFileTrack != 0) {
      SkipCurrentTrack();
      return;
    }
    // A further type 3 text on a named track is forwarded but is no lyric or command.
    if (type != 3 && (mKind == kGemTrack || mKind == kVocalTrack)) TrackText(tick, text);
  }
  for (MidiReceiver* r : mReceivers) r->OnText(tick, text, type);
}

void SongParser::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
  if (!mNamed && mFileTrack != 0) {
    SkipCurrentTrack();
    return;
  }
  // The high four bits hold the message kind and the low four the channel, which plays no part in
  // reading gems.
  int kind = status & 0xF0;
  bool note = kind == 0x90 || kind == 0x80;
  switch (mKind) {
    case kGemTrack:
      if (note) GemTrackMessage(tick, kind == 0x90, data1);
      break;
    case kVocalTrack: VocalTrackMessage(tick, status, data1, data2); break;
    case kBeatTrack:
      // Only the note on counts, since a beat has no length.
      if (kind == 0x90 && data1 == kDownbeatNote) mSink.AddBeat(tick, 1);
      if (kind == 0x90 && data1 == kBeatNote) mSink.AddBeat(tick, 0);
      break;
    case kIgnored: break;
  }
  for (MidiReceiver* r : mReceivers) r->OnMidiMessage(tick, status, data1, data2);
}

// ---- Gem tracks ------------------------------------------------------------------------------

void SongParser::GemTrackMessage(int tick, bool on, int note) {
  int top = kGemNote + kOctave * (mNumDifficulties - 1);
  if (note == kCommonPhraseNote) {
    if (on) {
      mCommonStart = tick;
    } else {
      EndPhrase(kCommonPhrase, mCommonStart, tick);
    }
    return;
  }
  if (note == kSoloNote) {
    if (on) {
      mSoloStart = tick;
    } else if (mSoloStart >= 0) {
      // An overlap is reported once, when the second of the two ends.
      if (mDrum && mLastFillEnd >= mSoloStart) Fault("a solo overlaps a drum fill", tick);
      EndPhrase(kSoloPhrase, mSoloStart, tick);
      mLastSoloEnd = tick;
    }
    return;
  }
  for (int window : {kHopoNote, kStrumNote}) {
    // Each difficulty has its own pair of windows an octave apart: note 89 is 65 + 24, the
    // hammer-on window of difficulty 2, and 90 is its strum window. A difficulty out of range
    // falls through to the later tests.
    int d = (note - window) / kOctave;
    if (note < window || (note - window) % kOctave != 0 || d >= mNumDifficulties) continue;
    DifficultyInfo& di = mDifficulties[size_t(d)];
    int& start = window == kHopoNote ? di.mHopoStart : di.mStrumStart;
    int& end = window == kHopoNote ? di.mHopoEnd : di.mStrumEnd;
    if (on) {
      start = tick;
      end = kNoWindow;
    } else {
      // The start is kept, because a gem is judged when it ends. A gem begun at 480 in a window
      // from 470 to 500 is still forced if its note off comes at 960.
      end = tick;
    }
    return;
  }
  if (note >= kFillNote && note < kFillNote + mNumSlots) {
    FillLane(tick, on, note - kFillNote);
    return;
  }
  if (mSeparateParts && (note == top + mPlayerSlot || note == top + mPlayerSlot + 1)) {
    SetActivePlayer(tick, on, note - top - mPlayerSlot);
    return;
  }
  // Only drum tracks have these lanes; elsewhere the note goes on to the gem test.
  if (mDrum && note >= kDrumMapNote && note < kDrumMapNote + kNumDrumMapLanes) {
    mSink.DrumMapLane(mSongTrack, tick, note - kDrumMapNote, on);
    return;
  }
  for (int d = 0; d < mNumDifficulties; d++) {
    int slot = note - (kGemNote + kOctave * d);
    if (slot >= 0 && slot < mNumSlots) {
      GemNote(tick, on, d, slot);
      return;
    }
  }
}

// A note on only records the start and the players; the gem is built at the note off, together
// with whatever belongs to its chord.
void SongParser::GemNote(int tick, bool on, int difficulty, int slot) {
  DifficultyInfo& di = mDifficulties[size_t(difficulty)];
  GemInProgress& gem = di.mGems[size_t(slot)];
  if (on) {
    gem.mStart = tick;
    gem.mPlayers = di.mActivePlayers;
    gem.mEmittedEnd = -1;
    return;
  }
  if (gem.mStart < 0) {
    // The note off of a note that joined a chord ended before it.
    if (gem.mEmittedEnd < 0) {
      Fault(MakeString("a note off of slot %d without its note on", slot), tick);
    } else if (std::abs(int64_t(tick) - gem.mEmittedEnd) > kParserChordTicks) {
      Fault(MakeString("a note off of slot %d lies far from the end of its chord", slot), tick);
    }
    return;
  }
  int start = gem.mStart, players = gem.mPlayers;
  int chordSlots = 1 << slot;
  // Drum hits stay single gems. Elsewhere, if slot 0 starts at 480, slot 2 at 484 and slot 2 ends
  // first at 600, the result is one chord with mask 5, start 480 and length 120.
  if (!mDrum) {
    // Every pending note close to this one's start joins the chord, which starts with its
    // earliest note and lasts as long as its first note to end.
    for (int s = 0; s < mNumSlots; s++) {
      const GemInProgress& g = di.mGems[size_t(s)];
      if (s == slot || g.mStart < 0 || std::abs(int64_t(g.mStart) - gem.mStart) > kParserChordTicks) continue;
      chordSlots |= 1 << s;
      if (g.mStart < start) {
        start = g.mStart;
        players = g.mPlayers;
      }
    }
  }
  MultiGemInfo info;
  info.mTrack = mSongTrack;
  info.mMs = TickToMs(start);
  info.mDurationMs = TickToMs(tick) - info.mMs;
  info.mTick = start;
  info.mDurationTicks = tick - start;
  info.mIgnoreDuration = mIgnoreDurations || info.mDurationTicks <= kMaxNoSustainTicks;
  info.mPlayers = players;
  // The end is exclusive, so a gem starting on the closing tick is not covered. Where both windows
  // cover a gem, the hammer-on window wins.
  if (di.mHopoStart <= start && start < di.mHopoEnd) {
    info.mStrumRule = kGemForcedHopo;
  } else if (di.mStrumStart <= start && start < di.mStrumEnd) {
    info.mStrumRule = kGemForcedStrum;
  } else {
    info.mStrumRule = kGemAutoHopo;
  }
  info.mSlots = chordSlots;
  // The other notes' note offs are then leftovers.
  for (int s = 0; s < mNumSlots; s++) {
    if (s == slot || !(chordSlots & (1 << s))) continue;
    di.mGems[size_t(s)].mStart = -1;
    di.mGems[size_t(s)].mEmittedEnd = tick;
  }
  // Must come before FinishGem: while this slot still looked open, its own start would hold the
  // finished gem back.
  gem = GemInProgress();
  FinishGem(difficulty, info);
}

// Gems finish in the order of their first note off, but a long note held under later short ones
// must still come first: the gem list takes gems in start order only.
void SongParser::FinishGem(int difficulty, const MultiGemInfo& info) {
  std::vector<MultiGemInfo>& finished = mDifficulties[size_t(difficulty)].mFinished;
  // Gems with equal starts keep the order in which they ended.
  auto at = std::upper_bound(finished.begin(), finished.end(), info.mTick,
                             [](int tick, const MultiGemInfo& g) { return tick < g.mTick; });
  finished.insert(at, info);
  ReleaseGems(difficulty, false);
}

// Hands out, in start order, the finished gems that begin before every note still open. With a
// note held from 100, gems at 200 and 300 wait; when it ends at 900, all three go out as 100, 200,
// 300. With all set, nothing holds them back.
void SongParser::ReleaseGems(int difficulty, bool all) {
  DifficultyInfo& di = mDifficulties[size_t(difficulty)];
  int open = INT_MAX;
  for (const GemInProgress& g : di.mGems) {
    if (!all && g.mStart >= 0) open = std::min(open, g.mStart);
  }
  size_t n = 0;
  while (n < di.mFinished.size() && di.mFinished[n].mTick < open) n++;
  for (size_t i = 0; i < n; i++) mSink.AddMultiGem(difficulty, di.mFinished[i]);
  di.mFinished.erase(di.mFinished.begin(), di.mFinished.begin() + long(n));
}

// Nothing of a part's track reaches into the next one: the note being built, a lyric waiting for
// its note, the players' phrases.
void SongParser::EndPartTrack() {
  if (mPitchSeen || mLyricSeen) Fault("a vocal note never ends; it is dropped", mNote.mTick);
  if (mPendingLyricTick >= 0) Fault("a waiting lyric never finds its note; it is dropped", mPendingLyricTick);
  mNote = VocalNote();
  mPitchSeen = mLyricSeen = mSlide = false;
  mHavePrevNote = false;
  mPendingLyricTick = -1;
  mPendingLyric = "";
  for (int p = 0; p < 2; p++) {
    if (mPlayerStart[p] >= 0) Fault(MakeString("player %d's phrase never ends; it is dropped", p + 1), mPlayerStart[p]);
    mPlayerStart[p] = -1;
  }
  // Reset leaves the player masks alone, so they are cleared here or the next part's gems would
  // inherit them.
  for (DifficultyInfo& d : mDifficulties) d.mActivePlayers = 0;
}

void SongParser::EndGemTrack() {
  for (int d = 0; d < mNumDifficulties; d++) {
    DifficultyInfo& di = mDifficulties[size_t(d)];
    for (int s = 0; s < mNumSlots; s++) {
      GemInProgress& g = di.mGems[size_t(s)];
      if (g.mStart < 0) continue;
      Fault(MakeString("a note on of slot %d of difficulty %d never ends; it is dropped", s, d), g.mStart);
      g = GemInProgress();
    }
    ReleaseGems(d, true);
  }
}

// Closes the phrase through the caller's own start variable, so a second note off, or one without
// a note on, finds -1 and does nothing. The difficulty of -1 ties the phrase to no single
// difficulty.
void SongParser::EndPhrase(BeatmatchPhraseType type, int& start, int tick) {
  if (start < 0) return;
  float ms = TickToMs(start);
  mSink.AddPhrase(type, -1, mSongTrack, ms, start, TickToMs(tick) - ms, tick - start);
  start = -1;
}

void SongParser::SetActivePlayer(int tick, bool on, int player) {
  if (mNumPlayers < 2) return;
  if (on) {
    if (mPlayerStart[player] >= 0) {
      Fault(MakeString("player %d's phrase starts again before it ends", player + 1), tick);
      return;
    }
    mPlayerStart[player] = tick;
  } else {
    // Relies on the two player phrase types being neighbours in the enum.
    EndPhrase(BeatmatchPhraseType(kPlayer1Phrase + player), mPlayerStart[player], tick);
  }
  for (DifficultyInfo& d : mDifficulties) {
    // Bit 0 is player 1 and bit 1 player 2: with player 1 active the mask is 1, player 2 joining
    // makes it 3, and player 1 leaving makes it 2.
    d.mActivePlayers = on ? d.mActivePlayers | 1 << player : d.mActivePlayers & ~(1 << player);
    // Gems beginning on the marker's very tick take the new mask whatever the order of the events.
    for (GemInProgress& g : d.mGems) {
      if (g.mStart == tick) g.mPlayers = d.mActivePlayers;
    }
  }
}

// Lanes gather into one mask while their notes start, and the first note off ends the fill for all
// of them. Five lanes give mask 31; the other four note offs then find no start and return.
void SongParser::FillLane(int tick, bool on, int lane) {
  if (on) {
    mFillLanes |= 1 << lane;
    mFillStart = tick;
    return;
  }
  if (mFillStart < 0) return;
  if (mDrum && mLastSoloEnd >= mFillStart) Fault("a drum fill overlaps a solo", tick);
  mSink.AddDrumFill(mSongTrack, mFillLanes, mFillStart, tick);
  mFillStart = -1;
  mLastFillEnd = tick;
  mFillLanes = 0;
}

// ---- Texts and commands ----------------------------------------------------------------------

void SongParser::TrackText(int tick, const char* text) {
  // A bracket marks a command; anything else is a lyric, which on a vocal track also feeds the
  // note being built.
  if (*text == '[') {
    Command(tick, text + 1);
    return;
  }
  mSink.AddLyricEvent(mSongTrack, tick, text);
  if (mKind == kVocalTrack) StartVocalNote(tick, 0, text);
}

// Runs with the opening bracket already removed; a command it doesn't know is ignored without a
// message.
void SongParser::Command(int tick, const char* command) {
  if (std::strncmp(command, "mix", 3) == 0) {
    const char* p = command + 3;
    // Steps over the separator, but not past the end of a text that stops here.
    if (*p) p++;
    int difficulty = ConsumeNumber(p);
    if (*p) p++;
    char name[kMaxMixName + 1];
    int n = 0;
    // The name ends at the bracket or after 63 characters, which leaves room for the closing zero.
    // So "mix 3 drums0]" gives difficulty 3 and the name "drums0".
    for (; *p && *p != ']' && n < kMaxMixName; p++) name[n++] = *p;
    name[n] = 0;
    bool known = false;
    for (int i = 1; mSubmixes && i < mSubmixes->Size() && !known; i++) {
      if (mSubmixes->Type(i) != kDataArray) continue;
      const char* def = mSubmixes->Array(i)->Node(0).TextOrNull();
      known = def && std::strcmp(def, name) == 0;
    }
    if (known) {
      mSink.AddMix(mSongTrack, tick, difficulty, name);
    } else {
      Fault(MakeString("mix %s is not among the submixes", name), tick);
    }
  } else if (std::strncmp(command, "weights", 7) == 0) {
    // Read by nobody.
  } else if (std::strncmp(command, "range_shift", 11) == 0) {
    const char* p = command + 11;
    // A range shift written without a value counts as 1.
    if (*p == ']') {
      mSink.AddRangeShift(tick, 1.0f);
    } else {
      if (*p) p++;
      float value = ConsumeFloat(p);
      // Infinity or NaN would spread into the vocal range computed from the shift, so it stops
      // here.
      if (std::isfinite(value)) {
        mSink.AddRangeShift(tick, value);
      } else {
        Fault("a range shift of no finite value is refused", tick);
      }
    }
  }
}
