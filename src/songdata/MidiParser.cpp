// MidiParser: the type's handlers and options, the merge of the track's sources in tick order,
// the "mp." variables, inserting messages and idle events with their spacing rules, and sending.
//
// While a handler runs, the "mp." variables describe its source event; the parser's messages
// ("add_message", "insert_idle", "prev_val" ...) work on that event. Inserted events keep the list
// in start order: each goes after the last event starting no later, the idle handler may first
// put an idle event in the gap, and the gap before it is held within the configured limits.
#include "songdata/MidiParser.h"

#include <algorithm>
#include <climits>

#include "math/Color.h"
#include "math/TimeConversion.h"
#include "math/Vec.h"
#include "platform/Debug.h"
#include "render/Rnd.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "songdata/GameGemList.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// Turns a song track's gems, notes and vocal events into a list of timed script messages, then
// sends them as the beat reaches them. SetTypeDef picks the handlers, ParseNote collects the
// notes, and ParseAll merges the sources by tick and runs a handler for each event. The handlers
// call back through script messages, which insert events by way of InsertDataEvent, where idle
// events and gap limits are applied. Poll later sends what has come due. The "mp." variables are
// shared by all parsers, so they describe only the event being handled or sent at that moment.
std::list<MidiParser*> MidiParser::sParsers;
DataNode* MidiParser::mpStart = nullptr;
DataNode* MidiParser::mpEnd = nullptr;
DataNode* MidiParser::mpLength = nullptr;
DataNode* MidiParser::mpPrevStartDelta = nullptr;
DataNode* MidiParser::mpPrevEndDelta = nullptr;
DataNode* MidiParser::mpData = nullptr;
DataNode* MidiParser::mpVal = nullptr;
DataNode* MidiParser::mpSingleBit = nullptr;
DataNode* MidiParser::mpLowestBit = nullptr;
DataNode* MidiParser::mpOutOfBounds = nullptr;
DataNode* MidiParser::mpBeforeDeltaSec = nullptr;
DataNode* MidiParser::mpAfterDeltaSec = nullptr;
DataNode* MidiParser::mpParser = nullptr;

namespace {
// Stands for "no neighbour": a missing previous event lies at -1e30 beats and a missing next one
// at 1e30, so space tests against them pass without a special case.
constexpr float kFar = 1e30f;
// The notes of one track: room for a busy venue track at the first one.
constexpr size_t kNoteReserve = 2550;

void MakeVariables() {
  // Both Init and the constructor call this, so the first to come makes the variables and later
  // calls leave the pointers alone.
  if (MidiParser::mpStart) return;
  MidiParser::mpStart = DataVariable("mp.start");
  MidiParser::mpEnd = DataVariable("mp.end");
  MidiParser::mpLength = DataVariable("mp.length");
  MidiParser::mpPrevStartDelta = DataVariable("mp.prev_start");
  MidiParser::mpPrevEndDelta = DataVariable("mp.prev_end");
  MidiParser::mpData = DataVariable("mp.data");
  MidiParser::mpVal = DataVariable("mp.val");
  MidiParser::mpSingleBit = DataVariable("mp.single_bit");
  MidiParser::mpLowestBit = DataVariable("mp.lowest_bit");
  MidiParser::mpOutOfBounds = DataVariable("mp.out_of_bounds");
  MidiParser::mpBeforeDeltaSec = DataVariable("mp.before_delta_sec");
  MidiParser::mpAfterDeltaSec = DataVariable("mp.after_delta_sec");
  MidiParser::mpParser = DataVariable("mp.parser");
}

// The upper limit is tested first, so if the limits cross, a value above hi gives hi even when
// that is below lo.
float Clamp(float v, float lo, float hi) { return v > hi ? hi : v < lo ? lo : v; }

// The length depends on the tempo at that beat: at a steady 120 beats a minute, 0.5 seconds from
// any beat is 1 beat.
float ConvertToBeats(float seconds, float beat) { return SecondsToBeat(BeatToSeconds(beat) + seconds) - beat; }

// What a handler may change of the variables, kept across a look at another source event.
struct SavedVars {
  SavedVars() {
    // Covers the variables that SetGlobalVars writes; a variable added there must be added to Vars
    // and kCount too, or looking at a neighbour would leak its value into the running handler.
    for (int i = 0; i < kCount; i++) mValues[i] = *Vars()[i];
  }
  ~SavedVars() {
    for (int i = 0; i < kCount; i++) *Vars()[i] = mValues[i];
  }
  static constexpr int kCount = 10;
  static DataNode** Vars() {
    // Filled at the first call and kept, so MakeVariables must have run by then; the constructor
    // sees to that.
    static DataNode* sVars[kCount] = {MidiParser::mpStart,         MidiParser::mpEnd,         MidiParser::mpLength,
                                      MidiParser::mpPrevStartDelta, MidiParser::mpPrevEndDelta, MidiParser::mpData,
                                      MidiParser::mpVal,           MidiParser::mpSingleBit,   MidiParser::mpLowestBit,
                                      MidiParser::mpOutOfBounds};
    return sVars;
  }
  DataNode mValues[kCount];
};
}  // namespace

