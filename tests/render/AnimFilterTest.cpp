// Animation filters: the frame mapping (scale, offset, period, snap, jitter; clamp, loop and
// ping-pong) and its inverse, ranges of one frame, animatables that would play the filter
// itself, the safe list, the stored record, copying, and the old animatable form's filter.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "math/Rand.h"
#include "render/AnimFilter.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Checks how an animation filter turns its own frame into the frame of the animatable it drives.
// The filter scales and offsets the frame, fits it into a range, can snap or jitter it, and passes
// it on with the blend. The mapping tests call Set to point the filter at a recording drawable and
// then Driven to get the frame that arrived there. Other tests cover the inverse mapping, filters
// that would end up driving themselves, and the stored forms.
class AnimFilterTest : public AnimSceneTest {
 protected:
  AnimFilterTest() {
    REGISTER_OBJ_FACTORY(RndAnimFilter);
    mFilter = Make<RndAnimFilter>("f.filt");
    mDriven = Make<TestDrawable>("driven");
  }
  // The frame the driven animatable is posed at for the filter's frame.
  float Driven(float frame) {
    // Earlier poses are cleared so that the list shows just this call. The checks for an empty
    // list are needed because EXPECT carries on after a failure, and ASSERT cannot be used in a
    // function that returns a value.
    mDriven->mFrames.clear();
    mFilter->SetFrame(frame, 0.75f);
    EXPECT_EQ(mDriven->mFrames.size(), 1u);
    EXPECT_EQ(mDriven->mFrames.empty() ? 0 : mDriven->mFrames[0].second, 0.75f) << "the blend is passed on";
    return mDriven->mFrames.empty() ? 0 : mDriven->mFrames[0].first;
  }
  void Set(float start, float end, int type, float scale = 1, float offset = 0) {
    // The anim goes first because taking one also takes its range, which would overwrite a start
    // and end set before it.
    mFilter->SetAnim(mDriven);
    mFilter->mStart = start;
    mFilter->mEnd = end;
    mFilter->mType = type;
    mFilter->mScale = scale;
    mFilter->mOffset = offset;
  }

  RndAnimFilter* mFilter;
  TestDrawable* mDriven;
};

// An animatable that drives the filter it is driven by, behind its back.
class Echo : public RndAnimatable {
  OBJ_CLASS_NAMED("Echo")
 public:
  // Calls the filter with the next frame, so a filter that drives an Echo is entered again from
  // inside its own SetFrame. Without a stop in the filter the two would call each other endlessly.
  void SetFrame(float frame, float blend) override {
    RndAnimatable::SetFrame(frame, blend);
    mCalls++;
    if (mFilter) mFilter->SetFrame(frame + 1, blend);
  }
  RndAnimFilter* mFilter = nullptr;
  int mCalls = 0;
};
BEGIN_HANDLERS(Echo)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Echo)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
}  // namespace

TEST_F(AnimFilterTest, MappingTable) {
  struct Case {
    float start, end;
    int type;
    float scale, offset, frame, driven;
  } cases[] = {
      {0, 0, 0, 1, 0, 17, 0},      // the defaults map every frame to 0
      {10, 20, 0, 1, 0, 25, 20},   // clamped
      {10, 20, 0, 2, 3, 5, 13},
      {10, 20, 1, 1, 0, 25, 15},   // looped
      {10, 20, 1, 1, 0, -3, 17},
      {10, 10, 1, 1, 0, 42, 10},   // a loop of one frame
      {10, 20, 2, 1, 0, 12, 12},   // ping-pong: the second pass runs backwards
      {10, 20, 2, 1, 0, 28, 12},
      {10, 20, 2, 1, 0, 32, 12},
      {10, 20, 2, 1, 0, -2, 18},   // before the start: a backward pass
      {20, 10, 0, 1, 0, 0, 10},    // backwards: scale -1, offset 10
      {20, 10, 0, 1, 0, -4, 14},
      {10, 20, 7, 1, 0, 99, 99},   // no range handling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.start << ".." << c.end << " type " << c.type << " frame "
                                    << c.frame);
    // Scale and offset come before the range: 5 at scale 2 and offset 3 gives 13. Looping counts
    // from the start: 25 is 15 past 10, and taking off one length of 10 leaves 5, so 15. Ping-pong
    // repeats every two lengths: 28 is 18 past the start, 2 short of the full 20, so 12.
    Set(c.start, c.end, c.type, c.scale, c.offset);
    EXPECT_FLOAT_EQ(Driven(c.frame), c.driven);
  }
}

