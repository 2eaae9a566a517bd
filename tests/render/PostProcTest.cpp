// Post-processing settings: selection and the renderer's chain, the per-frame state (time step,
// flicker on a seeded generator, previous-frame blend), which effects are on, interpolation, every
// saved revision from fixtures written as each revision held them, copying, messages, properties
// and the kaleidoscope held within the back-end's tables; the depth-of-field interface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "math/Rand.h"
#include "render/ColorXfm.h"
#include "render/DOFProc.h"
#include "render/PostProc.h"
#include "render/PostProcBlendTask.h"
#include "render/Tex.h"
#include "script/Task.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

// Settings that note the messages they are sent.
class NotedPostProc : public RndPostProc {
 public:
  // Notes the two selection messages in the order they arrive, then passes each message on to the
  // base class, so the settings still behave as ordinary ones while a test listens.
  DataNode Handle(DataArray* msg, bool warn) override {
    Symbol sel = Cvn::MsgSelector(msg);
    if (sel == Symbol("selected") || sel == Symbol("unselected")) mHeard.push_back(sel.Str());
    return RndPostProc::Handle(msg, warn);
  }
  std::vector<std::string> mHeard;
};

// A renderer on the null back-end, a scene of textures, and the task manager on an injected clock.
class PostProcTest : public RndSceneTest {
 protected:
  // The textures are made by name in the scene, so the tests can find them through Tex and the
  // names stored in the saved fixtures can resolve to them. The clock starts at 0, so the first
  // time step of a test is simply the time it sets first.
  PostProcTest() {
    for (const char* name : {"lum.tex", "noise.tex", "grad.tex", "refract.tex", "other.tex"}) Make<RndTex>(name);
    TheTaskMgr.Init();
    TheTaskMgr.SetSeconds(0, true);
  }
  ~PostProcTest() override {
    // The current settings are static state shared by the whole program. Deselecting them here
    // keeps one test's selection from reaching the next.
    RndPostProc::Reset();
    TheTaskMgr.ClearTasks();
    TheTaskMgr.Terminate();
  }
  RndTex* Tex(const char* name) { return mDir->Find<RndTex>(name, false); }
  // A frame's post-processing at song time t.
  void PostAt(RndPostProc* pp, float t) {
    // DoPost takes no time argument but works out its step from the task manager's clock, so the
    // clock has to move first. The tasks are not polled here, so a running blend does not advance.
    TheTaskMgr.SetSeconds(t, false);
    pp->DoPost();
  }
};

DataNode PostProcProp(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), true);
  // A property that is not found becomes an unhandled node, so a comparison with the expected
  // value fails as a test failure instead of reading through null.
  return v ? *v : DataNode(kDataUnhandled, 0);
}
void Set(Cvn::Object* o, const char* name, const DataNode& v) { o->SetProperty(Symbol(name), v); }
DataNode Obj(Cvn::Object* o) { return DataNode(o); }
}  // namespace

// ---- Selection and the frame ----------------------------------------------------------------

TEST_F(PostProcTest, SelectingMakesTheSettingsTheRenderersOnePostProcessor) {
  NotedPostProc a, b;
  a.Select();
  EXPECT_EQ(RndPostProc::Current(), &a);
  EXPECT_EQ(mRnd.PostProcessors(), std::vector<PostProcessor*>{&a});
  EXPECT_EQ(a.mHeard, std::vector<std::string>{"selected"});
  // Selecting again must neither send a second message nor add the settings to the renderer's
  // chain twice.
  a.Select();
  EXPECT_EQ(a.mHeard.size(), 1u) << "selecting the selected settings says nothing";
  EXPECT_EQ(mRnd.PostProcessors().size(), 1u);

  // The script message has to do the same as the method: the old settings hear that they lost the
  // selection, and the chain is replaced, not extended.
  Send(&b, {S("select")});
  EXPECT_EQ(RndPostProc::Current(), &b);
  EXPECT_EQ(a.mHeard, (std::vector<std::string>{"selected", "unselected"}));
  EXPECT_EQ(b.mHeard, std::vector<std::string>{"selected"});
  EXPECT_EQ(mRnd.PostProcessors(), std::vector<PostProcessor*>{&b});

  Send(&mRnd, {S("reset_postproc")});
  EXPECT_EQ(RndPostProc::Current(), nullptr);
  EXPECT_TRUE(mRnd.PostProcessors().empty());
  EXPECT_EQ(b.mHeard.back(), "unselected");

  {
    // The inner scope runs the destructor while these settings are selected; neither the static
    // pointer nor the renderer's chain may keep their address.
    RndPostProc gone;
    gone.Select();
  }
  EXPECT_EQ(RndPostProc::Current(), nullptr) << "deleting the selected settings leaves none";
  EXPECT_TRUE(mRnd.PostProcessors().empty());
  EXPECT_FLOAT_EQ(a.Priority(), 1.0f);
}

TEST_F(PostProcTest, TheFrameGivesTheSelectedSettingsTheirTimeStep) {
  RndPostProc pp;
  pp.SetProperty(Symbol("threshold"), DataNode(0.5f));
  pp.SetProperty(Symbol("duration"), DataNode(0.25f));
  pp.Select();
  TheTaskMgr.SetSeconds(0.1f, false);
  // A whole frame is drawn here, not a direct DoPost, to show that the renderer runs its chain of
  // post-processors itself.
  mRnd.BeginDrawing();
  mRnd.EndDrawing();
  EXPECT_FLOAT_EQ(pp.DeltaSecs(), 0.1f);
  // The first component is the threshold, and the second is the time step over the duration: 0.1 /
  // 0.25 = 0.4.
  EXPECT_EQ(pp.PrevFrameState(), Vector3(0.5f, 0.1f / 0.25f, 1.0f / 3.0f));

  struct Step {
    float at, delta;
  };
  // A jump of seconds counts as one; time that runs back as none.
  for (const Step& s : {Step{0.2f, 0.1f}, Step{5.0f, 1.0f}, Step{4.0f, 0.0f}, Step{4.5f, 0.5f}}) {
    PostAt(&pp, s.at);
    EXPECT_NEAR(pp.DeltaSecs(), s.delta, 1e-5f) << s.at;
  }
  // Without blending the state stays as it was.
  pp.SetProperty(Symbol("threshold"), DataNode(1.0f));
  // The second component is still 2, from the last blended step of 0.5 / 0.25. Had this frame
  // updated it, the step of 0.1 would have given 0.4.
  PostAt(&pp, 4.6f);
  EXPECT_NEAR(pp.PrevFrameState().y, 2.0f, 1e-4f);
}