void MidiParser::Init() {
  REGISTER_OBJ_FACTORY(MidiParser);
  MakeVariables();
}

MidiParser::MidiParser() : mEvents(new DataEventList) {
  MakeVariables();
  sParsers.push_back(this);
}

MidiParser::~MidiParser() {
  sParsers.remove(this);
  // The variable holds no reference: it must not outlive the parser it names.
  if (mpParser->Type() == kDataObject && mpParser->GetObj() == static_cast<Cvn::Object*>(this)) *mpParser = 0;
  delete mEvents;
}

void MidiParser::ClearManagedParsers() {
  // The destructor takes the parser out of sParsers, so deleting inside the loop would break the
  // iteration; the parsers to delete are gathered first.
  std::vector<MidiParser*> named;
  for (MidiParser* p : sParsers) {
    Cvn::Object* found = ObjectDir::sMainDir && *p->Name() ? ObjectDir::sMainDir->FindObject(p->Name(), false) : nullptr;
    // A parser is deleted only if its name leads to a message source in the main directory. The
    // others, unnamed ones included, live on with an empty event list.
    if (dynamic_cast<MsgSource*>(found)) {
      named.push_back(p);
    } else {
      p->mEvents->Clear();
    }
  }
  for (MidiParser* p : named) delete p;
}

// ---- The type --------------------------------------------------------------------------------

void MidiParser::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  DataArray* t = TypeDef();
  // Everything read from the type goes back to its default first, so nothing of an earlier type
  // stays, and a parser left without a type has no handlers.
  mInverted = mAppendLength = mUseVariableBlending = mMessageSelf = mCompress = false;
  mTrackName = mMessageType = Symbol();
  mGemHandler = mMidiHandler = mTextHandler = mLyricHandler = mIdleHandler = mAllowedNotes = nullptr;
  if (!t) return;
  t->FindData("inverted", mInverted, false);
  if (!t->FindData("track_name", mTrackName, false)) {
    TheDebug.Notify(kNoticeSong, "%s: the required key (track_name) is missing from type %s", Cvn::PathName(this),
                               Type().Str());
  }
  t->FindData("append_length", mAppendLength, false);
  t->FindData("use_variable_blending", mUseVariableBlending, false);
  t->FindData("message_self", mMessageSelf, false);
  t->FindData("message_type", mMessageType, false);
  t->FindData("compress", mCompress, false);
  // The list's layout is set only while it holds no events, so setting the type again on a filled
  // list leaves its layout alone.
  if (mCompress && mEvents->Size() == 0) {
    // Node 0 is left free, then come the optional message type, the value and the optional length.
    // With a type and a length that is 4 nodes, with the value at index 2; with neither it is 2
    // nodes, with the value at index 1.
    int size = 2 + (mMessageType.Null() ? 0 : 1) + (mAppendLength ? 1 : 0);
    DataArray* msg = new DataArray(size);
    int i = 1;
    if (!mMessageType.Null()) msg->Node(i++) = mMessageType;
    int valueIndex = i;
    mEvents->Compress(msg, valueIndex);
    msg->Release();
  }
  mGemHandler = t->FindArray(Symbol("gem"), false);
  mMidiHandler = t->FindArray(Symbol("midi"), false);
  mTextHandler = t->FindArray(Symbol("text"), false);
  mLyricHandler = t->FindArray(Symbol("lyric"), false);
  mIdleHandler = t->FindArray(Symbol("idle"), false);
  mAllowedNotes = t->FindArray(Symbol("allowed_notes"), false);
}

