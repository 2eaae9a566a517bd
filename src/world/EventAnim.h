// EventAnim: an animatable whose keys fire event triggers as whatever drives it passes their
// frames. A key fires once for each forward step whose window [last frame, frame] holds it;
// stepping back fires nothing.
#pragma once

#include <vector>

#include "render/Anim.h"
#include "render/EventTrigger.h"
#include "script/Dir.h"
#include "script/ObjPtr.h"

class EventAnim : public RndAnimatable {
  OBJ_CLASS(EventAnim)

 public:
  struct EventCall {
    explicit EventCall(Cvn::Object* owner) : mDir(owner), mEvent(owner) {}
    EventCall(const EventCall& o) = default;
    EventCall& operator=(const EventCall& o) {
      mDir = o.mDir.Ptr();
      mEvent = o.mEvent.Ptr();
      return *this;
    }
    ObjPtr<ObjectDir> mDir;
    ObjPtr<EventTrigger> mEvent;
  };
  struct KeyFrame {
    explicit KeyFrame(Cvn::Object* owner) : mFrame(0), mEvents(owner) {}
    bool operator<(const KeyFrame& o) const { return mFrame < o.mFrame; }
    float mFrame;
    ObjVector<EventCall> mEvents;
  };

  EventAnim();
  ~EventAnim() override;

  // Revision 0: the object and animatable parts, then the keys with their calls by name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  void SetFrame(float frame, float blend) override;
  float StartFrame() override { return 0; }
  float EndFrame() override;

  ObjVector<KeyFrame>& Keys() { return mKeys; }
  // A stable sort by frame, after a key's time is edited.
  void RefreshKeys();

 private:
  float mLastFrame;
  ObjVector<KeyFrame> mKeys;
};

bool PropSync(EventAnim::KeyFrame& k, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(EventAnim::EventCall& c, DataNode& val, DataArray* path, int i, PropOp op);