TEST_F(PostProcTest, FlickerDarkensByARandomAmountAtRandomIntervals) {
  RndPostProc pp;
  // The intensity is a vector property, so its two ends are reached by paths of two symbols: x is
  // the least darkening, y the greatest.
  DataArrayPtr minPath(S("flicker_intensity"), S("x")), maxPath(S("flicker_intensity"), S("y"));
  pp.SetProperty(minPath.Ptr(), DataNode(0.2f));
  pp.SetProperty(maxPath.Ptr(), DataNode(0.5f));
  // The default intervals, 1 to 7 milliseconds, are shorter than a frame of 1/60 second (about 17
  // ms). That is why the count below expects a new value at nearly every frame.
  EXPECT_EQ(pp.FlickerSecsRange(), Vector2(0.001f, 0.007f));
  LookRand().Seed(1234);
  int changes = 0;
  float last = pp.ColorModulation();
  for (int frame = 1; frame <= 60; frame++) {
    PostAt(&pp, float(frame) / 60.0f);
    float m = pp.ColorModulation();
    // The modulation is one minus the darkening, so darkening by 0.2 to 0.5 gives values from 0.8
    // down to 0.5.
    EXPECT_GE(m, 0.5f);
    EXPECT_LE(m, 0.8f);
    changes += m != last;
    last = m;
  }
  EXPECT_GE(changes, 55) << "a new value at nearly every frame";
  // No colour adjustment was set, so the flicker alone turns the colour transform on; with the
  // flicker gone, the check at the end of the test finds it off again.
  EXPECT_TRUE(pp.ColorXfmEnabled());

  // The same seed gives the same flicker.
  auto run = [&] {
    // Each run starts from new settings, whose run-time state is not copied, and from a reseeded
    // generator, so nothing of the first run can carry over into the second.
    RndPostProc copy;
    copy.Copy(&pp, Cvn::Object::kCopyFull);
    LookRand().Seed(99);
    std::vector<float> seen;
    for (int frame = 1; frame <= 5; frame++) {
      PostAt(&copy, 1 + float(frame) / 60.0f);
      seen.push_back(copy.ColorModulation());
    }
    return seen;
  };
  EXPECT_EQ(run(), run());

  // No maximum darkening: no flicker.
  pp.SetProperty(maxPath.Ptr(), DataNode(0.0f));
  // The minimum is still 0.2 here, so the maximum alone decides whether there is flicker. The
  // modulation returns to exactly 1 at the next frame.
  PostAt(&pp, 2);
  EXPECT_EQ(pp.ColorModulation(), 1.0f);
  EXPECT_FALSE(pp.ColorXfmEnabled());
}

// ---- Which effects are on -------------------------------------------------------------------

TEST_F(PostProcTest, EachEffectIsOnExactlyWhenItsSettingsAskForIt) {
  RndPostProc fresh;
  for (bool on : {fresh.HallOfTime(), fresh.DoMotionBlur(), fresh.DoGradientMap(), fresh.DoRefraction(),
                  fresh.DoChromaticAberration(), fresh.DoVignette(), fresh.BlendPrevious(), fresh.Distort(),
                  fresh.ColorXfmEnabled()}) {
    EXPECT_FALSE(on);
  }
  // One row of the table: the properties to set on new settings, the query to ask, given as a
  // pointer to member so that one loop serves every effect, and the expected answer.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, DataNode>> set;
    bool (RndPostProc::*test)() const;
    bool on;
  };
  RndTex* grad = Tex("grad.tex");
  RndTex* refract = Tex("refract.tex");
  // Rows of the same effect change one condition at a time. A negative hall-of-time rate or
  // aberration offset still counts, since the test is for non-zero. Motion blur needs both a blend
  // and a weight that is not black, and a gradient map needs both a map and some opacity. A
  // refraction map alone is enough because the default distance is 0.05. The levels 0x000100 and
  // 0xFFFEFF are a single step from neutral in one channel, the smallest change that must count.
  const Case cases[] = {
      {"hall of time", {{"hall_of_time_rate", -0.5f}}, &RndPostProc::HallOfTime, true},
      {"motion blur", {{"motion_blur_blend", 0.5f}}, &RndPostProc::DoMotionBlur, true},
      {"motion blur, black weight", {{"motion_blur_blend", 0.5f}, {"motion_blur_weight", 0}},
       &RndPostProc::DoMotionBlur, false},
      {"motion blur, no blend", {{"motion_blur_blend", 0.0f}}, &RndPostProc::DoMotionBlur, false},
      {"gradient map", {{"gradient_map", Obj(grad)}, {"gradient_map_opacity", 0.1f}}, &RndPostProc::DoGradientMap,
       true},
      {"gradient map, no map", {{"gradient_map_opacity", 0.1f}}, &RndPostProc::DoGradientMap, false},
      {"gradient map, transparent", {{"gradient_map", Obj(grad)}}, &RndPostProc::DoGradientMap, false},
      {"refraction", {{"refract_map", Obj(refract)}}, &RndPostProc::DoRefraction, true},
      {"refraction, no distance", {{"refract_map", Obj(refract)}, {"refract_dist", 0.0f}},
       &RndPostProc::DoRefraction, false},
      {"chromatic aberration", {{"chromatic_aberration_offset", -0.01f}}, &RndPostProc::DoChromaticAberration, true},
      {"vignette", {{"vignette_intensity", 0.3f}}, &RndPostProc::DoVignette, true},
      {"previous frame", {{"threshold", 0.9f}, {"duration", 1.0f}}, &RndPostProc::BlendPrevious, true},
      {"previous frame, no duration", {{"threshold", 0.9f}}, &RndPostProc::BlendPrevious, false},
      {"distortion", {{"distortion_scale", 0.5f}}, &RndPostProc::Distort, true},
      {"colour, hue", {{"hue", 10.0f}}, &RndPostProc::ColorXfmEnabled, true},
      {"colour, brightness", {{"brightness", -5.0f}}, &RndPostProc::ColorXfmEnabled, true},
      {"colour, level in low", {{"in_lo", 0x000100}}, &RndPostProc::ColorXfmEnabled, true},
      {"colour, level out high", {{"out_hi", 0xFFFEFF}}, &RndPostProc::ColorXfmEnabled, true},
      {"colour, levels neutral", {{"in_lo", 0}, {"out_hi", 0xFFFFFF}}, &RndPostProc::ColorXfmEnabled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New settings for each row, so that what one row sets cannot switch on an effect in the next.
    RndPostProc pp;
    for (const auto& [name, value] : c.set) Set(&pp, name, value);
    EXPECT_EQ((pp.*c.test)(), c.on);
  }
}