void MidiParser::RunScript(Symbol key) {
  DataArray* script = TypeDef() ? TypeDef()->FindArray(key, false) : nullptr;
  // Node 0 of the found array is its key, so the script starts at node 1.
  if (script) script->ExecuteScript(1, this, nullptr, 0);
}

// ---- Reading the track -----------------------------------------------------------------------

void MidiParser::ParseNote(int startTick, int endTick, unsigned char note) {
  if (!mMidiHandler) return;
  // Without an allowed_notes list every note is taken; with one, a note must equal one of its
  // integers, which start after the key at index 1.
  if (mAllowedNotes) {
    bool allowed = false;
    for (int i = 1; i < mAllowedNotes->Size() && !allowed; i++) {
      allowed = mAllowedNotes->Type(i) == kDataInt && mAllowedNotes->LiteralInt(i) == note;
    }
    if (!allowed) return;
  }
  MemDoTempAllocations temp;
  if (mNotes.empty()) mNotes.reserve(kNoteReserve);
  // upper_bound puts a note after those with the same start, so the list stays sorted by start and
  // notes of a chord keep the order in which they came.
  auto at = std::upper_bound(mNotes.begin(), mNotes.end(), startTick,
                             [](int tick, const Note& n) { return tick < n.mStart; });
  mNotes.insert(at, Note{note, startTick, endTick});
}

int MidiParser::ParseAll(const GameGemList* gems, std::vector<VocalEvent>& vocalEvents) {
  // The first event has no predecessor, so its prev_start and prev_end deltas come out huge.
  mLastStart = mLastEnd = -kFar;
  *mpStart = -kFar;
  *mpEnd = -kFar;
  RunScript("init");
  mGemIndex = mNoteIndex = mVocalIndex = 0;
  // A source without a handler is dropped here, so the merge below never picks an event that
  // nothing would handle. Notes need no such test, as ParseNote already refuses them without a
  // midi handler.
  mGems = mGemHandler ? gems : nullptr;
  mVocalEvents = mTextHandler || mLyricHandler ? &vocalEvents : nullptr;
  int vocals = mVocalEvents ? int(mVocalEvents->size()) : 0;
  int gemCount = mGems ? mGems->NumGems() : 0;
  for (;;) {
    // Each pass takes the earliest event left among the three sources. The comparisons are strict,
    // so on equal ticks a vocal event goes before a note and a note before a gem.
    Source pick = kNoSource;
    int tick = INT_MAX;
    if (mVocalIndex < vocals && (*mVocalEvents)[size_t(mVocalIndex)].mTick < INT_MAX) {
      pick = kVocalSource;
      tick = (*mVocalEvents)[size_t(mVocalIndex)].mTick;
    }
    if (mNoteIndex < int(mNotes.size()) && mNotes[size_t(mNoteIndex)].mStart < tick) {
      pick = kNoteSource;
      tick = mNotes[size_t(mNoteIndex)].mStart;
    }
    if (mGemIndex < gemCount && mGems->GetGem(mGemIndex).GetTick() < tick) pick = kGemSource;
    if (pick == kNoSource) break;
    // A handler may move its source on (it skips what it has used) but never back.
    int* index = pick == kVocalSource ? &mVocalIndex : pick == kNoteSource ? &mNoteIndex : &mGemIndex;
    int at = *index;
    if (pick == kVocalSource) {
      VocalEvent ev = (*mVocalEvents)[size_t(at)];
      // A string value is a lyric, any other value a text event. One of the two handlers may be
      // missing, and the event is then passed over.
      mCurrentHandler = ev.mValue.Type() == kDataString ? mLyricHandler : mTextHandler;
      if (mCurrentHandler) HandleEvent(ev.mTick, ev.mTick, ev.mValue);
    } else if (pick == kNoteSource) {
      Note n = mNotes[size_t(at)];
      mCurrentHandler = mMidiHandler;
      HandleEvent(n.mStart, n.mEnd, DataNode(n.mNote));
    } else {
      const GameGem& g = mGems->GetGem(at);
      mCurrentHandler = mGemHandler;
      HandleEvent(g.GetTick(), g.GetTick() + g.GetDurationTicks(), DataNode(g.GetSlots()));
    }
    *index = std::max(*index, at) + 1;
  }
  // There is no next event to close the gap after the last one, so the idle handler gets a last
  // call with a time far beyond the song.
  if (mEvents->Size() > 0 && mIdleHandler) InsertIdle(kFar, mEvents->Size() - 1);
  mCurrentHandler = nullptr;
  RunScript("term");
  if (mInverted) mEvents->Invert(mEndBeforeFirst);
  // The count is taken before the notes are dropped. Swapping with an empty vector also gives back
  // their memory, which clear would keep.
  int notes = int(mNotes.size());
  std::vector<Note>().swap(mNotes);
  mEvents->Compact();
  mGems = nullptr;
  mVocalEvents = nullptr;
  return notes;
}

