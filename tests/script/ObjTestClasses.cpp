// The test classes' handlers and properties, and their configuration.
#include "script/ObjTestUtil.h"

#include "script/DataRead.h"
#include "script/PropSync.h"

BEGIN_HANDLERS(TestRole)
  HANDLE_EXPR(level, mLevel)
END_HANDLERS

BEGIN_PROPSYNCS(TestRole)
  SYNC_PROP(level, mLevel)
END_PROPSYNCS

TestThing::TestThing() : mTarget(this), mFriends(this) { mRot.Identity(); mXfm.Reset(); }

// Copies the speed alone, and just from another TestThing: the cast gives null for an unrelated
// source such as TestOther, leaving mSpeed as it was.
void TestThing::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (auto* t = dynamic_cast<const TestThing*>(from)) mSpeed = t->mSpeed;
}

// Nodes 0 and 1 of a message are the receiver and the selector, so a size over 2 means an argument
// was passed. The ping is counted either way: a first {t ping 7} returns 7, and a plain {t ping}
// after it returns 2.
DataNode TestThing::OnPing(DataArray* msg) {
  mPings++;
  return msg->Size() > 2 ? msg->Evaluate(2) : DataNode(mPings);
}

BEGIN_HANDLERS(TestThing)
  HANDLE(ping, OnPing)
  HANDLE_ACTION(reset, mPings = 0)
  HANDLE_SUPERCLASS(TestRole)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(TestThing)
  SYNC_PROP(speed, mSpeed)
  SYNC_PROP(mood, mMood)
  SYNC_PROP(pos, mPos)
  SYNC_PROP(color, mColor)
  SYNC_PROP(rot, mRot)
  SYNC_PROP(xfm, mXfm)
  SYNC_PROP(list, mList)
  SYNC_PROP(lists, mLists)
  SYNC_PROP(target, mTarget)
  SYNC_PROP(friends, mFriends)
  SYNC_PROP_SET(pings, mPings, mPings = _val.LiteralInt())
  SYNC_PROP_MODIFY(speed_checked, mSpeed, mPings = -1)
  SYNC_SUPERCLASS(TestRole)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(TestOther)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TestOther)
  SYNC_PROP(speed, mSpeed)
  SYNC_PROP(buddy, mBuddy)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

DataNode Recorder::Handle(DataArray* msg, bool warn) {
  std::string s = Cvn::MsgSelector(msg).Str();
  if (msg->Size() > 2) {
    const DataNode& a = msg->Evaluate(2);
    // Integer and symbol arguments are recorded, so {export (t tick 4) 0} gives tick:4; an
    // argument of another type leaves the bare selector.
    if (a.Type() == kDataInt) s += ":" + std::to_string(a.LiteralInt());
    if (a.Type() == kDataSymbol) s += std::string(":") + a.LiteralSym().Str();
  }
  got.push_back(s);
  if (onMsg) onMsg(msg);
  return DataNode(0);
}

void RegisterTestClasses() {
  REGISTER_OBJ_FACTORY(TestThing);
  REGISTER_OBJ_FACTORY(TestOther);
}

DataArrayPtr TestObjectsConfig() {
  // In type fast, bump 1 answers 2 and drop deletes the object passed to it. In listener the
  // type's own ping handler sets pings, so ping 5 stores 105. In proxied, keep carries the
  // proxy_save mark and plain does not, which decides what a proxy directory saves.
  DataArray* config = DataReadString(R"(
    (objects
      (TestThing
        (superclasses TestRole)
        (editor (speed float) (tags (array symbol)) (macro script) (grp (indent (bonus int))))
        (init {$this set inited 1})
        (types
          (fast
            (bonus 5)
            (tags (a b c))
            (loud 1 proxy_save)
            (buddy "")
            (bump ($n) {+ $n 1})
            (nobody {$this no_such_message})
            (drop ($o) {delete $o})
            (editor (bonus int) (tags (array symbol)) (buddy object)))
          (slow (bonus 1))
          (listener (ping ($n) {$this set pings {+ 100 $n}}))))
      (TestRole (superclasses) (editor (level int)))
      (TestOther
        (editor (speed float) (bonus int) (buddy object) (tags (array symbol)))
        (types (plain (bonus 0))))
      (Object (types (plain (weight 2))))
      (ObjectDir
        (types
          (counted (syncs 0) (sync_objects {$this set syncs {+ 1 [syncs]}}))
          (proxied (keep 1 proxy_save) (plain 2)))))
  )");
  // held takes its own reference before the reader's is released; the other way round the array
  // would lose its last reference while still needed.
  DataArrayPtr held(config);
  config->Release();
  return held;
}
