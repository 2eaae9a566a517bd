// MsgSource: subscriptions and the export of messages to them.
#include "script/Msg.h"

#include "platform/Debug.h"

// Keeps a source's lists of subscribed objects and passes exported messages to them, first to the
// general sinks, then to those of the message's own event. AddSink and RemoveSink edit the lists,
// the script handlers go through the same two calls, and Export walks them. A delivery can change
// the lists or delete the source in the middle of a walk. mExporting counts the walks under way
// and decides whether a cleared entry may be erased, while the frames chained from mFrames tell
// each walk when to stop.
MsgSource::MsgSource() : mExporting(0), mFrames(nullptr) {}

MsgSource::~MsgSource() {
  // Exports still on the stack read this flag after their delivery returns and leave without
  // touching the destroyed members.
  for (ExportFrame* f = mFrames; f; f = f->outer) f->dead = true;
  for (Sink& s : mSinks) {
    if (s.obj) s.obj->Release(this);
  }
  for (EventSink& es : mEventSinks) {
    for (EventSinkElem& e : es.sinks) {
      if (e.obj) e.obj->Release(this);
    }
  }
}

void MsgSource::AddSink(Cvn::Object* sink, Symbol event, Symbol handler, SinkMode mode) {
  if (!sink) {
    TheDebug.Notify(kNoticeObjects, "%s: add_sink of a missing object", Cvn::PathName(this));
    return;
  }
  // Dropping first keeps a sink either in the general list once or under each event at most once,
  // never both, so one export delivers to it at most once. A general sink that subscribes to an
  // event therefore stops being general.
  RemoveSink(sink, event);
  sink->AddRef(this);
  if (event.Null()) {
    Sink s{sink, mode};
    if (mExporting > 0) {
      mSinks.push_front(s);
    } else {
      mSinks.push_back(s);
    }
    return;
  }
  if (handler.Null()) handler = event;
  EventSink* es = nullptr;
  for (EventSink& e : mEventSinks) {
    if (e.event == event) {
      es = &e;
      break;
    }
  }
  if (!es) {
    mEventSinks.push_back(EventSink{event, {}});
    es = &mEventSinks.back();
  }
  EventSinkElem elem;
  elem.obj = sink;
  elem.mode = mode;
  elem.handler = handler;
  if (mExporting > 0) {
    es->sinks.push_front(elem);
  } else {
    es->sinks.push_back(elem);
  }
}

bool MsgSource::RemoveElem(EventSink& es, Cvn::Object* sink) {
  for (auto it = es.sinks.begin(); it != es.sinks.end(); ++it) {
    if (it->obj != sink) continue;
    sink->Release(this);
    // A running Export may have its iterator on this entry, so the entry is only cleared; erasing
    // it would leave that iterator dangling.
    if (mExporting > 0) {
      it->obj = nullptr;
    } else {
      es.sinks.erase(it);
    }
    return true;
  }
  return false;
}

void MsgSource::RemoveSink(Cvn::Object* sink, Symbol event) {
  if (!sink) return;
  for (Sink& s : mSinks) {
    if (s.obj == sink) {
      sink->Release(this);
      // Cleared even when no export runs; the next outermost export erases it in passing. Readers
      // of mSinks must expect null entries.
      s.obj = nullptr;
      return;
    }
  }
  for (EventSink& es : mEventSinks) {
    if (event.Null()) {
      RemoveElem(es, sink);
    } else if (es.event == event) {
      RemoveElem(es, sink);
      return;
    }
  }
}

void MsgSource::ChainSource(MsgSource* other) {
  if (!other) return;
  if (!mSinks.empty()) {
    other->AddSink(this, Symbol(), Symbol(), kSinkHandle);
    return;
  }
  // Covers the events known now; one first subscribed here later is not passed on by other until
  // this is called again.
  for (EventSink& es : mEventSinks) other->AddSink(this, es.event, Symbol(), kSinkHandle);
}

void MsgSource::MergeSinks(MsgSource* other) {
  // Merging a source into itself would edit the lists while they are being walked.
  if (!other || other == this) return;
  for (const Sink& s : other->mSinks) {
    if (s.obj) AddSink(s.obj, Symbol(), Symbol(), s.mode);
  }
  for (const EventSink& es : other->mEventSinks) {
    for (const EventSinkElem& e : es.sinks) {
      if (e.obj) AddSink(e.obj, es.event, e.handler, e.mode);
    }
  }
}

// The caller checks that sink.obj is set. The delivery may destroy the entry itself, so nothing is
// read from sink after the call.
void MsgSource::Deliver(const Sink& sink, DataArray* msg) {
  switch (sink.mode) {
    case kSinkHandle:
      sink.obj->Handle(msg, false);
      break;
    case kSinkExport:
      sink.obj->Export(msg, false);
      break;
    case kSinkType:
      sink.obj->HandleType(msg);
      break;
    case kSinkExportType:
      sink.obj->Export(msg, true);
      break;
  }
}