void MidiParser::HandleEvent(int startTick, int endTick, const DataNode& value) {
  // The variables must be set before the script runs, as its messages read start and end from
  // them.
  SetGlobalVars(startTick, endTick, value);
  mCurrentHandler->ExecuteScript(1, this, nullptr, 0);
  *mpData = 0;
}

void MidiParser::SetGlobalVars(int startTick, int endTick, const DataNode& value) {
  float start = TickToBeat(startTick), end = TickToBeat(endTick);
  *mpOutOfBounds = 0;
  *mpStart = start;
  *mpEnd = end;
  *mpLength = end - start;
  *mpPrevStartDelta = start - mLastStart;
  *mpPrevEndDelta = start - mLastEnd;
  *mpData = value;
  // A text event carries an array, and mp.val becomes its leading symbol; the whole array stays
  // available in mp.data.
  if (mCurrentHandler && mCurrentHandler == mTextHandler) {
    if (value.Type() == kDataArray) {
      DataArray* a = value.LiteralArray();
      if (a->Size() > 0 && a->Type(0) == kDataSymbol) *mpVal = a->Node(0);
    }
  } else {
    *mpVal = value;
  }
  if (mCurrentHandler && mCurrentHandler == mGemHandler && value.Type() == kDataInt) {
    int mask = value.LiteralInt();
    int lowest = 64;
    // Slots 6 (binary 110) give lowest_bit 2 and single_bit 0, since bit 4 is left over; slots 4
    // give lowest_bit 4 and single_bit 1.
    for (int bit = 1; bit <= 32; bit <<= 1) {
      if (mask & bit) {
        lowest = bit;
        break;
      }
    }
    *mpLowestBit = lowest;
    *mpSingleBit = (mask & ~lowest) == 0 ? 1 : 0;
  }
  // Stored only after the deltas above were worked out from the old values; the next event loaded
  // measures from this one.
  mLastStart = start;
  mLastEnd = end;
}

MidiParser::Source MidiParser::CurrentSource() const {
  // The running handler tells which source the script messages work on, so they have no source
  // outside ParseAll, which clears mCurrentHandler at its end.
  if (!mCurrentHandler) return kNoSource;
  if (mCurrentHandler == mTextHandler || mCurrentHandler == mLyricHandler) return kVocalSource;
  if (mCurrentHandler == mMidiHandler) return kNoteSource;
  if (mCurrentHandler == mGemHandler) return kGemSource;
  return kNoSource;
}

int MidiParser::SourceSize(Source s) const {
  switch (s) {
    case kGemSource: return mGems ? mGems->NumGems() : 0;
    case kNoteSource: return int(mNotes.size());
    case kVocalSource: return mVocalEvents ? int(mVocalEvents->size()) : 0;
    case kNoSource: return 0;
  }
  return 0;
}

