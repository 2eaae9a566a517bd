// Message and MsgSource: script messages built in code, and objects that export messages to the
// objects subscribed to them.
#pragma once

#include <list>

#include "script/Object.h"

// An owning message array: element 0 is the target slot (integer 0, not read by Handle), element
// 1 the selector, the arguments from element 2 on. A static Message per event, refilled before
// each send, keeps sending free of allocation.
class Message {
 public:
  template <class... Args>
  explicit Message(Symbol type, const Args&... args) : mData(new DataArray(2 + sizeof...(Args))) {
    mData->Node(1) = type;
    int i = 2;
    ((mData->Node(i++) = DataNode(args)), ...);
  }
  // Holds a reference to an existing message array.
  explicit Message(DataArray* data) : mData(data) { mData->AddRef(); }
  Message(const Message& m) : mData(m.mData) { mData->AddRef(); }
  Message& operator=(const Message& m) {
    m.mData->AddRef();
    mData->Release();
    mData = m.mData;
    return *this;
  }
  ~Message() { mData->Release(); }

  operator DataArray*() const { return mData; }
  DataArray* operator->() const { return mData; }
  Symbol Type() const { return Cvn::MsgSelector(mData); }
  void SetType(Symbol type) { mData->Node(1) = type; }
  // Argument i (element i + 2).
  DataNode& Arg(int i) const { return mData->Node(i + 2); }

 private:
  DataArray* mData;
};

// Subscriptions are general (every exported message) or per event (the message whose selector
// is the event, delivered with the subscription's handler name as selector). Subscriptions may
// be added and removed, and the source may export again, while an export runs: additions go to
// the front (the running export does not reach them) and removals only clear the entry, which
// the outermost export erases. A sink may export again from the same source, even the same
// message (one static Message per event, refilled); a cycle of sinks ends at a bound on the
// exports nested on one source, where every export under way on it stops. Classes deriving from
// it call MsgSource::Handle last in their chain, after Cvn::Object, so that a message nobody
// answers reaches the sinks.
class MsgSource : public virtual Cvn::Object {
 public:
  enum SinkMode {
    kSinkHandle = 0,      // the sink's Handle(msg, false)
    kSinkExport = 1,      // the sink's Export(msg, false): on to its own sinks
    kSinkType = 2,        // the sink's HandleType(msg): its type definition's handler only
    kSinkExportType = 3,  // the sink's Export(msg, true): its type handler, then its sinks
  };
  struct Sink {
    Cvn::Object* obj;  // null once removed
    SinkMode mode;
  };
  struct EventSinkElem : Sink {
    Symbol handler;
  };
  struct EventSink {
    Symbol event;
    std::list<EventSinkElem> sinks;
  };

  MsgSource();
  ~MsgSource() override;

  // An empty event subscribes to every message; an empty handler means the event's own name.
  // An earlier subscription of the sink to the event is dropped first.
  void AddSink(Cvn::Object* sink, Symbol event = Symbol(), Symbol handler = Symbol(),
               SinkMode mode = kSinkHandle);
  // When the sink is a general sink only that subscription goes; otherwise its subscription to
  // event, or with an empty event the first one to each event.
  void RemoveSink(Cvn::Object* sink, Symbol event = Symbol());
  // Makes other's exported messages reach this source's sinks.
  void ChainSource(MsgSource* other);
  // Copies every subscription of other into this source.
  void MergeSinks(MsgSource* other);

  // add_sink and remove_sink; any other message is exported and answered unhandled.
  DataNode Handle(DataArray* msg, bool warn) override;
  // With toType this object's own type handler runs first.
  void Export(DataArray* msg, bool toType) override;
  // A replaced or deleted sink loses its subscriptions (they do not move to the replacement).
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  const std::list<Sink>& Sinks() const { return mSinks; }
  const std::list<EventSink>& EventSinks() const { return mEventSinks; }

 private:
  // One per running export; told when the source is deleted from inside a delivery (dead), or
  // when the exports nested on it reach the bound (cut: it delivers no more).
  struct ExportFrame {
    bool dead;
    bool cut;
    ExportFrame* outer;
  };
  static constexpr int kMaxNestedExports = 16;

  static void Deliver(const Sink& sink, DataArray* msg);
  DataNode OnAddSink(DataArray* msg);
  DataNode OnRemoveSink(DataArray* msg);
  bool RemoveElem(EventSink& es, Cvn::Object* sink);

  std::list<Sink> mSinks;
  std::list<EventSink> mEventSinks;
  int mExporting;
  ExportFrame* mFrames;
};
