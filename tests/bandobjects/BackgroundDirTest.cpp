// The menus' background: animated changes through the transition triggers and their cues, snaps
// that pose a trigger or a shot or move the directory's camera, the idle trigger played again each
// time it is done, the views the shots join, isolating a view, the shots written from the views,
// and the stored form's three revisions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "bandobjects/BackgroundDir.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/RndOverlay.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "ui/UITrigger.h"
#include "util/MemStream.h"
#include "world/CamShot.h"

namespace {

// An animatable over frames 0 to 30 that keeps the frames it is posed at.
class PoseAnim : public RndAnimatable {
 public:
  float StartFrame() override { return 0; }
  float EndFrame() override { return 30; }
  void SetFrame(float frame, float blend) override {
    RndAnimatable::SetFrame(frame, blend);
    mPosed.push_back(frame);
  }
  std::vector<float> mPosed;
};

// A sound cue that counts its plays.
class CountingCue : public Sequence {
 public:
  SeqInst* MakeInstImpl() override {
    mPlays++;
    return nullptr;
  }
  int mPlays = 0;
};

class BackgroundDirTest : public testing::Test {
 protected:
  BackgroundDirTest() : mConfig(
            "(ui (cam (y -900.0))) (objects (UITrigger (types)) (BackgroundDir (types)))"
            "(synth (use_null_synth 1) (mics 0) (mute 0)"
            "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0)))") {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    RndOverlay::Init();
    TheSynth = new Synth;
    TheSynth->Init();
    mBank.SetName("bank", &mBank);
    TheSynth->RegisterBank(&mBank);
    mBg = new BackgroundDir;
    mBg->SetName("background", mBg);
    mCam = Add<RndCam>("bg.cam");
    mBg->SetCam(mCam);
    // Views a, b and c along x.
    for (int i = 0; i < 3; i++) {
      PanelDir* v = Add<PanelDir>(std::string(1, char('a' + i)).c_str());
      Transform xfm;
      xfm.Reset();
      xfm.v.Set(100.0f * float(i), 0.0f, 10.0f);
      v->SetLocalXfm(xfm);
      mViews.push_back(v);
    }
  }
  ~BackgroundDirTest() override {
    delete mBg;
    for (CountingCue* c : mCues) delete c;
    TheSynth->UnregisterBank(&mBank);
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
    RndOverlay::Terminate();
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
  }

  template <class T>
  T* Add(const char* name) {
    T* t = new T;
    t->SetName(name, mBg);
    return t;
  }
  // A trigger of the background playing its own animation.
  UITrigger* Trigger(const char* name, PoseAnim*& anim) {
    anim = Add<PoseAnim>((std::string(name) + ".anim").c_str());
    UITrigger* t = Add<UITrigger>(name);
    t->Anims().resize(1);
    t->Anims().back().mAnim = anim;
    return t;
  }
  CountingCue* Cue(const char* name) {
    auto* c = new CountingCue;
    c->SetName(name, &mBank);
    mCues.push_back(c);
    return c;
  }
  // Plays the UI clock on by the seconds.
  void Pass(float seconds) {
    OSAdvanceClock(OSMillisecondsToTicks(int(seconds * 1000)));
    TheTaskMgr.SetUISeconds(TheTaskMgr.UISeconds() + seconds, false);
    TheTaskMgr.Poll();
    mBg->Poll();
  }

  ScopedConfig mConfig;
  ObjectDir mBank;
  std::vector<CountingCue*> mCues;
  BackgroundDir* mBg;
  RndCam* mCam;
  std::vector<PanelDir*> mViews;
};

}  // namespace