int MidiParser::GetIndex() const {
  switch (CurrentSource()) {
    case kVocalSource: return mVocalIndex;
    case kNoteSource: return mNoteIndex;
    default: return mGemIndex;
  }
}

void MidiParser::LoadSourceEvent(int i) {
  switch (CurrentSource()) {
    case kGemSource: {
      const GameGem& g = mGems->GetGem(i);
      SetGlobalVars(g.GetTick(), g.GetTick() + g.GetDurationTicks(), DataNode(g.GetSlots()));
      break;
    }
    case kNoteSource: {
      const Note& n = mNotes[size_t(i)];
      SetGlobalVars(n.mStart, n.mEnd, DataNode(n.mNote));
      break;
    }
    case kVocalSource: {
      VocalEvent ev = (*mVocalEvents)[size_t(i)];
      SetGlobalVars(ev.mTick, ev.mTick, ev.mValue);
      break;
    }
    case kNoSource: break;
  }
}

void MidiParser::SetIndex(int i) {
  Source s = CurrentSource();
  // A bad index only raises mp.out_of_bounds: the index and the other variables stay as they were.
  // The next event loaded lowers the flag again.
  if (i < 0 || i >= SourceSize(s)) {
    *mpOutOfBounds = 1;
    return;
  }
  (s == kVocalSource ? mVocalIndex : s == kNoteSource ? mNoteIndex : mGemIndex) = i;
  LoadSourceEvent(i);
}

float MidiParser::GetStart(int i) const {
  if (i < 0) return -kFar;
  Source s = CurrentSource();
  // Works on the current handler's source; an index past its end gives the far future, as one
  // below 0 gives the far past.
  if (s == kGemSource && i < SourceSize(s)) return TickToBeat(mGems->GetGem(i).GetTick());
  if (s == kNoteSource && i < SourceSize(s)) return TickToBeat(mNotes[size_t(i)].mStart);
  return kFar;
}

float MidiParser::GetEnd(int i) const {
  if (i < 0) return -kFar;
  Source s = CurrentSource();
  if (s == kGemSource && i < SourceSize(s)) {
    const GameGem& g = mGems->GetGem(i);
    return TickToBeat(g.GetTick() + g.GetDurationTicks());
  }
  if (s == kNoteSource && i < SourceSize(s)) return TickToBeat(mNotes[size_t(i)].mEnd);
  return kFar;
}

DataNode MidiParser::ValAt(int i) {
  // Looking at another event goes through SetIndex, which overwrites the variables, the index and
  // the last start and end. All of these are put back, so the running handler still sees its own
  // event.
  SavedVars saved;
  float lastStart = mLastStart, lastEnd = mLastEnd;
  Source s = CurrentSource();
  int* index = s == kVocalSource ? &mVocalIndex : s == kNoteSource ? &mNoteIndex : &mGemIndex;
  int was = *index;
  SetIndex(i);
  // Copied before saved goes out of scope, which puts mp.val back to the current event's value.
  DataNode val = *mpVal;
  *index = was;
  mLastStart = lastStart;
  mLastEnd = lastEnd;
  return val;
}

// ---- Inserting events ------------------------------------------------------------------------

bool MidiParser::AddMessage(float start, float end, DataArray* args, int i) {
  // With no argument, or one that evaluates to unhandled, nothing is inserted and the script gets
  // 0, so an expression can decline to add a message.
  if (i >= args->Size()) return false;
  DataNode v = args->Evaluate(i);
  if (v.Type() == kDataUnhandled) return false;
  // The compressed layout has room for one value per event, so only the first argument is stored.
  if (mCompress) {
    InsertDataEvent(start, end, v);
    return true;
  }
  std::vector<DataNode> values;
  // An array argument is the whole message: its first element is evaluated, the others are copied
  // as they are, and later arguments are ignored.
  if (v.Type() == kDataArray) {
    DataArray* a = v.LiteralArray();
    if (a->Size() == 0) return false;
    DataNode first = a->Evaluate(0);
    if (first.Type() == kDataUnhandled) return false;
    values.push_back(first);
    for (int k = 1; k < a->Size(); k++) values.push_back(a->Node(k));
  } else {
    values.push_back(v);
    for (int k = i + 1; k < args->Size(); k++) values.push_back(args->Evaluate(k));
  }
  // Node 0 stays free, as in the compressed layout. With a message type, two values and a length,
  // that is 1 + 1 + 2 + 1 = 5 nodes.
  int size = 1 + (mMessageType.Null() ? 0 : 1) + int(values.size()) + (mAppendLength ? 1 : 0);
  DataArray* msg = new DataArray(size);
  int k = 1;
  if (!mMessageType.Null()) msg->Node(k++) = mMessageType;
  for (const DataNode& n : values) msg->Node(k++) = n;
  // Only holds the place: Poll writes the time left into the last node just before sending.
  if (mAppendLength) msg->Node(k++) = 0.0f;
  InsertDataEvent(start, end, DataNode(msg, kDataArray));
  msg->Release();
  return true;
}