// ---- Interpolation --------------------------------------------------------------------------

class PostProcInterpTest : public PostProcTest {
 protected:
  // The two sides differ in every setting the tests look at. Some are set on one side only, such
  // as the noise map and the hall of time on b, to show what the blend does when the other side
  // has none.
  PostProcInterpTest() {
    Set(&mA, "bloom_intensity", 1.0f);
    Set(&mB, "bloom_intensity", 3.0f);
    Set(&mA, "bloom_threshold", 2.0f);
    Set(&mB, "bloom_threshold", 8.0f);
    Set(&mA, "luminance_map", Obj(Tex("lum.tex")));
    Set(&mB, "luminance_map", Obj(Tex("other.tex")));
    Set(&mB, "noise_map", Obj(Tex("noise.tex")));
    Set(&mB, "noise_stationary", 1);
    // Flipping is on by default, so b turns it off to make the moment of the switch visible.
    Set(&mB, "kaleidoscope_flipUVs", 0);
    Set(&mA, "hue", 20.0f);
    Set(&mB, "hue", 60.0f);
    Set(&mB, "saturation", -50.0f);
    Set(&mB, "out_hi", 0x808080);
    Set(&mA, "vignette_intensity", 0.2f);
    Set(&mB, "vignette_intensity", 0.6f);
    Set(&mB, "hall_of_time_rate", 2.0f);
    Set(&mA, "threshold", 0.5f);
    Set(&mA, "duration", 0.5f);
    // The threshold and duration must be set before this frame, or the state would not change. The
    // step is 0.25 seconds over a duration of 0.5, hence the second 0.5; b runs no frame and keeps
    // the initial (1, 1, 0).
    PostAt(&mA, 0.25f);  // a's previous-frame state becomes (0.5, 0.5, 1/3)
  }
  RndPostProc mA, mB, mOut;
};

TEST_F(PostProcInterpTest, TexturesSwitchAssoonAsTheBlendLeavesTheFirstSettings) {
  // At 0 the result is the first side exactly, including its missing noise map, which must come
  // through as null.
  mOut.Interp(&mA, &mB, 0);
  EXPECT_EQ(mOut.LuminanceMap(), Tex("lum.tex"));
  EXPECT_EQ(mOut.NoiseMap(), nullptr);
  EXPECT_FALSE(mOut.NoiseStationary());
  EXPECT_EQ(mOut.PrevFrameState(), mA.PrevFrameState());
  // A blend of a thousandth is already enough: textures cannot be mixed, so the result takes those
  // of the second side as soon as the blend is above 0.
  mOut.Interp(&mA, &mB, 0.001f);
  EXPECT_EQ(mOut.LuminanceMap(), Tex("other.tex"));
  EXPECT_EQ(mOut.NoiseMap(), Tex("noise.tex"));
  EXPECT_TRUE(mOut.NoiseStationary());
  EXPECT_TRUE(mOut.KaleidoscopeFlipUVs()) << "the flip flag waits for the end";
  mOut.Interp(&mA, &mB, 1);
  EXPECT_FALSE(mOut.KaleidoscopeFlipUVs());
  EXPECT_EQ(mOut.PrevFrameState(), mB.PrevFrameState());
}

TEST_F(PostProcInterpTest, ValuesLerpAndTheColourMatrixIsMadeFromTheLerpedAdjustments) {
  mOut.Interp(&mA, &mB, 0.5f);
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 2.0f);
  // Half way between 2 and 8 would be 5. The 4 is the default that mOut already held, so neither
  // side's threshold reaches the result.
  EXPECT_FLOAT_EQ(mOut.BloomThreshold(), 4.0f) << "the threshold is not blended";
  EXPECT_FLOAT_EQ(mOut.VignetteIntensity(), 0.4f);
  EXPECT_FLOAT_EQ(mOut.ColorXfm().mHue, 40.0f);
  EXPECT_FLOAT_EQ(mOut.ColorXfm().mSaturation, -25.0f);
  // Only b sets this level, to 128/255, while a has the neutral 1, so the mean is about 0.751.
  EXPECT_NEAR(mOut.ColorXfm().mLevelOutHi.r, (1 + 128 / 255.0f) / 2, 1e-6f);
  // The run-time state is blended too: the mean of a's (0.5, 0.5, 1/3) and b's initial (1, 1, 0).
  EXPECT_EQ(mOut.PrevFrameState(), Vector3(0.75f, 0.75f, 1 / 6.0f));
  RndColorXfm expected = mOut.ColorXfm();
  // Rebuilding the matrix from the blended adjustments must change nothing. A matrix blended
  // directly from the two sides' matrices would in general not match.
  expected.AdjustColorXfm();
  EXPECT_EQ(mOut.ColorXfm().mColorXfm, expected.mColorXfm);
  EXPECT_FALSE(mOut.HallOfTime()) << "only b has hall of time: the blend has none";

  Set(&mA, "hall_of_time_rate", 1.5f);
  Set(&mA, "hall_of_time_mix", 0.25f);
  // Close to b, a blended rate would be 1.95; the expected 1.5 shows that a's values are taken
  // whole at any point of the blend.
  mOut.Interp(&mA, &mB, 0.9f);
  EXPECT_FLOAT_EQ(mOut.HallOfTimeRate(), 1.5f) << "a's hall of time, unblended";
  EXPECT_FLOAT_EQ(mOut.HallOfTimeMix(), 0.25f);

  // A missing side stands for the other; both missing change nothing.
  mOut.Interp(nullptr, &mB, 0.3f);
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 3.0f);
  mOut.Interp(&mA, nullptr, 0.3f);
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 1.0f);
  // With neither side given, the result keeps the 1 left by the call before.
  mOut.Interp(nullptr, nullptr, 0.3f);
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 1.0f);

  // The settings may be their own first side.
  mA.Interp(&mA, &mB, 0.5f);
  EXPECT_FLOAT_EQ(mA.BloomIntensity(), 2.0f);
}