void MsgSource::Export(DataArray* msg, bool toType) {
  if (!msg) return;
  // With a bound of 16, sixteen exports may be nested here and the seventeenth is refused.
  if (mExporting >= kMaxNestedExports) {
    // A cycle of sinks (the source among its own, or two sources sinking each other): every
    // export under way here stops, so the cycle unwinds at once instead of branching on.
    TheDebug.Notify(kNoticeObjects, "%s: exports nested %d deep, a cycle of sinks; %s is not passed on",
                               Cvn::PathName(this), kMaxNestedExports, Cvn::MsgSelector(msg).Str());
    for (ExportFrame* f = mFrames; f; f = f->outer) f->cut = true;
    return;
  }
  if (toType) HandleType(msg);
  // Lives on the stack and is linked into mFrames for the destructor and the cycle check. Each
  // exit below must unlink it, except when the source is dead and there is no list left to unlink
  // from.
  ExportFrame frame{false, false, mFrames};
  mFrames = &frame;
  mExporting++;
  // The event's subscribers as they stand now: those added meanwhile go to the front, before
  // this position, so neither pass reaches a sink subscribed during it.
  Symbol event = Cvn::MsgSelector(msg);
  auto es = mEventSinks.begin();
  while (es != mEventSinks.end() && (event.Null() || es->event != event)) ++es;
  const bool hasEvent = es != mEventSinks.end();
  auto first = hasEvent ? es->sinks.begin() : std::list<EventSinkElem>::iterator();
  for (auto it = mSinks.begin(); it != mSinks.end() && !frame.cut;) {
    if (it->obj) {
      Deliver(*it, msg);
      // Nothing of this source is touched once a delivery has deleted it.
      if (frame.dead) return;
      // Advancing after the delivery is valid even when the sink removed itself, because its entry
      // was cleared and not erased.
      ++it;
    } else if (mExporting == 1) {
      // Only the outermost export erases, since with nested ones an outer iterator may stand on
      // this entry.
      it = mSinks.erase(it);
    } else {
      ++it;
    }
  }
  if (hasEvent && !frame.cut) {
    DataNode selector = msg->Node(1);
    for (auto it = first; it != es->sinks.end() && !frame.cut;) {
      if (it->obj) {
        // Set anew for each sink, since handlers differ. For event hit with handler on_hit, the
        // sink sees on_hit as selector, and the message reads hit again after the pass.
        msg->Node(1) = it->handler;
        Deliver(*it, msg);
        if (frame.dead) {
          // The message outlives the source and belongs to the caller, so its selector is restored
          // even here.
          msg->Node(1) = selector;
          return;
        }
        ++it;
      } else if (mExporting == 1) {
        it = es->sinks.erase(it);
      } else {
        ++it;
      }
    }
    msg->Node(1) = selector;
    if (mExporting == 1 && !frame.cut) {
      // Entries before the starting point were added during this export and stay.
      for (auto it = es->sinks.begin(); it != es->sinks.end();) {
        it = it->obj ? std::next(it) : es->sinks.erase(it);
      }
      // Safe for outer walks because this is the outermost export; es is not used afterwards.
      if (es->sinks.empty()) mEventSinks.erase(es);
    }
  }
  mExporting--;
  mFrames = frame.outer;
}

// One call is enough, as a sink is either general or listed at most once per event.
void MsgSource::Replace(Cvn::Object* from, Cvn::Object* to) { RemoveSink(from, Symbol()); }

BEGIN_HANDLERS(MsgSource)
  HANDLE(add_sink, OnAddSink)
  HANDLE(remove_sink, OnRemoveSink)
  Export(_msg, false);
END_HANDLERS

DataNode MsgSource::OnAddSink(DataArray* msg) {
  Cvn::Object* obj = msg->GetObj(2);
  if (msg->Size() <= 3) {
    AddSink(obj, Symbol(), Symbol(), kSinkHandle);
    return DataNode(0);
  }
  DataArray* list = msg->Array(3);
  if (!list) return DataNode(0);
  DataArrayPtr events(list);
  int mode = msg->Size() > 4 ? msg->Int(4) : 0;
  // Checked before the cast to SinkMode: a mode of 7 gives a notice and becomes kSinkHandle.
  if (mode < kSinkHandle || mode > kSinkExportType) {
    TheDebug.Notify(kNoticeObjects, "%s: add_sink with no sink mode %d", Cvn::PathName(this), mode);
    mode = kSinkHandle;
  }
  // An empty list is how a script gives a mode to a general subscription, as the mode comes after
  // the list.
  if (events->Size() == 0) {
    AddSink(obj, Symbol(), Symbol(), SinkMode(mode));
    return DataNode(0);
  }
  for (int i = 0; i < events->Size(); i++) {
    DataNode e = events->Evaluate(i);
    // An element is an event or an (event handler) pair: (hit (miss on_miss)) delivers hit as hit
    // and miss as on_miss. A pair without a handler falls back to the event's name in AddSink.
    if (e.Type() == kDataArray) {
      DataArray* pair = e.LiteralArray();
      AddSink(obj, pair->ForceSym(0), pair->Size() > 1 ? pair->ForceSym(1) : Symbol(),
              SinkMode(mode));
    } else {
      Symbol s = e.ForceSym(events.Ptr());
      AddSink(obj, s, s, SinkMode(mode));
    }
  }
  return DataNode(0);
}

DataNode MsgSource::OnRemoveSink(DataArray* msg) {
  Cvn::Object* obj = msg->GetObj(2);
  if (msg->Size() <= 3) {
    RemoveSink(obj, Symbol());
    return DataNode(0);
  }
  // Events follow the object as separate arguments here, not as one list as in add_sink.
  for (int i = 3; i < msg->Size(); i++) RemoveSink(obj, msg->ForceSym(i));
  return DataNode(0);
}