void MidiParser::InsertDataEvent(float start, float end, const DataNode& value) {
  float s = start + mPostProcess.mStartOffset;
  // With zero_length the end is counted from the shifted start: a start of 8, a start offset of -1
  // and an end offset of 0.5 give 7 to 7.5.
  float e = (mPostProcess.mZeroLength ? s : end) + mPostProcess.mEndOffset;
  int idx = mEvents->FindStartFromBack(s);
  // An idle event now sits right after the previous event, so the new event's place moves on by
  // one. Without one, the previous event's end is adjusted instead, or mEndBeforeFirst when no
  // event comes before.
  if (InsertIdle(s, idx)) {
    idx++;
  } else {
    FixGap(idx < 0 ? &mEndBeforeFirst : mEvents->EndPtr(idx));
  }
  // The limits hold for the length after the offsets: with a minimum of 1, an event from 7 to 7.5
  // ends at 8.
  float length = Clamp(e - s, mPostProcess.mMinLength, mPostProcess.mMaxLength);
  MemDoTempAllocations temp;
  mEvents->InsertEvent(s, s + length, value, idx + 1);
}

bool MidiParser::InsertIdle(float time, int index) {
  // Set even when there is no idle handler, because FixGap and GapLimit read them right after this
  // returns false.
  mIdleTime = time;
  mIdleIndex = index;
  if (!mIdleHandler) return false;
  DataNode r = mIdleHandler->ExecuteScript(1, this, nullptr, 0);
  // The handler's result must be non-zero just when it inserted an idle event, which passing on
  // the result of insert_idle does. The caller shifts its index by one on that word alone.
  return (r.Type() == kDataInt || r.Type() == kDataFloat) && r.LiteralFloat() != 0;
}

float MidiParser::GapLimit(float gap) const {
  // With realtime gaps the limits are in seconds and are converted at the tempo of the coming
  // event; otherwise they are in beats already.
  return mPostProcess.mUseRealtimeGaps ? ConvertToBeats(gap, mIdleTime) : gap;
}

float MidiParser::PrevEventStart(int index) const {
  return index >= 0 && index < mEvents->Size() ? mEvents->Start(index) : -kFar;
}

void MidiParser::FixGap(float* prevEnd) {
  if (!prevEnd) return;
  if (mUseVariableBlending) {
    *prevEnd = mIdleTime - mPostProcess.mVariableBlendPct * (mIdleTime - PrevEventStart(mIdleIndex));
    return;
  }
  // The previous event's end moves, never the coming event's start. Before an event at 10 with
  // gaps limited to 0 to 2, an end of 7 moves to 8, and an overlapping end of 11 moves back to 10.
  float gap = Clamp(mIdleTime - *prevEnd, GapLimit(mPostProcess.mMinGap), GapLimit(mPostProcess.mMaxGap));
  *prevEnd = mIdleTime - gap;
}