TEST_F(BackgroundDirTest, AnAnimatedChangeFiresItsTriggerAndCueAndGoingBackDoesNotRewind) {
  PoseAnim *ab, *ba;
  UITrigger* toB = Trigger("a_to_b.trg", ab);
  UITrigger* toA = Trigger("b_to_a.trg", ba);
  CountingCue* cueAB = Cue("a_to_b.cue");
  CountingCue* cueBA = Cue("b_to_a.cue");
  CountingCue* cueAC = Cue("a_to_c.cue");
  mBg->ChangeView(mViews[0], true);
  EXPECT_EQ(mBg->CurrentView(), Symbol("a"));
  EXPECT_EQ(mBg->PreviousView(), Symbol());
  // A snap plays no cue.
  EXPECT_EQ(cueAB->mPlays + cueBA->mPlays + cueAC->mPlays, 0);

  // The current view again, not snapping: nothing at all.
  UITrigger* before = mBg->CurrentTrigger();
  mBg->ChangeView(mViews[0], false);
  EXPECT_EQ(mBg->CurrentTrigger(), before);
  EXPECT_EQ(cueAB->mPlays + cueAC->mPlays, 0);

  ab->mPosed.clear();
  mBg->ChangeView(mViews[1], false);
  EXPECT_EQ(mBg->CurrentView(), Symbol("b"));
  EXPECT_EQ(mBg->PreviousView(), Symbol("a"));
  EXPECT_EQ(mBg->CurrentTrigger(), toB);
  ASSERT_FALSE(ab->mPosed.empty());
  EXPECT_EQ(ab->mPosed.front(), 0.0f) << "set to its start before it fires";
  EXPECT_EQ(cueAB->mPlays, 1);

  // Back where the change came from: that trigger fires as it stands.
  ba->mPosed.clear();
  mBg->ChangeView(mViews[0], false);
  EXPECT_EQ(mBg->CurrentTrigger(), toA);
  EXPECT_TRUE(ba->mPosed.empty());
  EXPECT_TRUE(ba->IsAnimating());
  EXPECT_EQ(cueBA->mPlays, 1);

  // No trigger from a to c: the camera is put at c, and the cue still plays.
  mBg->ChangeView(mViews[2], false);
  EXPECT_EQ(cueAC->mPlays, 1);
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.x, 200.0f);
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.y, -900.0f);
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.z, 10.0f);
  // A null view changes nothing.
  mBg->ChangeView(nullptr, false);
  EXPECT_EQ(mBg->CurrentView(), Symbol("c"));
  // By name from script; a name that is no view is ignored.
  mBg->Handle(Message(Symbol("change_view"), Symbol("nowhere")), true);
  EXPECT_EQ(mBg->CurrentView(), Symbol("c"));
  mBg->Handle(Message(Symbol("change_view"), Symbol("a")), true);
  EXPECT_EQ(mBg->CurrentView(), Symbol("a"));
}

TEST_F(BackgroundDirTest, ASnapPosesATriggerOrAShotOfTheViewBeforeMovingTheCamera) {
  PoseAnim* ab;
  UITrigger* toB = Trigger("a_to_b.trg", ab);
  CamShot* shot = Add<CamShot>("b_to_c.shot");
  shot->Keyframes().push_back(CamShotFrame(shot));
  shot->Keyframes().back().mDuration = 2;
  // Snapping to b: the trigger ending at b is posed at its end; no shot is consulted.
  mBg->ChangeView(mViews[1], true);
  EXPECT_EQ(mBg->CurrentTrigger(), toB);
  Pass(0.5f);
  ASSERT_FALSE(ab->mPosed.empty());
  EXPECT_NEAR(ab->mPosed.back(), 30.0f, 1e-3);
  EXPECT_FALSE(shot->IsAnimating());
  // Snapping to c: no trigger names it, the shot that ends there plays its last stretch.
  mBg->ChangeView(mViews[2], true);
  EXPECT_TRUE(shot->IsAnimating());
  // The camera itself moves only when neither names the view.
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.x, 0.0f);
  delete shot;
  delete toB;
  mBg->ChangeView(mViews[2], true);
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.x, 200.0f);
  EXPECT_FLOAT_EQ(mCam->LocalXfm().v.y, -900.0f);
}

TEST_F(BackgroundDirTest, TheIdleTriggerPlaysOnceAChangeIsDoneAndAgainEachTimeItIsDone) {
  PoseAnim *ab, *idle;
  UITrigger* toB = Trigger("a_to_b.trg", ab);
  UITrigger* idleB = Trigger("b.trg", idle);
  mBg->ChangeView(mViews[0], true);
  mBg->ChangeView(mViews[1], false);
  EXPECT_EQ(mBg->CurrentTrigger(), toB);
  // The transition's 30 frames last a UI second.
  Pass(0.5f);
  EXPECT_EQ(mBg->CurrentTrigger(), toB);
  Pass(0.6f);
  EXPECT_EQ(mBg->CurrentTrigger(), idleB);
  const float firstEnd = idleB->EndTime();
  Pass(1.1f);
  EXPECT_EQ(mBg->CurrentTrigger(), idleB);
  EXPECT_GT(idleB->EndTime(), firstEnd) << "fired again";
  // A view without an idle trigger ends the idling.
  mBg->ChangeView(mViews[0], false);
  Pass(0.1f);
  EXPECT_EQ(mBg->CurrentTrigger(), nullptr);
  // A trigger that goes while current is forgotten, not polled.
  mBg->ChangeView(mViews[1], true);
  ASSERT_EQ(mBg->CurrentTrigger(), toB);
  delete toB;
  EXPECT_EQ(mBg->CurrentTrigger(), nullptr);
  Pass(0.1f);
}