TEST_F(PostProcInterpTest, LockedSettingsAndScriptsThatBlendTooFar) {
  // The lock belongs to the settings being written to, not to the sides they are blended from.
  Set(&mOut, "force_current_interp", 1);
  Send(&mOut, {S("interp"), Obj(&mA), Obj(&mB), 0.5f});
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 0.0f) << "locked settings keep their values";
  Set(&mOut, "force_current_interp", 0);
  Send(&mOut, {S("interp"), Obj(&mA), Obj(&mB), 0.5f});
  EXPECT_FLOAT_EQ(mOut.BloomIntensity(), 2.0f);

  // Extrapolating the kaleidoscope past the back-end's tables holds it to them.
  Set(&mA, "kaleidoscope_complexity", 2.0f);
  Set(&mB, "kaleidoscope_complexity", 20.0f);
  NoticeCatcher notices;
  // 2 + 18 * 0.5 = 11 lies within the tables, so nothing is reported.
  mOut.Interp(&mA, &mB, 0.5f);
  EXPECT_FLOAT_EQ(mOut.KaleidoscopeComplexity(), 11.0f);
  EXPECT_EQ(notices.Count(), 0);
  // A script may pass a blend above 1, and it is not cut to 1: 2 + 18 * 3 = 56. Only the result is
  // held to the maximum, and the notice gives the value before that.
  mOut.Interp(&mA, &mB, 3.0f);
  EXPECT_FLOAT_EQ(mOut.KaleidoscopeComplexity(), RndPostProc::kMaxKaleidoscopeComplexity);
  EXPECT_TRUE(notices.Saw("kaleidoscope complexity 56"));
}

// ---- Properties and messages ------------------------------------------------------------------