void MidiParser::PushIdle(float start, float end, Symbol name) {
  MemDoTempAllocations temp;
  if (mCompress) {
    // mIdleIndex is the place of the new event itself, so OnInsertIdle moves it past the previous
    // event before calling this.
    mEvents->InsertEvent(start, end, DataNode(name), mIdleIndex);
    return;
  }
  int size = 2 + (mMessageType.Null() ? 0 : 1) + (mAppendLength ? 1 : 0);
  DataArray* msg = new DataArray(size);
  int k = 1;
  if (!mMessageType.Null()) msg->Node(k++) = mMessageType;
  msg->Node(k++) = name;
  if (mAppendLength) msg->Node(k++) = 0;
  mEvents->InsertEvent(start, end, DataNode(msg, kDataArray), mIdleIndex);
  msg->Release();
}

// ---- Sending ---------------------------------------------------------------------------------

void MidiParser::Poll() {
  float now = TheTaskMgr.Beat();
  *mpParser = DataNode(static_cast<Cvn::Object*>(this));
  // Several events can come due between two polls; each is sent in turn with its own start and
  // end.
  while (DataEvent* e = mEvents->NextEvent(now)) {
    mCurrentEvent = e;
    *mpStart = e->mStart;
    *mpEnd = e->mEnd;
    // The length sent is what is left at this beat, not the whole event: an event from 4 to 8 sent
    // at 5 has length 3, and one already over has length 0.
    float length = e->mEnd - now;
    *mpLength = length > 0 ? length : 0.0f;
    if (mAppendLength && e->mMsg->Size() > 0) e->mMsg->Node(e->mMsg->Size() - 1) = *mpLength;
    if (mMessageSelf) {
      HandleType(e->mMsg);
    } else {
      Export(e->mMsg, false);
    }
    *mpData = 0;
  }
  mCurrentEvent = nullptr;
}

// ---- Script messages -------------------------------------------------------------------------

DataNode MidiParser::OnAddMessage(DataArray* msg) {
  // Nodes 0 and 1 of a script message are its receiver and its name, so the arguments begin at 2.
  return DataNode(AddMessage(mpStart->LiteralFloat(), mpEnd->LiteralFloat(), msg, 2) ? 1 : 0);
}

DataNode MidiParser::OnAddMessageSE(DataArray* msg) {
  return DataNode(AddMessage(msg->Float(2), msg->Float(3), msg, 4) ? 1 : 0);
}

DataNode MidiParser::OnInsertIdle(DataArray* msg) {
  Symbol name = msg->ForceSym(2);
  float minLength = msg->Float(3), before = msg->Float(4), after = msg->Float(5);
  float minGap = GapLimit(mPostProcess.mMinGap), maxGap = GapLimit(mPostProcess.mMaxGap);
  float* prevEnd = mIdleIndex < 0 ? &mEndBeforeFirst : mEvents->EndPtr(mIdleIndex);
  if (!prevEnd) prevEnd = &mEndBeforeFirst;
  // With the previous end at 4, the next event at 12, before 1 and after 2, the idle event would
  // run from 5 to 10 and go in if min length is at most 5.
  float idleStart = *prevEnd + before;
  float idleEnd = mIdleTime - after;
  if (idleEnd - idleStart >= minLength) {
    if (mUseVariableBlending) {
      *prevEnd = idleStart - mPostProcess.mVariableBlendPct * (idleStart - PrevEventStart(mIdleIndex));
    } else {
      *prevEnd = idleStart - Clamp(before, minGap, maxGap);
    }
    mIdleIndex++;
    PushIdle(idleStart, idleEnd, name);
    return DataNode(1);
  }
  // With no room for the idle event, the previous one is joined to the coming event instead, and
  // the 0 tells the idle handler that nothing went in.
  FixGap(prevEnd);
  return DataNode(0);
}

DataNode MidiParser::OnNextStartDelta(DataArray*) {
  float next = mEvents->Cursor() < mEvents->Size() ? mEvents->Start(mEvents->Cursor()) : kFar;
  // While Poll sends, the delta counts from the event being sent; at other times it counts from
  // mp.start. With no event left it is huge.
  float current = mCurrentEvent ? mCurrentEvent->mStart : mpStart->LiteralFloat();
  return DataNode(next - current);
}

DataNode MidiParser::OnBeatToSecLength(DataArray* msg) {
  // Converts the end beat and subtracts the present time, so tempo changes within the length are
  // counted.
  return DataNode(BeatToSeconds(TheTaskMgr.Beat() + msg->Float(2)) - TheTaskMgr.Time(kTaskSeconds));
}

