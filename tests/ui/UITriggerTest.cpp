// UI triggers: when a firing's animations end on the UI clock, holding the screen transition until
// then, posing their animations, and the two stored forms.
#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "render/PropAnim.h"
#include "ui/UITrigger.h"

namespace {

class UITriggerTest : public LabelTest {
 protected:
  // A trigger in the main directory whose one entry plays anim.
  UITrigger* NewTrigger(UITestAnim* anim) {
    UITrigger* t = Make<UITrigger>("t.trig");
    if (anim) AddTriggerAnim(t, anim);
    return t;
  }
};

TEST_F(UITriggerTest, AFiringEndsWhenItsLongestAnimationDoes) {
  const struct {
    bool enable;
    float start, end, period, scale, delay;
    float seconds;  // after the firing
  } cases[] = {
      {false, 0, 0, 0, 1, 0.5f, 2.5f},  // the animation's own 60 frames, half a second late
      {false, 5, 5, 0, 1, 0, 2.0f},     // the entry's own range applies only when enabled
      {true, 10, 40, 0, 2, 0, 0.5f},    // 30 frames at twice the speed
      {true, 10, 40, 1, 2, 0, 1.0f},    // a period is the length in seconds
      {true, 40, 10, 0, 0, 0, 1.0f},    // backwards, and a scale of 0 counts as 1
  };
  TheTaskMgr.SetUISeconds(4, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    UITestAnim* anim = Make<UITestAnim>("a.anim");
    anim->mEnd = 60;
    UITrigger* t = NewTrigger(nullptr);
    EventTrigger::Anim& a = AddTriggerAnim(t, anim, c.delay);
    a.mEnable = c.enable;
    a.mStart = c.start;
    a.mEnd = c.end;
    a.mPeriod = c.period;
    a.mScale = c.scale;
    t->Trigger();
    EXPECT_FLOAT_EQ(t->EndTime(), 4 + c.seconds);
    EXPECT_FLOAT_EQ(t->Handle(Message(Symbol("end_time")), true).Float(), 4 + c.seconds);
  }
  // Two entries: the later end; none: now.
  UITestAnim* shortAnim = Make<UITestAnim>("short.anim");
  shortAnim->mEnd = 15;
  UITestAnim* longAnim = Make<UITestAnim>("long.anim");
  longAnim->mEnd = 90;
  UITrigger* two = NewTrigger(shortAnim);
  AddTriggerAnim(two, longAnim);
  two->Trigger();
  EXPECT_FLOAT_EQ(two->EndTime(), 7);
  UITrigger* none = NewTrigger(nullptr);
  none->Trigger();
  EXPECT_FLOAT_EQ(none->EndTime(), 4);
  EXPECT_TRUE(none->IsDone());
}

TEST_F(UITriggerTest, OnlyABlockingTriggerHoldsAndOnlyUntilItsEnd) {
  UITestAnim* anim = Make<UITestAnim>("a.anim");
  anim->mEnd = 60;
  UITrigger* t = NewTrigger(anim);
  t->Enter();
  t->Trigger();
  EXPECT_FALSE(t->IsBlocking());
  t->SetProperty(Symbol("block_transition"), DataNode(3));
  EXPECT_TRUE(t->BlockTransition());
  EXPECT_TRUE(t->IsBlocking());
  TheTaskMgr.SetUISeconds(1.9f, false);
  EXPECT_TRUE(t->IsBlocking());
  TheTaskMgr.SetUISeconds(2, false);
  EXPECT_TRUE(t->IsDone());
  EXPECT_FALSE(t->IsBlocking());
  // Entering again forgets the firing; a UI clock reset below the entering time does too.
  t->Trigger();
  EXPECT_TRUE(t->IsBlocking());
  t->Enter();
  EXPECT_FALSE(t->IsBlocking());
  TheTaskMgr.SetUISeconds(5, false);
  t->Enter();
  t->Trigger();
  EXPECT_TRUE(t->IsBlocking());
  TheTaskMgr.SetUISeconds(0, true);
  EXPECT_FALSE(t->IsBlocking());
  EXPECT_EQ(t->EndTime(), 0);
}

TEST_F(UITriggerTest, ABlockingTriggerFiredOnEnteringHoldsTheScreenUntilTheUIClockPassesItsEnd) {
  // The panel's scene: on "ui_enter" a 60-frame entry half a second late, holding the screen.
  PanelDir* scene = NewScene("ui/held.vesk", {"held.btn"});
  RndPropAnim* anim = new RndPropAnim;
  anim->SetName("held.anim", scene);
  UITrigger* trigger = new UITrigger;
  trigger->SetName("held.trig", scene);
  trigger->TriggerEvents().push_back(Symbol("ui_enter"));
  trigger->SetBlockTransition(true);
  EventTrigger::Anim& a = AddTriggerAnim(trigger, anim, 0.5f);
  a.mEnable = true;
  a.mEnd = 60;
  SaveScene("ui/held.vesk", scene);
  Make<UIPanel>("panel_held", "held");
  UIScreen* screen = Make<UIScreen>("screen_held", "held");

  mUI.GotoScreen(screen, false, false);
  // Loading and entering (the UI clock starts again at 0 as the screen enters).
  Frame();
  Frame();
  ASSERT_EQ(mUI.GetTransitionState(), UIManager::kEntering);
  ASSERT_EQ(mUI.CurrentScreen(), screen);
  for (int ms = 500; ms <= 2000; ms += 500) {
    OSAdvanceClock(OSMillisecondsToTicks(500));
    Frame();
    EXPECT_EQ(mUI.GetTransitionState(), UIManager::kEntering) << ms;
  }
  OSAdvanceClock(OSMillisecondsToTicks(600));
  Frame();
  EXPECT_EQ(mUI.GetTransitionState(), UIManager::kIdle);
  EXPECT_EQ(mUI.Take().back(), "transition_complete screen_held null");
}

TEST_F(UITriggerTest, ItsAnimationsPlayOnTheUIClockAndPoseAtTheirEdges) {
  UITestAnim* own = Make<UITestAnim>("own.anim");
  own->mStart = 2;
  own->mEnd = 8;
  UITestAnim* ranged = Make<UITestAnim>("ranged.anim");
  UITrigger* t = NewTrigger(own);
  EventTrigger::Anim& r = AddTriggerAnim(t, ranged);
  r.mEnable = true;
  r.mStart = 40;
  r.mEnd = 10;
  t->CheckAnims();
  for (EventTrigger::Anim& a : t->Anims()) {
    EXPECT_EQ(a.mRate, RndAnimatable::k30_fps_ui);
    EXPECT_EQ(a.mAnim->GetRate(), RndAnimatable::k30_fps_ui);
  }
  t->SetAnimsToStartFrame();
  EXPECT_EQ(own->mPosed, std::vector<float>{2});
  EXPECT_EQ(ranged->mPosed, std::vector<float>{40});
  // A stretch of 0.01 frames at the start, or the end, in the entry's direction.
  const struct {
    const char* msg;
    float own, ranged;
  } edges[] = {{"play_start_of_anims", 2.01f, 39.99f}, {"play_end_of_anims", 8, 10}};
  for (const auto& e : edges) {
    SCOPED_TRACE(e.msg);
    own->mPosed.clear();
    ranged->mPosed.clear();
    EXPECT_EQ(t->Handle(Message(Symbol(e.msg)), true).Int(), 0);
    EXPECT_TRUE(own->IsAnimating());
    OSAdvanceClock(OSMillisecondsToTicks(100));
    TheTaskMgr.SetUISeconds(TheTaskMgr.UISeconds() + 1, false);
    TheTaskMgr.Poll();
    ASSERT_FALSE(own->mPosed.empty());
    EXPECT_NEAR(own->mPosed.back(), e.own, 1e-4);
    ASSERT_FALSE(ranged->mPosed.empty());
    EXPECT_NEAR(ranged->mPosed.back(), e.ranged, 1e-4);
  }
  t->StopAnimations();
  EXPECT_FALSE(own->IsAnimating());
  EXPECT_FALSE(ranged->IsAnimating());
}

// The form of the UI triggers that were components.
class OldTrigger : public UITrigger {
 public:
  void Save(BinStream& s) override {
    s << int32_t(0);
    UIComponent c;
    c.Save(s);
    s << Symbol("ui_exit") << "old.anim" << uint8_t(1);
  }
};

TEST_F(UITriggerTest, BothStoredFormsLoad) {
  UITestAnim* anim = Make<UITestAnim>("old.anim");
  OldTrigger old;
  UITrigger* fromOld = Make<UITrigger>("from_old.trig");
  fromOld->TriggerEvents().push_back(Symbol("ui_enter"));
  AddTriggerAnim(fromOld, Make<UITestAnim>("other.anim"));
  SaveThenLoad(&old, fromOld);
  EXPECT_EQ(fromOld->TriggerEvents(), std::vector<Symbol>{Symbol("ui_exit")});
  ASSERT_EQ(fromOld->Anims().size(), 1u);
  EXPECT_EQ(fromOld->Anims().front().mAnim.Ptr(), anim);
  EXPECT_TRUE(fromOld->BlockTransition());

  UITrigger* read = Make<UITrigger>("read.trig");
  SaveThenLoad(fromOld, read);
  EXPECT_EQ(read->TriggerEvents(), std::vector<Symbol>{Symbol("ui_exit")});
  ASSERT_EQ(read->Anims().size(), 1u);
  EXPECT_EQ(read->Anims().front().mAnim.Ptr(), anim);
  EXPECT_TRUE(read->BlockTransition());
  UITrigger* copy = Make<UITrigger>("copy.trig");
  copy->Copy(read, Cvn::Object::kCopyShared);
  EXPECT_TRUE(copy->BlockTransition());
  // The events it may answer come from the configuration.
  DataArray* events = copy->SupportedEvents();
  ASSERT_EQ(events->Size(), 2);
  EXPECT_EQ(events->Sym(0), Symbol("ui_enter"));
}

}  // namespace