TEST_F(AnimFilterTest, TheInverseGivesTheFiltersOwnRange) {
  EXPECT_EQ(mFilter->StartFrame(), 0) << "no anim";
  EXPECT_EQ(mFilter->EndFrame(), 0);
  Set(10, 20, 2);
  EXPECT_EQ(mFilter->EndFrame(), 40) << "ping-pong plays the range twice";
  EXPECT_TRUE(mFilter->Loop());
  Set(20, 10, 0);
  // An end below the start plays backwards: the mapped frame is 10 - frame, so the start 20 is
  // reached at -10 and the end 10 at 0.
  EXPECT_EQ(mFilter->Scale(), -1);
  EXPECT_EQ(mFilter->FrameOffset(), 10);
  EXPECT_EQ(mFilter->StartFrame(), -10);
  EXPECT_EQ(mFilter->EndFrame(), 0);
  EXPECT_FALSE(mFilter->Loop());
  Set(0, 60, 0, 0);
  EXPECT_EQ(mFilter->StartFrame(), 0) << "a scale of 0 divides by 1";
  EXPECT_EQ(mFilter->EndFrame(), 60);
  // A period covers the range in that time of the filter's rate.
  mFilter->mPeriod = 2;
  // The period takes the place of the scale, which is 0 here. At the default rate of 30, two units
  // hold 60 frames and 60 / 60 is 1; at 480 they hold 960.
  EXPECT_EQ(mFilter->Scale(), 1);
  mFilter->SetRate(RndAnimatable::k480_fpb);
  EXPECT_EQ(mFilter->Scale(), 60.0f / 960);
}

TEST_F(AnimFilterTest, SnapAndJitter) {
  Set(-100, 100, 0);
  mFilter->mSnap = 10;
  // The results are those of adding half a step and cutting the quotient: 14.9 gives 19.9 / 10,
  // cut to 1, and 15 gives 2. For -14.9 it is -9.9 / 10, cut to 0, where rounding down would give
  // -10.
  EXPECT_EQ(Driven(14.9f), 10);
  EXPECT_EQ(Driven(15), 20);
  EXPECT_EQ(Driven(-14.9f), 0) << "truncated toward zero";
  mFilter->mSnap = 0;
  mFilter->SetProperty(Symbol("jitter"), DataNode(2.0f));
  LookRand().Seed(7);
  float a = Driven(30);
  EXPECT_GE(a, 28);
  EXPECT_LT(a, 32);
  EXPECT_EQ(Driven(30), 30) << "the same mapped frame draws no jitter again";
  float b = Driven(31);
  EXPECT_GE(b, 29);
  EXPECT_LT(b, 33);
  // 31 was mapped last, so 30 counts as a new frame and draws jitter again, now the first value
  // after the seed as before.
  LookRand().Seed(7);
  mFilter->SetProperty(Symbol("jitter"), DataNode(2.0f));
  EXPECT_EQ(Driven(30), a) << "one shared generator: the same seed, the same jitter";
}

TEST_F(AnimFilterTest, APingPongOverOneFrameHoldsItWithANotice) {
  Set(10, 10, 2);
  NoticeCatcher notices;
  // A range of one frame has no length to repeat over, so even 1e30 has to end on 10, and the four
  // calls give one notice between them.
  for (float f : {0.0f, 10.0f, 1e30f, -5.0f}) EXPECT_EQ(Driven(f), 10);
  EXPECT_EQ(notices.CountOf("ping-pongs over no frames"), 1);
}

TEST_F(AnimFilterTest, SettingTheAnimTakesItsRateAndRange) {
  mDriven->mStart = 5;
  mDriven->mEnd = 50;
  mDriven->SetRate(RndAnimatable::k30_fps_ui);
  mFilter->SetProperty(Symbol("anim"), DataNode(static_cast<Cvn::Object*>(mDriven)));
  EXPECT_EQ(mFilter->Anim(), mDriven);
  EXPECT_EQ(mFilter->AnimTarget(), mDriven);
  EXPECT_EQ(mFilter->mStart, 5);
  EXPECT_EQ(mFilter->mEnd, 50);
  EXPECT_EQ(mFilter->GetRate(), RndAnimatable::k30_fps_ui);
  std::list<RndAnimatable*> children;
  mFilter->ListAnimChildren(children);
  EXPECT_EQ(children, std::list<RndAnimatable*>{mDriven});

  mFilter->SetProperty(Symbol("scale"), DataNode(-2.0f));
  EXPECT_EQ(mFilter->mScale, 2) << "kept non-negative";
  for (const char* p : {"offset", "period", "start", "end", "snap", "jitter"}) {
    mFilter->SetProperty(Symbol(p), DataNode(3.0f));
    EXPECT_EQ(mFilter->Property(Symbol(p), true)->Float(), 3) << p;
  }
  mFilter->SetProperty(Symbol("type"), DataNode(2));
  EXPECT_EQ(mFilter->mType, 2);
  mFilter->mType = 0;
  // GetFrame gives the frame as passed in, not the mapped one: it is 4 although start and end are
  // both 3 by now.
  mFilter->SetFrame(4, 1);
  EXPECT_EQ(mFilter->GetFrame(), 4);
  delete mDriven;
  mFilter->SetFrame(6, 1);
  EXPECT_EQ(mFilter->GetFrame(), 6) << "without an anim only the frame is stored";
  EXPECT_EQ(mFilter->EndFrame(), 0);
}