DataNode MidiParser::OnSecOffsetAll(DataArray* msg) {
  mEvents->SecOffset(msg->Float(2));
  return DataNode(0);
}

DataNode MidiParser::OnSecOffset(DataArray* msg) {
  // The shift is made in milliseconds and turned back to beats, so the same number of seconds
  // moves further in beats where the tempo is faster.
  return DataNode(MsToBeat(BeatToMs(msg->Float(2)) + 1000 * msg->Float(3)));
}

DataNode MidiParser::OnPrevVal(DataArray*) {
  int i = GetIndex();
  // The first event has no predecessor, so the answer is 0 rather than a look at index -1.
  return i <= 0 ? DataNode(0) : ValAt(i - 1);
}

DataNode MidiParser::OnNextVal(DataArray*) { return ValAt(GetIndex() + 1); }

DataNode MidiParser::OnHasSpace(DataArray* msg) {
  float before = msg->Float(2), after = msg->Float(3);
  // Both tests are strict and compare starts, not ends: an event exactly the asked distance away
  // counts as too close.
  bool space = mpPrevStartDelta->LiteralFloat() > before &&
               GetStart(GetIndex() + 1) - mpStart->LiteralFloat() > after;
  return DataNode(space ? 1 : 0);
}

DataNode MidiParser::OnRtComputeSpace(DataArray*) {
  int i = GetIndex();
  *mpBeforeDeltaSec = BeatToSeconds(mpStart->LiteralFloat() - GetEnd(i - 1));
  *mpAfterDeltaSec = BeatToSeconds(GetStart(i + 1) - mpEnd->LiteralFloat());
  return DataNode(0);
}

DataNode MidiParser::OnDebugDraw(DataArray* msg) {
  float y = msg->Float(2);
  if (TheRnd) TheRnd->DrawString(Name(), Vector2(0, y), Cvn::Color(1, 1, 1), false);
  // The events are drawn 14 units below the name, and the value handed back comes from
  // DisplayEvents.
  return DataNode(DisplayEvents(mEvents, y + 14, msg->Float(3)));
}

BEGIN_HANDLERS(MidiParser)
  HANDLE(add_message, OnAddMessage)
  HANDLE(add_message_se, OnAddMessageSE)
  HANDLE(insert_idle, OnInsertIdle)
  HANDLE_EXPR(get_start, GetStart(_msg->Int(2)))
  HANDLE_EXPR(get_end, GetEnd(_msg->Int(2)))
  HANDLE(next_start_delta, OnNextStartDelta)
  HANDLE_EXPR(num_events, mEvents->Size())
  HANDLE(beat_to_sec_length, OnBeatToSecLength)
  HANDLE(sec_offset_all, OnSecOffsetAll)
  HANDLE(sec_offset, OnSecOffset)
  HANDLE(prev_val, OnPrevVal)
  HANDLE(next_val, OnNextVal)
  HANDLE_EXPR(delta, GetStart(GetIndex() + 1) - mpStart->LiteralFloat())
  HANDLE(has_space, OnHasSpace)
  HANDLE(rt_compute_space, OnRtComputeSpace)
  HANDLE(debug_draw, OnDebugDraw)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MidiParser)
  SYNC_PROP(zero_length, mPostProcess.mZeroLength)
  SYNC_PROP(start_offset, mPostProcess.mStartOffset)
  SYNC_PROP(end_offset, mPostProcess.mEndOffset)
  SYNC_PROP(min_length, mPostProcess.mMinLength)
  SYNC_PROP(max_length, mPostProcess.mMaxLength)
  SYNC_PROP(min_gap, mPostProcess.mMinGap)
  SYNC_PROP(max_gap, mPostProcess.mMaxGap)
  SYNC_PROP(use_realtime_gaps, mPostProcess.mUseRealtimeGaps)
  SYNC_PROP(variable_blend_pct, mPostProcess.mVariableBlendPct)
  SYNC_PROP_SET(index, GetIndex(), SetIndex(_val.Int()))
END_PROPSYNCS