TEST_F(BackgroundDirTest, TheShotsJoinViewsAndIsolatingAViewShowsOnlyItAndItsNeighbours) {
  auto adjacent = [&](PanelDir* view) {
    DataNode n = mBg->Handle(Message(Symbol("adjacent_views"), DataNode(static_cast<Cvn::Object*>(view))), true);
    std::vector<std::string> out;
    DataArray* a = n.Type() == kDataArray ? n.LiteralArray() : nullptr;
    for (int i = 0; a && i < a->Size(); i++) {
      if (a->Type(i) == kDataObject) {
        out.push_back(a->Node(i).GetObj() ? a->Node(i).GetObj()->Name() : "null");
      } else {
        out.push_back(std::string("\"") + a->Str(i) + "\"");
      }
    }
    return out;
  };
  EXPECT_EQ(adjacent(nullptr), (std::vector<std::string>{"\"\""}));
  EXPECT_EQ(adjacent(mViews[0]), (std::vector<std::string>{"null"}));
  Add<CamShot>("a_to_b.shot");
  Add<CamShot>("c_to_a.shot");
  Add<CamShot>("a_to_nowhere.shot");
  Add<CamShot>("loose.shot");
  mBg->SetProperty(Symbol("adjacent_view"), DataNode(static_cast<Cvn::Object*>(mViews[2])));
  std::vector<std::string> fromA = adjacent(mViews[0]);
  std::sort(fromA.begin(), fromA.end() - 1);
  EXPECT_EQ(fromA, (std::vector<std::string>{"b", "c", "c"}));
  EXPECT_EQ(adjacent(mViews[1]), (std::vector<std::string>{"a", "c"}));

  // Not isolating: nothing is hidden.
  mBg->HideNonAdjacentViews(mViews[1]);
  for (PanelDir* v : mViews) EXPECT_TRUE(v->Showing()) << v->Name();
  mBg->SetProperty(Symbol("isolate_view"), DataNode(1));
  mBg->Handle(Message(Symbol("hide_non_adjacent_views"), DataNode(static_cast<Cvn::Object*>(mViews[1]))), true);
  EXPECT_TRUE(mViews[0]->Showing());
  EXPECT_TRUE(mViews[1]->Showing());
  EXPECT_FALSE(mViews[2]->Showing());
  EXPECT_TRUE(mBg->Showing()) << "the background itself stays";
  mBg->Handle(Message(Symbol("show_all_views")), true);
  for (PanelDir* v : mViews) EXPECT_TRUE(v->Showing()) << v->Name();
}

TEST_F(BackgroundDirTest, AShotIsWrittenFromItsViewsAndAnObjectPlacedInOne) {
  CamShot* shot = Add<CamShot>("a_to_b.shot");
  mBg->SnapCamShotToView(shot, mViews[2], true);
  ASSERT_EQ(shot->Keyframes().size(), 2u);
  EXPECT_FLOAT_EQ(shot->Keyframes()[0].mBlend, 30.0f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[0].mFieldOfView, 0.6024178f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mBlend, 0.0f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mFieldOfView, 0.6024178f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mWorldOffset.v.x, 200.0f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mWorldOffset.v.y, -900.0f);
  // The shot's own name: its first keyframe from a, its last from b.
  mBg->Handle(Message(Symbol("snap_camshot"), DataNode(static_cast<Cvn::Object*>(shot))), true);
  EXPECT_FLOAT_EQ(shot->Keyframes()[0].mWorldOffset.v.x, 0.0f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mWorldOffset.v.x, 100.0f);
  // A view moved: the shots that start or end at it follow.
  Transform moved = mViews[1]->LocalXfm();
  moved.v.x = 150.0f;
  mViews[1]->SetLocalXfm(moved);
  mBg->Handle(Message(Symbol("snap_shots_to_view"), DataNode(static_cast<Cvn::Object*>(mViews[1]))), true);
  EXPECT_FLOAT_EQ(shot->Keyframes()[1].mWorldOffset.v.x, 150.0f);
  EXPECT_FLOAT_EQ(shot->Keyframes()[0].mWorldOffset.v.x, 0.0f);

  RndTransformable* thing = Add<RndTransformable>("thing.trans");
  mBg->Handle(Message(Symbol("place_in_view"), DataNode(static_cast<Cvn::Object*>(thing)),
                      DataNode(static_cast<Cvn::Object*>(mViews[2]))),
              true);
  EXPECT_EQ(thing->LocalXfm(), mViews[2]->LocalXfm());
}

TEST_F(BackgroundDirTest, EachRevisionOfTheStoredFormLoadsAndTheViewStateIsNotStored) {
  mBg->SetIsolateView(true);
  mBg->ChangeView(mViews[1], true);
  MemStream saved(false);
  mBg->Save(saved);
  const std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  MemStream rev(false);
  const std::string body = bytes.substr(4, bytes.size() - 5);
  auto revision = [](int32_t r) {
    MemStream s(false);
    s << r;
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  MemStream oldRef(false);
  oldRef << String("old_dir");
  const struct {
    std::string stream;
    bool isolate;
  } cases[] = {
      {bytes, true},
      {revision(1) + body, false},
      {revision(0) + body + std::string(oldRef.Buffer(), size_t(oldRef.BufferSize())), false},
  };
  for (const auto& c : cases) {
    auto loaded = std::make_unique<BackgroundDir>();
    loaded->SetName("loaded", loaded.get());
    MemStream s(false);
    s.Write(c.stream.data(), int(c.stream.size()));
    s.Seek(0, BinStream::kSeekBegin);
    loaded->Load(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(loaded->IsolateView(), c.isolate);
    EXPECT_EQ(loaded->CurrentView(), Symbol());
  }
}
