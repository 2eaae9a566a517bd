// What the label, trigger and proxy tests share: an animatable with a frame range of its own that
// keeps the frames it was posed at, and a monospace font made in code (every glyph one cell
// wide, cells square), so that a text of n characters at size s is n x s wide and s high.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../fuzz/TextScene.h"
#include "render/Anim.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "util/MemStream.h"

class UITestAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("UITestAnim")
 public:
  static Cvn::Object* NewObject() { return new UITestAnim; }
  float StartFrame() override { return mStart; }
  float EndFrame() override { return mEnd; }
  void SetFrame(float frame, float blend) override {
    RndAnimatable::SetFrame(frame, blend);
    mPosed.push_back(frame);
  }
  float mStart = 0;
  float mEnd = 0;
  std::vector<float> mPosed;
};

inline DataNode UITestAnim::Handle(DataArray* _msg, bool _warn) { return RndAnimatable::Handle(_msg, _warn); }
inline bool UITestAnim::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  return RndAnimatable::SyncProperty(_val, _prop, _i, _op);
}

// One entry for anim, playing its own range, delay seconds after the firing.
inline EventTrigger::Anim& AddTriggerAnim(EventTrigger* trigger, RndAnimatable* anim, float delay = 0) {
  trigger->Anims().resize(trigger->Anims().size() + 1);
  EventTrigger::Anim& a = trigger->Anims().back();
  a.mAnim = anim;
  a.mDelay = delay;
  return a;
}

// A packed monospace font: the printable ASCII characters and "ß" and "ü", each one cell wide,
// cells square, on a material of its own.
inline RndFont* MakeMonoFont(ObjectDir* dir, const char* name) {
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  chars += "\xDF\xFC";
  return MakePackedFont(dir, name, chars, 8, [](uint8_t) { return 1.0f; }, true);
}

// What from->Save writes, loaded into to, which must read it to its end and no further.
inline void SaveThenLoad(Cvn::Object* from, Cvn::Object* to) {
  MemStream s;
  from->Save(s);
  s << uint32_t(0xC0FFEE11);
  s.Seek(0, BinStream::kSeekBegin);
  to->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, 0xC0FFEE11u) << "the stored form was not read to its end";
}