TEST_F(AnimFilterTest, AnAnimatableThatPlaysTheFilterIsRefused) {
  RndAnimFilter* outer = Make<RndAnimFilter>("outer.filt");
  outer->SetAnim(mFilter);
  NoticeCatcher notices;
  // outer already plays mFilter, so accepting it would close a circle of SetFrame calls. The
  // refusal leaves the filter with no anim at all.
  mFilter->SetAnim(outer);
  EXPECT_EQ(mFilter->Anim(), nullptr);
  mFilter->SetAnim(mFilter);
  EXPECT_EQ(mFilter->Anim(), nullptr);
  EXPECT_EQ(notices.CountOf("plays this filter"), 2);
  mFilter->SetFrame(3, 1);

  // One that drives it anyway, behind the check, is not followed round again.
  auto* echo = Make<Echo>("echo");
  // Echo does not list the filter among its children, so the check finds nothing and accepts it.
  mFilter->SetAnim(echo);
  echo->mFilter = mFilter;
  // Frame 3 maps to 0, since start and end are 0, and Echo calls back with 0 + 1. That inner call
  // stores 1 over the outer 3 and does not drive Echo again.
  mFilter->SetFrame(3, 1);
  EXPECT_EQ(echo->mCalls, 1);
  EXPECT_EQ(mFilter->GetFrame(), 1) << "the inner call stores its frame";
}

TEST_F(AnimFilterTest, SafeAnimsLeaveOutWhatPlaysTheFilter) {
  RndAnimFilter* outer = Make<RndAnimFilter>("outer.filt");
  outer->SetAnim(mFilter);
  auto* sub = new ObjectDir;
  auto* inner = new TestDrawable;
  inner->SetName("inner", sub);
  mDir->SubDirs().emplace_back(sub);
  mDir->AddedSubDir(sub);
  DataNode list = Send(mFilter, {S("safe_anims"), DataNode(static_cast<Cvn::Object*>(mDir))});
  ASSERT_EQ(list.Type(), kDataArray);
  DataArray* a = list.Array();
  std::vector<Cvn::Object*> got;
  for (int i = 0; i < a->Size(); i++) got.push_back(a->GetObj(i));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), nullptr) << "the list ends in a null";
  auto has = [&](Cvn::Object* o) { return std::find(got.begin(), got.end(), o) != got.end(); };
  EXPECT_TRUE(has(mDriven));
  EXPECT_TRUE(has(inner)) << "subdirectories too";
  EXPECT_FALSE(has(mFilter));
  EXPECT_FALSE(has(outer));
  DataNode none = Send(mFilter, {S("safe_anims"), DataNode(static_cast<Cvn::Object*>(mDriven))});
  ASSERT_EQ(none.Array()->Size(), 1);
  EXPECT_EQ(none.Array()->GetObj(0), nullptr);
}

