#include "AnimTestUtil.h"

#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/PropSync.h"
#include "script/Task.h"

// TestSeq is found under Sequence, the class name it declares.
const char* const kAnimConfig =
    "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (PropAnim (types))"
    " (EventTrigger (types (endgame_action (supported_events (won lost)))) (supported_events (intro outro)))"
    " (Sequence (types)) (SfxSeq (types) (superclasses Sequence)) (TestMat (types))"
    " (TestSceneDir (types) (superclasses ObjectDir)) (TestDrawable (types) (superclasses Trans))"
    " (TransAnim (types)) (TransArray (types (grid) (ring) (trans_anim))) (AnimFilter (types))"
    " (Mesh (types)) (MeshAnim (types)))";

// The configuration is a member, so it is in place before the body registers factories or makes
// objects.
AnimSceneTest::AnimSceneTest() : mConfig(kAnimConfig) {
  REGISTER_OBJ_FACTORY(TestSceneDir);
  REGISTER_OBJ_FACTORY(TestSeq);
  REGISTER_OBJ_FACTORY(TestMat);
  REGISTER_OBJ_FACTORY(TestDrawable);
  REGISTER_OBJ_FACTORY(RndTransformable);
  REGISTER_OBJ_FACTORY(RndPropAnim);
  EventTrigger::Init();
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  TheTaskMgr.SetUISeconds(0, true);
  mDir = new TestSceneDir;
  mDir->SetName("scene", mDir);
}

// Tasks go while their targets still exist, and the manager outlasts the directory's objects.
AnimSceneTest::~AnimSceneTest() {
  TheTaskMgr.ClearTasks();
  delete mDir;
  TheTaskMgr.Terminate();
}

void AnimSceneTest::At(float seconds) {
  // The beat equals the seconds, so tests run at one beat a second.
  TheTaskMgr.SetSecondsAndBeat(seconds, seconds, false);
  TheTaskMgr.SetUISeconds(seconds, false);
  TheTaskMgr.Poll();
}

// The returned reference points into the trigger's list, so a caller can set further fields in
// place.
EventTrigger::Anim& AddAnim(EventTrigger* t, RndAnimatable* anim) {
  t->Anims().push_back(t->Anims().MakeElem());
  t->Anims().back().mAnim = anim;
  return t->Anims().back();
}

EventTrigger::HideDelay& AddHide(EventTrigger* t, RndDrawable* d, float delay) {
  t->HideDelays().push_back(t->HideDelays().MakeElem());
  t->HideDelays().back().mHide = d;
  t->HideDelays().back().mDelay = delay;
  return t->HideDelays().back();
}

EventTrigger::ProxyCall& AddProxyCall(EventTrigger* t, ObjectDir* proxy, const char* call, EventTrigger* event) {
  t->ProxyCalls().push_back(t->ProxyCalls().MakeElem());
  EventTrigger::ProxyCall& p = t->ProxyCalls().back();
  p.mProxy = proxy;
  p.mCall = Symbol(call);
  p.mEvent = event;
  return p;
}

// Used inline, as in Path("color").Ptr(), the array is held until the end of the full expression.
DataArrayPtr Path(const char* name) {
  DataArrayPtr p;
  p->Resize(1);
  p->Node(0) = DataNode(Symbol(name));
  return p;
}

BEGIN_HANDLERS(TestSceneDir)
  HANDLE_SUPERCLASS(ObjectDir)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(TestSceneDir)
  SYNC_SUPERCLASS(ObjectDir)
END_PROPSYNCS

BEGIN_HANDLERS(TestSeq)
  HANDLE_ACTION(play, mPlays++)
  HANDLE_ACTION(stop, mStops++)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TestSeq)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(TestMat)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TestMat)
  SYNC_PROP(color, mColor)
  SYNC_PROP(alpha, mAlpha)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
