// DataEventList: one event parser's output, timed script messages (start and end in beats) kept
// in start order with a send cursor. The compressed form keeps one value per event and sends each
// as a single template message with its value written in.
#pragma once

#include <vector>

#include "script/DataArray.h"

struct DataEvent {
  float mStart;
  float mEnd;
  DataArray* mMsg;  // one reference held by the list
};

class DataEventList {
 public:
  struct CompEv {
    float mStart;
    float mEnd;
    DataNode mValue;
  };

  DataEventList();
  ~DataEventList();
  DataEventList(const DataEventList&) = delete;
  DataEventList& operator=(const DataEventList&) = delete;

  // While the list is empty: every event becomes a value written at valueIndex of the template.
  void Compress(DataArray* templateMsg, int valueIndex);
  bool Compressed() const { return mValueIndex >= 0; }
  // At index; uncompressed the value must be a message array. A compressed value of another kind
  // than the first one's is dropped.
  void InsertEvent(float start, float end, const DataNode& value, int index);
  // Compressed, the shared event holds the i-th times and the template the i-th value until the
  // next call.
  DataEvent* Event(int i);
  float Start(int i) const;
  float End(int i) const;
  // The cursor's event when it starts at or before t (the cursor then moves on); else null.
  DataEvent* NextEvent(float t);
  // The cursor goes to the first event starting at or after t.
  void Reset(float t);
  // The last index whose start is at or before t, or -1.
  int FindStartFromBack(float t) const;
  float* EndPtr(int i);
  // Each event then spans the gap before it: its end becomes its start, its start the previous
  // event's old end (firstStart for the first).
  void Invert(float firstStart);
  // Every start and end moves by that many seconds of song time.
  void SecOffset(float seconds);
  void Compact();
  void Clear();

  int Size() const { return mSize; }
  int Cursor() const { return mCursor; }

 private:
  int mCursor = 0;
  int mSize = 0;
  std::vector<DataEvent> mEvents;
  std::vector<CompEv> mCompEvents;
  int mValueIndex = -1;
  DataEvent mShared = {0, 0, nullptr};
  DataType mValueType = kDataUnhandled;
};

// Debug view of the list from the event before the cursor that still lasts at beat: bars at 200
// pixels a beat labelled "start: message". The y below the drawing.
float DisplayEvents(DataEventList* list, float y, float beat);