TEST_F(AnimFilterTest, Revision2RoundTripsAndOlderRevisionsLoad) {
  // Each field gets a value of its own, so two fields swapped in saving or loading would show.
  Set(1, 9, 2, 3, 4);
  mFilter->mPeriod = 5;
  mFilter->mSnap = 6;
  mFilter->mJitter = 7;
  MemStream s;
  mFilter->Save(s);
  RndAnimFilter* back = Make<RndAnimFilter>("back.filt");
  back->Load(Rewound(s));
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Anim(), mDriven);
  EXPECT_EQ(back->mStart, 1);
  EXPECT_EQ(back->mEnd, 9);
  EXPECT_EQ(back->mType, 2);
  EXPECT_EQ(back->mScale, 3);
  EXPECT_EQ(back->mOffset, 4);
  EXPECT_EQ(back->mPeriod, 5);
  EXPECT_EQ(back->mSnap, 6);
  EXPECT_EQ(back->mJitter, 7);
  MemStream again;
  back->Save(again);
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), std::string(s.Buffer(), size_t(s.BufferSize())));

  for (uint32_t rev = 0; rev <= 1; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream old;
    old << rev;
    Cvn::Object().Save(old);
    old << uint32_t(4) << 2.0f << int32_t(0) << "driven" << -3.0f << 1.0f << 2.0f << 8.0f;
    // Revision 0 ends in a single byte that says whether to loop, read as type 1. Revision 1
    // stores the type itself and then the period.
    if (rev == 0) {
      old << uint8_t(1);
    } else {
      old << int32_t(2) << 4.0f;
    }
    RndAnimFilter* f = Make<RndAnimFilter>("old.filt");
    f->Load(Rewound(old));
    EXPECT_FALSE(old.Fail());
    EXPECT_EQ(old.Tell(), old.BufferSize());
    EXPECT_EQ(f->GetFrame(), 2);
    EXPECT_EQ(f->Anim(), mDriven);
    EXPECT_EQ(f->mScale, -3) << "stored as read";
    EXPECT_EQ(f->mType, rev == 0 ? 1 : 2);
    EXPECT_EQ(f->mPeriod, rev == 0 ? 0 : 4);
    EXPECT_EQ(f->mSnap, 0);
    // Deleted so that the next round can make its filter under the same name.
    delete f;
  }
}

TEST_F(AnimFilterTest, CopiesTakeTheSettingsButNotTheJitterFrame) {
  Set(1, 9, 1, 3, 4);
  mFilter->mJitter = 1;
  mFilter->SetFrame(2, 1);
  RndAnimFilter full;
  full.Copy(mFilter, Cvn::Object::kCopyFull);
  EXPECT_EQ(full.Anim(), mDriven);
  EXPECT_EQ(full.mType, 1);
  EXPECT_EQ(full.mJitter, 1);
  EXPECT_EQ(full.GetFrame(), 2);
  RndAnimFilter content;
  content.Copy(mFilter, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content.Anim(), nullptr) << "type 2 copies only the object and animatable parts";
  EXPECT_EQ(content.mScale, 1);
  EXPECT_EQ(content.GetFrame(), 2);
}

TEST_F(AnimFilterTest, TheOldestAnimatableFormMakesAFilter) {
  struct Case {
    const char* name;
    bool range;
  } cases[] = {{"ranged", true}, {"scaled", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream s;
    // The count is followed by its entries: kind 0 holds the scale 2 and the offset 1, kind 1 the
    // start, the end and the loop flag.
    s << uint32_t(0) << uint32_t(c.range ? 2 : 1) << uint32_t(0) << 2.0f << 1.0f;
    if (c.range) s << uint32_t(1) << 5.0f << 15.0f << true;
    s << int32_t(0);
    TestDrawable* a = Make<TestDrawable>(c.name);
    a->RndAnimatable::Load(Rewound(s));
    EXPECT_EQ(s.Tell(), s.BufferSize());
    auto* f = mDir->Find<RndAnimFilter>((std::string(c.name) + ".filt").c_str(), false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Anim(), a);
    EXPECT_EQ(f->mScale, 2);
    EXPECT_EQ(f->mOffset, 1);
    if (c.range) {
      EXPECT_EQ(f->mStart, 5);
      EXPECT_EQ(f->mEnd, 15);
      EXPECT_EQ(f->mType, RndAnimFilter::kLoop);
    } else {
      // No range was stored: frames pass through unclamped.
      a->mFrames.clear();
      f->SetFrame(100, 1);
      ASSERT_EQ(a->mFrames.size(), 1u);
      EXPECT_EQ(a->mFrames[0].first, 201);
    }
  }
}

TEST_F(AnimFilterTest, TheOldFormsFilterTakesAFreeName) {
  // A filter whose own animatable part is of the oldest form: the new filter would take its name.
  MemStream s;
  s << uint32_t(0) << uint32_t(1) << uint32_t(0) << 2.0f << 0.0f << int32_t(0);
  mFilter->RndAnimatable::Load(Rewound(s));
  EXPECT_EQ(mDir->FindObject("f.filt", false), static_cast<Cvn::Object*>(mFilter)) << "it keeps its name";
  // The name made from f.filt would be f.filt again, which the loading filter itself holds, so the
  // new one gets a number before the extension.
  auto* made = mDir->Find<RndAnimFilter>("f01.filt", false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->mScale, 2);
}