TEST_F(PostProcTest, PropertiesReadAndWriteEverySetting) {
  RndPostProc pp;
  // The name and directory matter for the notice checked further down, which begins with the path
  // scene/pp.
  pp.SetName("pp", mDir);
  EXPECT_EQ(PostProcProp(&pp, "bloom_color"), DataNode(0xFFFFFF));
  Set(&pp, "bloom_color", 0x0080FF);
  EXPECT_NEAR(pp.BloomColor().g, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(pp.BloomColor().a, 0.0f) << "the packed colour leaves alpha";
  EXPECT_EQ(PostProcProp(&pp, "kaleidoscope_flipUVs"), DataNode(1));
  // Any non-zero number turns the flag on, and it reads back as 1, not as the 7 that was written.
  Set(&pp, "kaleidoscope_flipUVs", 7);
  EXPECT_EQ(PostProcProp(&pp, "kaleidoscope_flipUVs"), DataNode(1));
  Set(&pp, "kaleidoscope_flipUVs", 0);
  EXPECT_FALSE(pp.KaleidoscopeFlipUVs());
  DataArrayPtr scaleX(S("noise_base_scale"), S("x"));
  EXPECT_EQ(*pp.Property(scaleX.Ptr(), true), DataNode(32.0f));
  EXPECT_EQ(PostProcProp(&pp, "refract_dist"), DataNode(0.05f));
  Set(&pp, "gradient_map", Obj(Tex("grad.tex")));
  EXPECT_EQ(PostProcProp(&pp, "gradient_map"), Obj(Tex("grad.tex")));
  EXPECT_EQ(pp.NoiseScaleFactor(), 1.35914f);
  EXPECT_EQ(pp.DistortionMapWidth(), 256);
  EXPECT_EQ(pp.DistortionMapHeight(), 256);

  // Every colour adjustment rebuilds the matrix.
  Set(&pp, "saturation", -100.0f);
  // The expected matrix comes from a separate transform. Its fields are set directly, so
  // AdjustColorXfm must be called by hand, while the property has to make that call itself.
  RndColorXfm expected;
  expected.mSaturation = -100;
  expected.AdjustColorXfm();
  EXPECT_EQ(pp.ColorXfm().mColorXfm, expected.mColorXfm);
  // Guards the comparison above: a saturation of -100 must really move the matrix away from the
  // default, or two untouched matrices would also compare equal.
  EXPECT_NE(pp.ColorXfm().mColorXfm, RndColorXfm().mColorXfm);
  Set(&pp, "out_lo", 0x202020);
  expected.mLevelOutLo = UnpackColor(0x202020);
  // The expected transform still has its saturation of -100, so a match shows that the new level
  // was added to the earlier adjustment, not put in its place.
  expected.AdjustColorXfm();
  EXPECT_EQ(pp.ColorXfm().mColorXfm, expected.mColorXfm);

  // A complexity past the slice tables is held to them.
  NoticeCatcher notices;
  Set(&pp, "kaleidoscope_complexity", 40.0f);
  EXPECT_EQ(PostProcProp(&pp, "kaleidoscope_complexity"), DataNode(23.0f));
  EXPECT_TRUE(notices.Saw("scene/pp: kaleidoscope complexity 40"));
  Set(&pp, "kaleidoscope_complexity", 23.0f);
  Set(&pp, "kaleidoscope_complexity", -3.0f);
  // The one notice is from the 40 above. Exactly 23 is still allowed, and a negative complexity is
  // not reported.
  EXPECT_EQ(notices.Count(), 1) << "23 and below are the tables' own";

  // Its directory's normal maps, for the editor.
  DataNode maps = Send(&pp, {S("allowed_normal_map")});
  ASSERT_EQ(maps.Type(), kDataArray);
  EXPECT_EQ(maps.Array()->Size(), 1) << "no normal maps here: only the empty choice";
}

// ---- Saved form -------------------------------------------------------------------------------

namespace {
// What a fixture of any revision stores; every value differs from its default.
const Cvn::Color kBloom(0.9f, 0.8f, 0.7f, 0.6f), kHallColor(0.1f, 0.2f, 0.3f, 0.4f),
    kWeight(0.5f, 0.25f, 0.125f, 1), kVignette(0.2f, 0.1f, 0.05f, 0.5f);
// The four levels are all different, so two of them read or written in the wrong order would show
// up.
const Cvn::Color kInLo(0.1f, 0.1f, 0.1f, 1), kInHi(0.9f, 0.9f, 0.9f, 1), kOutLo(0.2f, 0.2f, 0.2f, 1),
    kOutHi(0.8f, 0.8f, 0.8f, 1);

// Twelve different numbers, so a swapped row or element shows up. The colour adjustments in the
// fixture would not produce this matrix, so a load or copy that rebuilt it instead of keeping it
// is caught.
Transform Matrix() {
  Transform t;
  t.m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  t.v.Set(10, 11, 12);
  return t;
}

// The settings part of revision rev as it was written; discarded fields hold junk no field has.
std::string WritePostProc(int rev) {
  MemStream s;
  // The revision comes first, since it decides how every later byte is read. The conditions below
  // must stay in stored order, because one field too many or too few shifts everything after it.
  s << int32_t(rev);
  // Revision 16 alone has a block of junk here in place of the object part: an int, a byte, four
  // floats and another int, 25 bytes that the loader must skip exactly.
  if (rev == 16) {
    s << int32_t(-7) << uint8_t(0xEE) << -7.0f << -7.0f << -7.0f << -7.0f << int32_t(-7);
  } else {
    ObjectPart(s);
  }
  // From 24 on the bloom is a colour, an intensity and a threshold. Revisions 11 to 23 have a
  // discarded int after the colour. Revisions 5 to 10 start with the per-channel thresholds 2, 3
  // and 4, which load as the colour (1, 0.5, 0), so the lowest threshold gives the strongest
  // channel. The intensity expected there, 2.5, is the square root of the stored 6.25.
  if (rev >= 24) {
    s << kBloom << 2.5f << 3.0f;
  } else if (rev >= 11) {
    s << kBloom << int32_t(-7) << 2.5f << 3.0f;
  } else if (rev >= 5) {
    s << 2.0f << 3.0f << 4.0f << 1.0f << int32_t(-7) << 6.25f << int32_t(-7);
  }
  if (rev >= 6) s << "lum.tex";
  // From 18 on the colour transform is one block that starts with a revision of its own, here 0.
  // Before that only the matrix is stored here; the five adjustments and, from 10, the four levels
  // come further down, each after other fields.
  if (rev >= 18) {
    s << int32_t(0) << Matrix() << 10.0f << 20.0f << 30.0f << 40.0f << 50.0f << kInLo << kInHi << kOutLo << kOutHi;
  } else if (rev >= 7) {
    s << Matrix();
  }
  // The first two numbers are the flicker intensity. The same 0.5 serves revisions on both sides
  // of the inversion, since 1 - 0.5 is 0.5 again.
  if (rev >= 7) s << 0.2f << 0.5f << 0.002f << 0.004f << 16.0f << 12.0f << 2.0f << 0.3f;
  if (rev >= 13) s << true;
  if (rev >= 9) s << "noise.tex";
  if (rev >= 7 && rev < 18) s << 10.0f << 20.0f << 30.0f << 40.0f << 50.0f;
  if (rev >= 8) s << 0.5f << 2.0f << 24.0f;
  if (rev >= 10 && rev < 18) s << kInLo << kInHi << kOutLo << kOutHi;
  if (rev >= 10) s << 4.0f;
  if (rev >= 14) s << 0.25f;
  // Five fields from 22 on; revisions 12 to 21 have a single float, whose 1 loads as a complexity
  // of 2.
  if (rev >= 22) {
    s << 8.5f << 0.3f << 45.0f << 0.1f << false;
  } else if (rev >= 12) {
    s << 1.0f;
  }
  if (rev >= 15) s << 0.7f;
  // Revisions 15 and 16 have a float and a string here that are read and dropped; the string's
  // length varies, so it has to be read as a string to find the next field.
  if (rev == 15 || rev == 16) s << -7.0f << "junk";
  if (rev >= 19) s << 1.5f << kHallColor << 0.4f;
  if (rev >= 20) s << true;
  if (rev >= 21) s << 0.6f;
  if (rev >= 27) s << kWeight;
  if (rev >= 23) s << "grad.tex" << 0.9f << 0.1f << 0.2f << 0.8f;
  if (rev >= 25) s << "refract.tex" << 0.15f << Vector2(2, 3) << Vector2(0.5f, 0.25f) << 30.0f;
  if (rev >= 28) s << Vector2(0.1f, 0.2f);
  if (rev >= 26) s << 0.02f;
  if (rev >= 30) s << kVignette << 0.35f;
  // The size is given explicitly because the bytes contain zeros, at which a plain C string would
  // end.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}


}  // namespace

TEST_F(PostProcTest, EveryRevisionLoadsWhatItStored) {
  const RndPostProc def;
  // The loop runs one past the current revision. Those bytes have the current layout under a
  // higher number, and must load with the same values as the current one.
  for (int rev = 0; rev <= RndPostProc::kRev + 1; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    RndPostProc pp;
    pp.SetName("pp", mDir);
    LoadPart(&pp, WritePostProc(rev));
    // The bloom: per-channel thresholds before 11, the threshold a quarter of its size before 24.
    if (rev >= 11) {
      // A threshold of 3 stored before revision 24 is multiplied by 4 on loading and becomes 12;
      // from 24 on it is taken as it is.
      EXPECT_EQ(pp.BloomColor(), kBloom);
      EXPECT_FLOAT_EQ(pp.BloomIntensity(), 2.5f);
      EXPECT_FLOAT_EQ(pp.BloomThreshold(), rev >= 24 ? 3.0f : 12.0f);
    } else if (rev >= 5) {
      EXPECT_EQ(pp.BloomColor(), Cvn::Color(1, 0.5f, 0, 0));
      EXPECT_FLOAT_EQ(pp.BloomIntensity(), 2.5f);
      EXPECT_FLOAT_EQ(pp.BloomThreshold(), 4.0f);
    } else {
      EXPECT_EQ(pp.BloomColor(), def.BloomColor());
      EXPECT_FLOAT_EQ(pp.BloomThreshold(), 16.0f) << "the default, scaled as old thresholds are";
    }
    EXPECT_EQ(pp.LuminanceMap(), rev >= 6 ? Tex("lum.tex") : nullptr);
    const RndColorXfm& x = pp.ColorXfm();
    // The adjustments stored beside the matrix must not trigger a rebuild on loading, unlike
    // setting the same values through the properties.
    EXPECT_EQ(x.mColorXfm, rev >= 7 ? Matrix() : def.ColorXfm().mColorXfm) << "the matrix is taken as stored";
    EXPECT_FLOAT_EQ(x.mHue, rev >= 7 ? 10.0f : 0.0f);
    EXPECT_FLOAT_EQ(x.mBrightness, rev >= 7 ? 50.0f : 0.0f);
    EXPECT_EQ(x.mLevelOutHi, rev >= 10 ? kOutHi : def.ColorXfm().mLevelOutHi);
    EXPECT_EQ(x.mLevelInLo, rev >= 10 ? kInLo : def.ColorXfm().mLevelInLo);
    // Flicker intensity was stored inverted before 9, and had no minimum before 29.
    Vector2 flicker = rev >= 29 ? Vector2(0.2f, 0.5f) : Vector2(0, 0.5f);
    EXPECT_EQ(pp.FlickerIntensity(), rev >= 7 ? flicker : def.FlickerIntensity());
    EXPECT_EQ(pp.FlickerSecsRange(), rev >= 7 ? Vector2(0.002f, 0.004f) : def.FlickerSecsRange());
    EXPECT_EQ(pp.NoiseBaseScale(), rev >= 7 ? Vector2(16, 12) : def.NoiseBaseScale());
    EXPECT_FLOAT_EQ(pp.NoiseScaleFactor(), rev >= 7 ? 2.0f : def.NoiseScaleFactor());
    EXPECT_FLOAT_EQ(pp.NoiseIntensity(), rev >= 7 ? 0.3f : 0.0f);
    EXPECT_EQ(pp.NoiseStationary(), rev >= 13);
    EXPECT_EQ(pp.NoiseMap(), rev >= 9 ? Tex("noise.tex") : nullptr);
    EXPECT_FLOAT_EQ(pp.PrevFrameThreshold(), rev >= 8 ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(pp.PrevFrameDuration(), rev >= 8 ? 2.0f : 0.0f);
    EXPECT_FLOAT_EQ(pp.EmulateFps(), rev >= 8 ? 24.0f : 30.0f);
    EXPECT_FLOAT_EQ(pp.NumLevels(), rev >= 10 ? 4.0f : 0.0f);
    EXPECT_FLOAT_EQ(pp.MinIntensity(), rev >= 14 ? 0.25f : 1.0f);
    // The kaleidoscope was on or off (the two mirrored halves) before 22.
    EXPECT_FLOAT_EQ(pp.KaleidoscopeComplexity(), rev >= 22 ? 8.5f : rev >= 12 ? 2.0f : 0.0f);
    EXPECT_FLOAT_EQ(pp.KaleidoscopeSize(), rev >= 22 ? 0.3f : 0.5f);
    // Before 22 no flip flag was stored, so the default of true stays; later fixtures store false.
    EXPECT_EQ(pp.KaleidoscopeFlipUVs(), rev < 22);
    EXPECT_FLOAT_EQ(pp.DistortionScale(), rev >= 15 ? 0.7f : 0.0f);
    EXPECT_FLOAT_EQ(pp.HallOfTimeRate(), rev >= 19 ? 1.5f : 0.0f);
    EXPECT_EQ(pp.HallOfTimeColor(), rev >= 19 ? kHallColor : def.HallOfTimeColor());
    EXPECT_EQ(pp.HallOfTimeSolid(), rev >= 20);
    EXPECT_FLOAT_EQ(pp.MotionBlurBlend(), rev >= 21 ? 0.6f : 0.0f);
    EXPECT_EQ(pp.MotionBlurWeight(), rev >= 27 ? kWeight : def.MotionBlurWeight());
    EXPECT_EQ(pp.GradientMap(), rev >= 23 ? Tex("grad.tex") : nullptr);
    EXPECT_FLOAT_EQ(pp.GradientMapEnd(), rev >= 23 ? 0.8f : 1.0f);
    EXPECT_EQ(pp.RefractMap(), rev >= 25 ? Tex("refract.tex") : nullptr);
    EXPECT_EQ(pp.RefractPanning(), rev >= 25 ? Vector2(0.5f, 0.25f) : def.RefractPanning());
    EXPECT_FLOAT_EQ(pp.RefractAngle(), rev >= 25 ? 30.0f : 0.0f);
    EXPECT_EQ(pp.RefractVelocity(), rev >= 28 ? Vector2(0.1f, 0.2f) : def.RefractVelocity());
    EXPECT_FLOAT_EQ(pp.ChromaticAberrationOffset(), rev >= 26 ? 0.02f : 0.0f);
    EXPECT_EQ(pp.VignetteColor(), rev >= 30 ? kVignette : def.VignetteColor());
    EXPECT_FLOAT_EQ(pp.VignetteIntensity(), rev >= 30 ? 0.35f : 0.0f);
  }
}

TEST_F(PostProcTest, TheCurrentFormIsWrittenFieldByFieldAndReadBack) {
  RndPostProc pp;
  pp.SetName("pp", mDir);
  const std::string fixture = WritePostProc(RndPostProc::kRev);
  LoadPart(&pp, fixture);
  // Comparing bytes with a fixture written by hand catches a field that loading and saving both
  // misplace in the same way, which reading back alone would not show.
  EXPECT_EQ(SavedPart(&pp), fixture);
}

TEST_F(PostProcTest, DamagedPartsLoadSafely) {
  NoticeCatcher notices;
  // A colour-transform block of a newer revision is refused; the fields after it read on.
  MemStream s;
  s << int32_t(30);
  ObjectPart(s);
  // An empty name stands for the luminance map, and then the colour-transform block claims
  // revision 1 where the fixtures use 0.
  s << kBloom << 2.5f << 3.0f << "" << int32_t(1);
  RndPostProc pp;
  // Writing left the position at the end of the stream, so it has to go back to the start before
  // loading.
  s.Seek(0, BinStream::kSeekBegin);
  pp.Load(s);
  EXPECT_EQ(pp.BloomColor(), kBloom);
  EXPECT_EQ(pp.ColorXfm().mColorXfm, RndColorXfm().mColorXfm);

  // A kaleidoscope beyond the tables, or not a number, loads held to them.
  std::string bytes = WritePostProc(RndPostProc::kRev);
  MemStream k;
  // The fixture stores 8.5 only as the kaleidoscope complexity. Writing it through the same stream
  // type gives its stored bytes, so its place is found without counting offsets.
  k << 8.5f;
  size_t at = bytes.find(std::string(k.Buffer(), size_t(k.BufferSize())));
  ASSERT_NE(at, std::string::npos);
  for (float bad : {1000.0f, std::nanf("")}) {
    MemStream b;
    b << bad;
    // Four bytes replace four, so every later field stays where it was, and the second pass
    // overwrites the bad value of the first.
    bytes.replace(at, 4, b.Buffer(), 4);
    RndPostProc damaged;
    LoadPart(&damaged, bytes);
    // A value too large is held to 23. Not-a-number fails every comparison, so a plain range check
    // could let it through; it has to end as 0. Each of the two is reported once.
    EXPECT_FLOAT_EQ(damaged.KaleidoscopeComplexity(), std::isnan(bad) ? 0.0f : 23.0f);
  }
  EXPECT_EQ(notices.CountOf("kaleidoscope complexity"), 2);
}

TEST_F(PostProcTest, ACopyTakesEverySavedSettingButNotTheRunTimeState) {
  RndPostProc from;
  from.SetName("from", mDir);
  LoadPart(&from, WritePostProc(RndPostProc::kRev));
  Set(&from, "force_current_interp", 1);
  LookRand().Seed(7);
  // A frame on the source gives it a flicker value and a previous-frame state of its own.
  PostAt(&from, 0.5f);
  // These two are preconditions: if the source still had the initial run-time state, finding that
  // state in the copy would prove nothing.
  ASSERT_NE(from.ColorModulation(), 1.0f);
  ASSERT_NE(from.PrevFrameState(), Vector3(1, 1, 0));
  for (Cvn::Object::CopyType type : {Cvn::Object::kCopyFull, Cvn::Object::kCopyContentOnly}) {
    RndPostProc to;
    to.SetName("to", mDir);
    to.Copy(&from, type);
    EXPECT_FALSE(to.ForceCurrentInterp()) << "the lock is not copied";
    // The matrix is copied as it stands. Rebuilding it from the copied adjustments would give a
    // different one.
    EXPECT_EQ(to.ColorXfm().mColorXfm, Matrix());
    EXPECT_EQ(to.GradientMap(), Tex("grad.tex"));
    EXPECT_FLOAT_EQ(to.NoiseScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ(to.VignetteIntensity(), 0.35f);
    EXPECT_EQ(to.ColorModulation(), 1.0f) << "run-time state stays";
    EXPECT_EQ(to.DeltaSecs(), 0.0f);
    EXPECT_EQ(to.PrevFrameState(), Vector3(1, 1, 0));
  }
}

// ---- Depth of field -------------------------------------------------------------------------

namespace {
// An object that is no DOFProc, for a factory that returns the wrong type.
class NotDOF : public Cvn::Object {
 public:
  static Cvn::Object* NewObject() { return new NotDOF; }
};
}  // namespace

TEST_F(PostProcTest, TheDepthOfFieldInstanceIsMadeOnceThroughItsFactory) {
  // The instance is global and may already exist when the test starts, so it is removed first to
  // begin from a known state.
  DOFProc::Terminate();
  EXPECT_EQ(DOFProc::Params(), nullptr);
  DOFProc::Init();
  DOFProc* dof = DOFProc::Params();
  ASSERT_NE(dof, nullptr);
  // A second Init must keep the instance, since others may hold its pointer.
  DOFProc::Init();
  EXPECT_EQ(DOFProc::Params(), dof);
  EXPECT_FALSE(dof->Enabled());
  EXPECT_FLOAT_EQ(dof->FocalPlane(), 1.0f);
  EXPECT_FLOAT_EQ(dof->BlurDepth(), 1.0f);
  EXPECT_FLOAT_EQ(dof->MaxBlur(), 0.0f);
  EXPECT_EQ(dof->Blur(), nullptr);
  DOFProc::Terminate();
  EXPECT_EQ(TheDOFProc, nullptr);

  // A factory that makes something else gives no instance, and nothing leaks.
  NoticeCatcher notices;
  Cvn::Object::RegisterFactory("DOFProc", NotDOF::NewObject);
  DOFProc::Init();
  // The real factory goes back before the checks, so the tests that run later can make a DOFProc
  // even if a check here fails.
  Cvn::Object::RegisterFactory("DOFProc", DOFProc::NewObject);
  EXPECT_EQ(DOFProc::Params(), nullptr);
  EXPECT_TRUE(notices.Saw("factory of DOFProc"));
}

TEST(DOFOverride, TheDefaultsLeaveWhatIsAskedForAndTheScalesAndOffsetsApply) {
  struct Case {
    DOFOverrideParams params;
    float depth, maxBlur, minBlur;  // asked for
    float wantDepth, wantMax, wantMin;
  };
  DOFOverrideParams scaled;
  scaled.mDepthScale = 2, scaled.mDepthOffset = 0.5f, scaled.mMaxScale = 0.5f, scaled.mMaxOffset = 0.1f,
  scaled.mMinScale = 3, scaled.mMinOffset = -0.1f;
  // Each value is scaled, then offset, and the blurs alone are held to 0..1. In the second row the
  // depth is 0.3 * 2 + 0.5 = 1.1 and the least blur 0.2 * 3 - 0.1 = 0.5. In the third the blurs
  // would be 1.1 and 1.4, so both become 1. In the last the depth stays at -1.5, while the blurs
  // of -0.9 and -0.1 become 0.
  const Case cases[] = {
      {DOFOverrideParams(), 0.3f, 0.8f, 0.2f, 0.3f, 0.8f, 0.2f},
      {scaled, 0.3f, 0.8f, 0.2f, 1.1f, 0.5f, 0.5f},
      {scaled, 0.3f, 2.0f, 0.5f, 1.1f, 1.0f, 1.0f},  // the blurs held to 0..1
      {scaled, -1.0f, -2.0f, 0.0f, -1.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Apply changes its arguments in place, so it works on copies of the table's values.
    float depth = c.depth, maxBlur = c.maxBlur, minBlur = c.minBlur;
    c.params.Apply(depth, maxBlur, minBlur);
    EXPECT_FLOAT_EQ(depth, c.wantDepth);
    EXPECT_FLOAT_EQ(maxBlur, c.wantMax);
    EXPECT_FLOAT_EQ(minBlur, c.wantMin);
  }
}

// ---- Blend tasks ------------------------------------------------------------------------------

class BlendTaskTest : public PostProcTest {
 protected:
  // The old settings, the end and the untouched target have vignettes of 0.2, 1 and 0, so a test
  // can tell from the first value where a fade started.
  BlendTaskTest() {
    mTarget = Make<RndPostProc>("target");
    mEnd = Make<RndPostProc>("end");
    mOld = Make<RndPostProc>("old");
    Set(mOld, "vignette_intensity", 0.2f);
    Set(mOld, "noise_map", Obj(Tex("other.tex")));
    Set(mEnd, "vignette_intensity", 1.0f);
    Set(mEnd, "noise_map", Obj(Tex("noise.tex")));
  }
  // The song clock moves to t and the tasks run.
  void At(float t) {
    // The clock moves before the poll, because the tasks take their progress from it; the other
    // way round they would run at the previous time.
    TheTaskMgr.SetSeconds(t, false);
    TheTaskMgr.Poll();
  }
  // The tasks alive on a timeline (a deleted one's entry goes at a later walk).
  static size_t Tasks(TaskUnits units = kTaskSeconds) {
    const TaskTimeline* t = TheTaskMgr.Timeline(units);
    size_t n = 0;
    // A task that has just been started may still be in the pending list, so both lists are
    // counted.
    for (const auto* list : {&t->mTasks, &t->mPending}) {
      for (const TaskTimeline::TaskInfo& info : *list) n += info.mTask ? 1 : 0;
    }
    return n;
  }

  // All three are made in the scene. A test may delete one to see what the task does, and must not
  // use that pointer afterwards.
  RndPostProc* mTarget;
  RndPostProc* mEnd;
  RndPostProc* mOld;
};

TEST_F(BlendTaskTest, AFadeRunsFromWhatWasSelectedToTheEndSettingsOverItsDuration) {
  // This has to come before the task is made and started, since the fade begins from whatever is
  // selected at that time.
  mOld->Select();
  auto* task = new PostProcBlendTask(mTarget, mEnd, 2.0f);
  TheTaskMgr.Start(task, kTaskSeconds, 0);
  EXPECT_EQ(RndPostProc::Current(), mTarget);
  EXPECT_EQ(mTarget->NoiseMap(), Tex("noise.tex")) << "the end's textures from the first frame";
  EXPECT_NEAR(mTarget->VignetteIntensity(), 0.2f, 1e-6f);
  struct Step {
    float at, vignette;
  };
  // The fade goes from 0.2 to 1 in 2 seconds, so the vignette is 0.2 + 0.8 * t / 2; at 0.5 seconds
  // that is 0.4.
  for (const Step& s : {Step{0.5f, 0.4f}, Step{1.0f, 0.6f}, Step{1.5f, 0.8f}}) {
    At(s.at);
    EXPECT_NEAR(mTarget->VignetteIntensity(), s.vignette, 1e-5f) << s.at;
    EXPECT_EQ(Tasks(), 1u);
  }
  // The snapshot does not follow later changes of the settings it was taken from.
  Set(mOld, "vignette_intensity", 0.9f);
  // The clock goes back to 1 second and gives 0.6 again. Had the fade followed the changed
  // settings, it would give 0.9 + 0.1 * 0.5 = 0.95.
  At(1.0f);
  EXPECT_NEAR(mTarget->VignetteIntensity(), 0.6f, 1e-5f);
  // Half a second past the end the progress counts as complete, so the vignette stops at 1 and
  // does not overshoot to 1.2.
  At(2.5f);
  EXPECT_FLOAT_EQ(mTarget->VignetteIntensity(), 1.0f);
  EXPECT_EQ(Tasks(), 0u) << "the task ends at the end of its fade";
  EXPECT_EQ(RndPostProc::Current(), mTarget) << "and the target stays selected";
}

TEST_F(BlendTaskTest, EdgesOfTheFade) {
  // Duration 0: the end values at once, and the task ends at its first poll.
  auto* now = new PostProcBlendTask(mTarget, mEnd, 0);
  TheTaskMgr.Start(now, kTaskSeconds, 0);
  // Checked before any poll: with no duration to divide by, starting the task already gives the
  // end values.
  EXPECT_FLOAT_EQ(mTarget->VignetteIntensity(), 1.0f);
  At(0.01f);
  EXPECT_EQ(Tasks(), 0u);

  // Nothing selected: from the defaults; a missing end: back to where it started.
  RndPostProc::Reset();
  RndPostProc* fresh = Make<RndPostProc>("fresh");
  TheTaskMgr.Start(new PostProcBlendTask(fresh, mEnd, 1.0f), kTaskSeconds, 0);
  // The clock stood at 0.01 when the task started, so this is half a second into a fade of one
  // second from the default 0 to 1.
  At(0.51f);
  EXPECT_NEAR(fresh->VignetteIntensity(), 0.5f, 0.01f);
  At(2);
  // Other settings are selected so that the target is not already the current one when its task
  // starts. Both have a vignette of 1 by now, and half way through the fade it still is.
  mTarget->Select();
  TheTaskMgr.Start(new PostProcBlendTask(fresh, nullptr, 1.0f), kTaskSeconds, 0);
  At(2.5f);
  EXPECT_FLOAT_EQ(fresh->VignetteIntensity(), 1.0f) << "the target's own settings as they were";

  // Locked settings are not faded.
  RndPostProc* locked = Make<RndPostProc>("locked");
  Set(locked, "force_current_interp", 1);
  TheTaskMgr.Start(new PostProcBlendTask(locked, mEnd, 1.0f), kTaskSeconds, 0);
  // Half way through the fade the locked settings still have their default 0, though both the
  // start and the end of the fade have 1.
  At(3.0f);
  EXPECT_FLOAT_EQ(locked->VignetteIntensity(), 0.0f);
  // Runs the clock past the end of the last fade at 3.5 seconds, so its task finishes within the
  // test.
  At(5);
}

TEST_F(BlendTaskTest, DeletingTheTargetOrTheEndEndsTheTask) {
  TheTaskMgr.Start(new PostProcBlendTask(mTarget, mEnd, 2.0f), kTaskSeconds, 0);
  ASSERT_EQ(Tasks(), 1u);
  delete mEnd;
  // The task has lost its end settings and must drop out at the next poll instead of blending from
  // freed memory.
  At(0.5f);
  EXPECT_EQ(Tasks(), 0u);
  TheTaskMgr.Start(new PostProcBlendTask(mTarget, mOld, 2.0f), kTaskSeconds, 0);
  // Starting the task made the target current, so deleting it must clear the selection as well as
  // end the task.
  delete mTarget;
  EXPECT_EQ(RndPostProc::Current(), nullptr);
  At(1);
  EXPECT_EQ(Tasks(), 0u);
}

TEST_F(BlendTaskTest, ScriptsStartFadesOnTheTimelineTheyName) {
  // The arguments are the target, the end, the duration, the timeline's units and the delay before
  // the fade starts.
  DataArrayPtr call(S("pp_blend_task"), Obj(mTarget), Obj(mEnd), 1.0f, int(kTaskUISeconds), 0.5f);
  DataNode task = call->Execute();
  ASSERT_NE(task.GetObj(), nullptr);
  EXPECT_EQ(Tasks(kTaskUISeconds), 1u);
  EXPECT_EQ(RndPostProc::Current(), mTarget);
  // The task runs on the interface timeline, so that clock is moved; the fixture's At would move
  // only the song clock. With the delay of 0.5 taken off, 0.5 of the 1 second has passed, and the
  // vignette goes from 0 to 0.5.
  TheTaskMgr.SetUISeconds(1.0f, false);
  TheTaskMgr.Poll();
  EXPECT_NEAR(mTarget->VignetteIntensity(), 0.5f, 1e-5f) << "half way, the delay taken off";

  NoticeCatcher notices;
  // Three kinds of bad call: a texture as the target, units that name no timeline, and too few
  // arguments. Each must return no object and give exactly one notice.
  const std::vector<DataArrayPtr> bad = {
      DataArrayPtr(S("pp_blend_task"), Obj(Tex("grad.tex")), Obj(mEnd), 1.0f, 0, 0.0f),
      DataArrayPtr(S("pp_blend_task"), Obj(mTarget), Obj(mEnd), 1.0f, 9, 0.0f),
      DataArrayPtr(S("pp_blend_task"), Obj(mTarget)),
  };
  for (const DataArrayPtr& call : bad) EXPECT_EQ(call->Execute().GetObj(), nullptr);
  EXPECT_EQ(notices.Count(), 3);
  EXPECT_TRUE(notices.Saw("pp_blend_task: the target is no post-processing settings"));
}
