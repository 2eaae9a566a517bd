/*
 * Steps animation tasks by hand on a test drawable and checks which frames and weights they pose,
 * when they end and how two tasks on one target replace or blend each other. A test starts a task
 * through Animate or the animate message, moves the clock and polls with At, then reads the
 * recorded poses with Posed. Later tests cover the message's options, the conversion of frames to
 * time and the loading of stored revisions. Rate and clock come from the fixture, so half a second
 * is 15 frames unless a test says otherwise.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RenderTestUtil.h"
#include "render/Anim.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// The tasks run on the UI seconds, stepped by the test: 30 frames a second at the UI rate.
class AnimTest : public SceneTest {
 protected:
  // The clock is put at 0 before a test can start a task, so the times given to At count from the
  // start of a task made first thing in a test.
  AnimTest() {
    TheTaskMgr.Init();
    TheTaskMgr.SetUISeconds(0, true);
    mAnim = Make<TestDrawable>("anim");
    mAnim->SetRate(RndAnimatable::k30_fps_ui);
  }
  // The tasks go before the manager is terminated, and before the base fixture's destructor, which
  // runs after this body.
  ~AnimTest() override {
    TheTaskMgr.ClearTasks();
    TheTaskMgr.Terminate();
  }

  // The clock moves before the poll, so the tasks pose for the new time and not the previous one.
  void At(float seconds) {
    TheTaskMgr.SetUISeconds(seconds, false);
    TheTaskMgr.Poll();
  }
  // The frames and weights posed since the last call.
  std::vector<std::pair<float, float>> Posed() {
    std::vector<std::pair<float, float>> f;
    // The swap leaves mFrames empty, so the next call returns new poses only.
    f.swap(mAnim->mFrames);
    return f;
  }

  // A plain pointer: a test that deletes the drawable must set it again before further use.
  TestDrawable* mAnim;
};

using Poses = std::vector<std::pair<float, float>>;
}  // namespace

TEST_F(AnimTest, ATaskClampsAndEndsOnItsLastFrame) {
  AnimTask* task = mAnim->Animate(0, false, 0);
  // The pointer becomes null when the task is deleted, which is how these tests see that a task
  // has ended.
  ObjPtr<AnimTask> held(nullptr, task);
  EXPECT_TRUE(mAnim->IsAnimating());
  for (float t : {0.0f, 0.5f, 1.0f}) At(t);
  EXPECT_EQ(Posed(), (Poses{{0, 1}, {15, 1}, {30, 1}}));
  EXPECT_TRUE(held) << "on the end frame it still plays";
  // 1.1 s is frame 33, past the end at 30: the task poses 30 once more and is deleted in the same
  // poll.
  At(1.1f);
  EXPECT_EQ(Posed(), (Poses{{30, 1}})) << "the last pose lands exactly on the end";
  EXPECT_FALSE(held);
  EXPECT_FALSE(mAnim->IsAnimating());
}

TEST_F(AnimTest, ATaskLoopsBackwardsAndForwards) {
  struct Case {
    const char* name;
    // A start larger than the end plays backwards.
    float start, end;
    bool loop;
    float at;
    float frame;
    // Whether the single poll at that time deletes the task.
    bool ends;
  };
  // At 30 frames a second 1.5 s is 45 frames: forwards 45 wraps over the span of 30 to 15,
  // backwards 30 - 45 = -15 wraps to 15 too. Clamped, 30 - 33 = -3 becomes 0. An empty span must
  // not upset the wrapping: looping, it stays on its one frame.
  const Case cases[] = {
      {"forwards, wrapped", 0, 30, true, 1.5f, 15, false},
      {"backwards, wrapped", 30, 0, true, 1.5f, 15, false},
      {"backwards, clamped at the smaller frame", 30, 0, false, 1.1f, 0, true},
      {"a span of nothing, looping", 10, 10, true, 2.0f, 10, false},
      {"a span of nothing ends at once", 10, 10, false, 0.1f, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheTaskMgr.SetUISeconds(0, true);
    ObjPtr<AnimTask> task(nullptr, mAnim->Animate(0, false, 0, RndAnimatable::k30_fps_ui, c.start, c.end, 0, 1,
                                                   c.loop ? Symbol("loop") : Symbol("range")));
    At(c.at);
    ASSERT_FALSE(mAnim->mFrames.empty());
    EXPECT_FLOAT_EQ(mAnim->mFrames.back().first, c.frame);
    EXPECT_EQ(!task, c.ends);
    // A looping task does not end by itself and would still be on the drawable when the next case
    // starts its own.
    if (task) delete task.Ptr();
    Posed();
  }
}

TEST_F(AnimTest, BackwardsTheTimeToTheEndRunsDownToTheSmallerFrame) {
  AnimTask* task = mAnim->Animate(0, false, 0, RndAnimatable::k30_fps_ui, 30, 0, 0, 1, Symbol("range"));
  // The scale is negative when playing backwards, yet the time left stays positive: 15 frames
  // remain at 0.5 s, which is 0.5 s more.
  EXPECT_LT(task->Scale(), 0);
  At(0.5f);
  EXPECT_FLOAT_EQ(mAnim->GetFrame(), 15);
  EXPECT_FLOAT_EQ(task->TimeUntilEnd(), 0.5f);
}

TEST_F(AnimTest, ANewTaskFadesOutTheOneOnItsTarget) {
  // The range of 300 frames keeps the old task from ending by itself: at 1.5 s it would be on
  // frame 45, so its deletion comes from the fade.
  ObjPtr<AnimTask> old(nullptr, mAnim->Animate(0, false, 0, RndAnimatable::k30_fps_ui, 0, 300, 0, 1, Symbol("range")));
  At(0.5f);
  Posed();
  // Constructing the task is enough to link it to the old one and mark that as blending out; both
  // are checked before Start.
  AnimTask* fresh = new AnimTask(mAnim, 100, 130, 30, false, 1.0f);
  EXPECT_EQ(fresh->BlendTask(), old);
  EXPECT_TRUE(old->BlendingOut());
  TheTaskMgr.Start(fresh, kTaskUISeconds, 0);
  // The old task is at 0.75 * 30 = 22.5. The new one has run 0.25 s of its one second fade, which
  // gives 100 + 7.5 and weight 0.25.
  At(0.75f);
  // The older task poses at full weight; the newer one blends over it with t / fade.
  EXPECT_EQ(Posed(), (Poses{{22.5f, 1}, {107.5f, 0.25f}}));
  At(1.5f);
  EXPECT_FALSE(old) << "once the fade is over the older task is deleted";
  EXPECT_EQ(Posed().back(), (std::pair<float, float>(130, 1)));
}

TEST_F(AnimTest, AFadeWithNothingToFadeOutBlendsStepByStep) {
  AnimTask* task = mAnim->Animate(1.0f, false, 0);
  EXPECT_EQ(task->BlendTask(), nullptr);
  for (float t : {0.25f, 0.5f, 1.0f}) At(t);
  Poses p = Posed();
  // Each weight is the step's share of the fade still left, as each pose blends over the result of
  // the last: 0.25 / 1, then 0.25 / 0.75, then 0.5 / 0.5. The starting pose keeps 0.75, then 0.75
  // * 2/3 = 0.5, then nothing, as a straight fade would.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_FLOAT_EQ(p[0].second, 0.25f);
  EXPECT_FLOAT_EQ(p[1].second, 1.0f / 3);
  EXPECT_FLOAT_EQ(p[2].second, 1.0f);
}

TEST_F(AnimTest, ATaskWithoutAFadeDeletesTheOtherOnItsFirstPoll) {
  ObjPtr<AnimTask> old(nullptr, mAnim->Animate(0, false, 0));
  ObjPtr<AnimTask> fresh(nullptr, mAnim->Animate(0, false, 0));
  // Without a fade the old task is not marked at all; it stays until the new one is first polled.
  EXPECT_FALSE(old->BlendingOut());
  At(0.1f);
  EXPECT_FALSE(old);
  EXPECT_TRUE(fresh);
}

TEST_F(AnimTest, StoppingAndDeletingTheAnimatableEndTheTasks) {
  ObjPtr<AnimTask> a(nullptr, mAnim->Animate(0, false, 0));
  // No poll comes between the two starts, so both tasks are alive when the message must end them.
  ObjPtr<AnimTask> b(nullptr, mAnim->Animate(0.5f, false, 0));
  Send(mAnim, {S("stop_animation")});
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(Send(mAnim, {S("is_animating")}).Int(), 0);

  ObjPtr<AnimTask> c(nullptr, mAnim->Animate(0, false, 0));
  delete mAnim;
  EXPECT_FALSE(c);
  // A task that outlived the drawable would pose a deleted object here.
  At(1.0f);  // nothing left to poll
  mAnim = Make<TestDrawable>("anim");
}

TEST_F(AnimTest, TheAnimateMessageTakesItsOptions) {
  struct Case {
    const char* name;
    const char* options;
    float frame;  // after half a second, from frame 5
    bool loop;
    TaskUnits units;
  };
  // Half a second is 15 frames. The range gives 10 + 15, clamped to 20; the loop wraps 15 to 5;
  // the dest case runs from 5 down and clamps at 0; the period spreads 10 frames over 2 s, so 2.5.
  // The defaults start at frame 0, not at the current frame 5.
  const Case cases[] = {
      {"the defaults", "", 15, false, kTaskUISeconds},
      {"a range", "(range 10 20)", 20, false, kTaskUISeconds},
      {"a loop of the range", "(loop 0 10)", 5, true, kTaskUISeconds},
      {"to a frame from the current one", "(dest 0)", 0, false, kTaskUISeconds},
      {"a period", "(range 0 10) (period 2)", 2.5f, false, kTaskUISeconds},
      {"another timeline", "(units 0)", 6, false, kTaskSeconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheTaskMgr.SetUISeconds(0, true);
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mAnim->RndAnimatable::SetFrame(5, 1);
    DataArray* opts = DataReadString(c.options);
    DataArrayPtr msg(nullptr);
    // The first two nodes are the receiver's place and the message name; the options follow from
    // node 2.
    msg->Resize(2 + opts->Size());
    msg->Node(1) = S("animate");
    for (int i = 0; i < opts->Size(); i++) msg->Node(2 + i) = opts->Node(i);
    opts->Release();
    ObjPtr<AnimTask> task(nullptr, dynamic_cast<AnimTask*>(mAnim->Handle(msg.Ptr(), true).GetObj()));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Looping(), c.loop);
    // The two clocks get different times, so the frame tells which one drove the task: 0.2 s gives
    // 6, where the UI clock's 0.5 s would give 15.
    TheTaskMgr.SetSecondsAndBeat(c.units == kTaskSeconds ? 0.2f : 0, 0, false);
    At(0.5f);
    EXPECT_FLOAT_EQ(mAnim->GetFrame(), c.frame);
    if (task) delete task.Ptr();
  }

  // A named task takes its name in the directory of the current object.
  Cvn::Object* old = DataSetThis(mAnim);
  DataArray* named = DataReadString("(0 animate (name walker))");
  DataNode t = mAnim->Handle(named->Array(0), true);
  named->Release();
  // Restored before the assertion, since a failed ASSERT returns from the test and would leave the
  // drawable as the current object.
  DataSetThis(old);
  ASSERT_NE(t.GetObj(), nullptr);
  EXPECT_EQ(mDir->FindObject("walker", false), t.GetObj());
}

TEST_F(AnimTest, DamagedSpeedsAndRatesPlayAtTheirOwnSpeed) {
  NoticeCatcher notices;
  // A period of 0 yields no speed: the handler gives a notice and the task keeps the rate's 30
  // frames a second.
  DataArrayPtr msg(DataNode(0), S("animate"), DataNode(DataArrayPtr(S("period"), 0.0f)));
  ObjPtr<AnimTask> task(nullptr, dynamic_cast<AnimTask*>(mAnim->Handle(msg.Ptr(), true).GetObj()));
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_FLOAT_EQ(task->Scale(), 30);

  // 17 is no known rate, so the rate becomes k30_fps, not the k30_fps_ui it had before.
  mAnim->SetProperty(Symbol("rate"), DataNode(17));
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(mAnim->GetRate(), RndAnimatable::k30_fps);
}

TEST_F(AnimTest, FramesConvertToTheRatesTime) {
  struct Case {
    RndAnimatable::Rate rate;
    float seconds;  // of 960 frames
    int inSeconds;
  };
  const Case cases[] = {{RndAnimatable::k30_fps, 32, 1},
                        {RndAnimatable::k480_fpb, 2, 0},
                        {RndAnimatable::k1_fpb, 960, 0},
                        {RndAnimatable::k30_fps_tutorial, 32, 1}};
  for (const Case& c : cases) {
    mAnim->SetRate(c.rate);
    DataNode frames(960.0f);
    // The node is passed by address, so the handler writes the converted time back into it; its
    // answer is 1 for seconds and 0 for beats.
    EXPECT_EQ(Send(mAnim, {S("convert_frames"), DataNode(&frames)}).Int(), c.inSeconds);
    EXPECT_FLOAT_EQ(frames.Float(), c.seconds);
  }
}

TEST_F(AnimTest, AnimatablePartsOfEveryRevisionLoad) {
  struct Case {
    uint32_t rev;
    std::function<void(MemStream&)> body;
    float frame;
    RndAnimatable::Rate rate;
    int notices;
  };
  // Revision 2 stores the frame alone, 3 adds a byte choosing between two rates, and 4 stores the
  // rate as a number, where an unknown one falls back to k30_fps with a notice.
  const Case cases[] = {
      {0,
       [](MemStream& s) {
         s << uint32_t(3) << uint32_t(0) << 2.0f << 1.0f << uint32_t(4) << 1.0f << 2.0f << 3.0f << uint32_t(9);
         s << int32_t(1) << "anim";
       },
       0, RndAnimatable::k30_fps, 1},  // a filter's settings, and no filter class to keep them
      {1, [](MemStream& s) {}, 0, RndAnimatable::k30_fps, 0},
      {2, [](MemStream& s) { s << 7.0f; }, 7, RndAnimatable::k30_fps, 0},
      {3, [](MemStream& s) { s << 7.0f << uint8_t(0); }, 7, RndAnimatable::k480_fpb, 0},
      {3, [](MemStream& s) { s << 7.0f << uint8_t(1); }, 7, RndAnimatable::k30_fps, 0},
      {4, [](MemStream& s) { s << 7.0f << int32_t(3); }, 7, RndAnimatable::k1_fpb, 0},
      {4, [](MemStream& s) { s << 7.0f << int32_t(99); }, 7, RndAnimatable::k30_fps, 1},
  };
  // The filter class is left out here; its own tests keep the settings.
  Cvn::Object::RegisterFactory("AnimFilter", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    MemStream s;
    s << c.rev;
    c.body(s);
    TestDrawable* a = Make<TestDrawable>("a");
    // Revisions 0 to 2 store no rate, so this one must still be there after loading.
    a->SetRate(RndAnimatable::k30_fps);
    NoticeCatcher notices;
    s.Seek(0, BinStream::kSeekBegin);
    a->RndAnimatable::Load(s);
    EXPECT_FALSE(s.Fail());
    // The record must be read to its exact end, or whatever follows it in a stream would be read
    // from the wrong place.
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_FLOAT_EQ(a->GetFrame(), c.frame);
    EXPECT_EQ(a->GetRate(), c.rate);
    EXPECT_EQ(notices.Count(), c.notices) << notices.Last();
    delete a;
  }
  // The current revision reads back.
  mAnim->RndAnimatable::SetFrame(12, 1);
  // Neither frame 12 nor this rate is what the fallbacks above yield, so a value lost in saving
  // would show.
  mAnim->SetRate(RndAnimatable::k1_fpb);
  MemStream s;
  mAnim->RndAnimatable::Save(s);
  TestDrawable* b = Make<TestDrawable>("b");
  s.Seek(0, BinStream::kSeekBegin);
  b->RndAnimatable::Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_FLOAT_EQ(b->GetFrame(), 12);
  EXPECT_EQ(b->GetRate(), RndAnimatable::k1_fpb);
}
