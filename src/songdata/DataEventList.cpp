// DataEventList: insertion in both forms, the cursor, the time shifts and the debug view.
#include "songdata/DataEventList.h"

#include <algorithm>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/TimeConversion.h"
#include "math/Vec.h"
#include "render/Rnd.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// Room taken at the first insertion: most lists hold a few dozen events.
constexpr size_t kFirstReserve = 32;
}  // namespace

// Keeps timed messages in one of two vectors: whole arrays in mEvents or, once Compress has taken
// a template, bare values in mCompEvents. mSize counts whichever is in use. Callers must pass
// InsertEvent an index that keeps the starts ascending, because Reset searches by halves and
// NextEvent stops at the first later start. Reading a compressed event rewrites the shared
// template, so its pointer must be used before the next event is fetched.
DataEventList::DataEventList() {}

DataEventList::~DataEventList() {
  Clear();
  if (mShared.mMsg) mShared.mMsg->Release();
}

void DataEventList::Compress(DataArray* templateMsg, int valueIndex) {
  if (mSize > 0 || !templateMsg || valueIndex < 0 || valueIndex >= templateMsg->Size()) return;
  // The new reference is taken before the old one is dropped, so passing the same template again
  // cannot free it.
  templateMsg->AddRef();
  if (mShared.mMsg) mShared.mMsg->Release();
  mShared.mMsg = templateMsg;
  mValueIndex = valueIndex;
  mValueType = kDataUnhandled;
}

void DataEventList::InsertEvent(float start, float end, const DataNode& value, int index) {
  // With 3 events, index 10 appends and -2 goes to the front.
  index = std::clamp(index, 0, mSize);
  if (!Compressed()) {
    if (value.Type() != kDataArray) return;
    if (mEvents.empty()) mEvents.reserve(kFirstReserve);
    DataArray* msg = value.LiteralArray();
    msg->AddRef();
    mEvents.insert(mEvents.begin() + index, DataEvent{start, end, msg});
  } else {
    if (mCompEvents.empty()) {
      mCompEvents.reserve(kFirstReserve);
      // The first value fixes the type that later ones must match, as they all go into the same
      // node of the template.
      mValueType = value.Type();
      mShared.mMsg->Node(mValueIndex) = value;
    } else if (value.Type() != mValueType) {
      return;
    }
    mCompEvents.insert(mCompEvents.begin() + index, CompEv{start, end, value});
  }
  mSize++;
}

DataEvent* DataEventList::Event(int i) {
  if (i < 0 || i >= mSize) return nullptr;
  // This points into the vector, so an insertion, Compact or Clear can leave it dangling.
  if (!Compressed()) return &mEvents[size_t(i)];
  const CompEv& e = mCompEvents[size_t(i)];
  mShared.mStart = e.mStart;
  mShared.mEnd = e.mEnd;
  mShared.mMsg->Node(mValueIndex) = e.mValue;
  return &mShared;
}

float DataEventList::Start(int i) const {
  return Compressed() ? mCompEvents[size_t(i)].mStart : mEvents[size_t(i)].mStart;
}

float DataEventList::End(int i) const { return Compressed() ? mCompEvents[size_t(i)].mEnd : mEvents[size_t(i)].mEnd; }

float* DataEventList::EndPtr(int i) {
  if (i < 0 || i >= mSize) return nullptr;
  return Compressed() ? &mCompEvents[size_t(i)].mEnd : &mEvents[size_t(i)].mEnd;
}

// Gives one event per call; a caller wanting everything due by t repeats it until null.
DataEvent* DataEventList::NextEvent(float t) {
  if (mCursor >= mSize || Start(mCursor) > t) return nullptr;
  return Event(mCursor++);
}

// With starts 0, 4, 4, 8 and t = 4 the cursor lands on 1, the first of the equal starts. Past the
// last start it becomes mSize, and NextEvent returns null.
void DataEventList::Reset(float t) {
  int lo = 0, hi = mSize;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (Start(mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  mCursor = lo;
}

int DataEventList::FindStartFromBack(float t) const {
  for (int i = mSize - 1; i >= 0; i--) {
    if (Start(i) <= t) return i;
  }
  return -1;
}

// With firstStart 0, events 2-3 and 5-6 become 0-2 and 3-5. Both old times are read before they
// are overwritten, since the old end starts the next gap.
void DataEventList::Invert(float firstStart) {
  float prevEnd = firstStart;
  for (int i = 0; i < mSize; i++) {
    float start = Start(i);
    float end = End(i);
    if (Compressed()) {
      mCompEvents[size_t(i)].mStart = prevEnd;
      mCompEvents[size_t(i)].mEnd = start;
    } else {
      mEvents[size_t(i)].mStart = prevEnd;
      mEvents[size_t(i)].mEnd = start;
    }
    prevEnd = end;
  }
}

void DataEventList::SecOffset(float seconds) {
  // The shift goes through milliseconds because the same seconds span different numbers of beats
  // where the tempo differs.
  auto shift = [seconds](float& t) { t = MsToBeat(BeatToMs(t) + 1000 * seconds); };
  for (DataEvent& e : mEvents) shift(e.mStart), shift(e.mEnd);
  for (CompEv& e : mCompEvents) shift(e.mStart), shift(e.mEnd);
}

void DataEventList::Compact() {
  // The copy is sized to its contents, so the swap gives back spare room. Message references move
  // along uncounted.
  std::vector<DataEvent>(mEvents).swap(mEvents);
  std::vector<CompEv>(mCompEvents).swap(mCompEvents);
}

// The template and value index stay, so a compressed list is refilled in the same form.
void DataEventList::Clear() {
  for (DataEvent& e : mEvents) e.mMsg->Release();
  std::vector<DataEvent>().swap(mEvents);
  std::vector<CompEv>().swap(mCompEvents);
  mCursor = 0;
  mSize = 0;
}

float DisplayEvents(DataEventList* list, float y, float beat) {
  constexpr float kPixelsPerBeat = 200, kLeft = 5, kLine = 14;
  if (!TheRnd || !list) return y;
  const Cvn::Color white(1, 1, 1), bar(0.3f, 0.6f, 1, 0.6f);
  TheRnd->DrawRect(Cvn::Rect(kLeft, y, 1, kLine), white, nullptr, nullptr, nullptr);
  int first = std::max(list->Cursor() - 1, 0);
  while (first < list->Size() && list->End(first) <= beat) first++;
  float width = float(TheRnd->Width());
  for (int i = first; i < list->Size(); i++) {
    DataEvent* e = list->Event(i);
    // The given beat sits at x = 5, so an event 1.5 beats later starts at 305.
    float x = kLeft + (e->mStart - beat) * kPixelsPerBeat;
    if (x > width) break;
    float x2 = kLeft + (e->mEnd - beat) * kPixelsPerBeat;
    TheRnd->DrawRect(Cvn::Rect(x, y, std::max(x2 - x, 1.0f), kLine), bar, nullptr, nullptr, nullptr);
    String label;
    label << MakeString("%.2f: ", e->mStart) << e->mMsg;
    TheRnd->DrawString(label.c_str(), Vector2(x, y), white, false);
  }
  return y + kLine;
}
