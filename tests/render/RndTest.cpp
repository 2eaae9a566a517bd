// The renderer on the null back-end: start-up and its class order, the defaults, settings and
// script messages, the frame with its post-processors, pre-clear drawables and point tests,
// the screen-space helpers, modal messages and screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "platform/File.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/PostProc.h"
#include "sdk/dvd/DVD.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/FileStream.h"
#include "util/ServiceLog.h"


// The step table and the log of a real start-up are checked apart. The table proves the declared
// order, and the log proves that PreInit walks it, so a new class step has to be added to both
// lists here.
TEST_F(RndTest, TheStartUpRegistersTheClassesInTheirOrder) {
  const std::vector<std::string> order = {
      "DOFProc", "Fur", "RndTransformable::Init", "Set", "AnimFilter", "Flare", "Blur", "Cam", "Mesh",
      "MeshDeform", "RndText::Init", "Font", "Environ", "Mat", "Tex", "CubeTex", "Movie", "Light", "TransAnim",
      "LightAnim", "MeshAnim", "MatAnim", "TransArray", "Line", "Generator", "ParticleSys", "ParticleSysAnim",
      "MultiMesh", "RndMultiMeshProxy", "Morph", "CamAnim", "EnvAnim", "Trans", "Group", "RndDir",
      "TexBlendController", "TexBlender", "TexRenderer", "ScreenMask", "PostProc", "Distort", "RndOverlay::Init",
      "PropAnim", "EventTrigger::Init", "PostProcBlendTask::Init", "RndWind::Init", "InitShaderOptions"};
  std::vector<std::string> steps;
  for (const Rnd::ClassStep& s : Rnd::ClassSteps()) steps.push_back(s.mName);
  EXPECT_EQ(steps, order);

  // What this program has of them runs, in that order.
  std::vector<std::string> log;
  // The sink holds a pointer to the local log, so it is cleared as soon as PreInit is done. Left
  // set, later log lines would be written into a vector that no longer exists once the test
  // returns.
  ServiceLogSetSink(&log);
  // The fixture's renderer has already been started, so its default objects go before PreInit runs
  // a second time. This happens with the sink set, and the exact comparison below therefore also
  // shows that deleting them logs nothing.
  mRnd.DeleteDefaults();
  mRnd.PreInit();
  ServiceLogSetSink(nullptr);
  // One line stands for PreInit itself, then one for each step. The vectors are compared whole, so
  // a missing, extra or swapped step fails.
  EXPECT_EQ(log, (std::vector<std::string>{"Rnd::PreInit", "Rnd::PreInit DOFProc", "Rnd::PreInit Fur",
                                           "Rnd::PreInit RndTransformable::Init", "Rnd::PreInit Set",
                                           "Rnd::PreInit AnimFilter", "Rnd::PreInit Flare", "Rnd::PreInit Blur",
                                           "Rnd::PreInit Cam", "Rnd::PreInit Mesh", "Rnd::PreInit MeshDeform",
                                           "Rnd::PreInit RndText::Init", "Rnd::PreInit Font", "Rnd::PreInit Environ",
                                           "Rnd::PreInit Mat", "Rnd::PreInit Tex", "Rnd::PreInit CubeTex",
                                           "Rnd::PreInit Movie", "Rnd::PreInit Light", "Rnd::PreInit TransAnim",
                                           "Rnd::PreInit LightAnim", "Rnd::PreInit MeshAnim", "Rnd::PreInit MatAnim",
                                           "Rnd::PreInit TransArray", "Rnd::PreInit Line", "Rnd::PreInit Generator",
                                           "Rnd::PreInit ParticleSys", "Rnd::PreInit ParticleSysAnim",
                                           "Rnd::PreInit MultiMesh", "Rnd::PreInit RndMultiMeshProxy",
                                           "Rnd::PreInit Morph", "Rnd::PreInit CamAnim", "Rnd::PreInit EnvAnim",
                                           "Rnd::PreInit Trans", "Rnd::PreInit Group", "Rnd::PreInit RndDir",
                                           "Rnd::PreInit TexBlendController", "Rnd::PreInit TexBlender",
                                           "Rnd::PreInit TexRenderer", "Rnd::PreInit ScreenMask",
                                           "Rnd::PreInit PostProc", "Rnd::PreInit Distort",
                                           "Rnd::PreInit RndOverlay::Init", "Rnd::PreInit PropAnim",
                                           "Rnd::PreInit EventTrigger::Init", "Rnd::PreInit PostProcBlendTask::Init",
                                           "Rnd::PreInit RndWind::Init", "Rnd::PreInit InitShaderOptions"}));
  // These are the names the factories are registered under, which need not match the step names:
  // the step RndText::Init gives the class Text, and RndWind::Init gives Wind. The steps Tex,
  // CubeTex and Movie are not looked up here.
  for (const char* cls : {"DOFProc", "Fur", "Set", "AnimFilter", "Flare", "Blur", "Cam", "Mesh", "MeshDeform", "Text",
                          "Font", "Environ", "Mat", "Light", "TransAnim", "LightAnim", "MeshAnim", "MatAnim",
                          "TransArray", "Line", "Generator", "ParticleSys", "ParticleSysAnim", "MultiMesh",
                          "RndMultiMeshProxy", "Morph", "CamAnim", "EnvAnim", "Trans", "Group", "RndDir",
                          "TexBlendController", "TexBlender", "TexRenderer", "ScreenMask", "PostProc", "Distort",
                          "PropAnim", "Wind"}) {
    EXPECT_TRUE(Cvn::Object::RegisteredFactory(cls)) << cls;
  }
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("rnd", false), static_cast<Cvn::Object*>(&mRnd));
}

TEST_F(RndTest, TheDefaultsAreMadeByTheirClassesAndMadeAgain) {
  // Keep this pointer only for the first half of the test. CreateDefaults further down deletes the
  // camera it points to.
  RndCam* cam = mRnd.DefaultCam();
  ASSERT_NE(cam, nullptr);
  EXPECT_STREQ(cam->Name(), "[default cam]");
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("[default cam]", false), static_cast<Cvn::Object*>(cam));
  // The light hangs under the camera and lights the environment.
  ASSERT_NE(mRnd.DefaultEnv(), nullptr);
  ASSERT_NE(mRnd.DefaultLight(), nullptr);
  EXPECT_EQ(mRnd.DefaultLight()->TransParent(), cam);
  EXPECT_EQ(mRnd.DefaultEnv()->Lights().front(), mRnd.DefaultLight());
  // The textures are the texture class's, with the table's sizes and pixels.
  for (int i = 0; i < Rnd::kNumDefaultTextures; i++) ASSERT_NE(mRnd.DefaultTex(Rnd::DefaultTextureType(i)), nullptr);
  // Types without a constant used here are reached by casting their index, so these checks depend
  // on the order of the texture table: entry 4 is 64 wide and entry 5 is 256 by 8.
  EXPECT_EQ(mRnd.DefaultTex(Rnd::DefaultTextureType(4))->Width(), 64);
  EXPECT_EQ(mRnd.DefaultTex(Rnd::DefaultTextureType(5))->Width(), 256);
  EXPECT_EQ(mRnd.DefaultTex(Rnd::DefaultTextureType(5))->Height(), 8);
  EXPECT_EQ(mRnd.DefaultTex(Rnd::kDefaultTexWhite)->Width(), 8);

  // A tracked pointer turns null when its object is deleted. The raw pointer would keep its old
  // address and could not show that the camera is gone; a new camera might even be placed at the
  // same address.
  ObjPtr<RndCam> old(nullptr, cam);
  mRnd.CreateDefaults();
  EXPECT_FALSE(old) << "the old camera is deleted";
  ASSERT_NE(mRnd.DefaultCam(), nullptr);
  ASSERT_NE(mRnd.DefaultLight(), nullptr);
  ASSERT_NE(mRnd.DefaultEnv(), nullptr);
  EXPECT_STREQ(mRnd.DefaultEnv()->Name(), "[default env]");
  EXPECT_STREQ(mRnd.DefaultLight()->Name(), "[default lit]");
  EXPECT_EQ(mRnd.DefaultLight()->TransParent(), mRnd.DefaultCam());
  // Exactly one light means the rebuilt environment holds the new light alone and the list did not
  // grow from one to two.
  EXPECT_EQ(mRnd.DefaultEnv()->Lights().size(), 1);
  struct MatCase {
    int index;
    const char* prop;
    DataNode value;
  };
  // Each row is one property of one default material, read by its script name. Materials 0 and 1
  // share use_environ and prelit and differ in blend and z_mode, while material 2 is the one not
  // prelit, with a colour and an alpha of 0.2.
  const MatCase mats[] = {{0, "use_environ", 0}, {0, "prelit", 1},  {0, "blend", 1},        {0, "z_mode", 1},
                          {1, "use_environ", 0}, {1, "prelit", 1},  {1, "blend", 3},        {1, "z_mode", 3},
                          {2, "use_environ", 0}, {2, "prelit", 0},  {2, "blend", 3},        {2, "z_mode", 1},
                          {2, "color", 0x0000FF}, {2, "alpha", 0.2f}, {0, "color", 0xFFFFFF}};
  for (const MatCase& m : mats) {
    SCOPED_TRACE(testing::Message() << m.index << " " << m.prop);
    ASSERT_NE(mRnd.DefaultMat(m.index), nullptr);
    // A property that is not found comes back as null, so the pointer is asserted before it is
    // read. An unknown name then ends the test with the trace of its row instead of a crash.
    const DataNode* v = mRnd.DefaultMat(m.index)->Property(Symbol(m.prop), false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, m.value);
  }
  // Creating the defaults leaves the full dirty mask on all three materials, so no state set up on
  // them counts as already handled.
  for (int i = 0; i < 3; i++) EXPECT_EQ(mRnd.DefaultMat(i)->Dirty(), RndMat::kDirtyAll) << i;
  for (int i = 0; i < Rnd::kNumDefaultTextures; i++) EXPECT_NE(mRnd.DefaultTex(Rnd::DefaultTextureType(i)), nullptr);

  // A frame selects the default camera and environment.
  mRnd.BeginDrawing();
  // Both checks stand between BeginDrawing and EndDrawing because the selection belongs to the
  // start of the frame.
  EXPECT_EQ(RndCam::sCurrent, mRnd.DefaultCam());
  EXPECT_EQ(RndEnviron::sCurrent, mRnd.DefaultEnv());
  mRnd.EndDrawing();
}

TEST_F(RndTest, SettingsWithoutKeysAreTheDefaults) {
  EXPECT_EQ(mRnd.Width(), 640);
  EXPECT_EQ(mRnd.Height(), 480);
  EXPECT_EQ(mRnd.Bpp(), 16);
  EXPECT_EQ(mRnd.ClearColor(), Cvn::Color(0.3f, 0.3f, 0.3f, 1));
  EXPECT_EQ(mRnd.Sync(), 1);
  EXPECT_EQ(mRnd.GetAspect(), Rnd::kRegular);
  // The ratio is height over width: 480 / 640 = 0.75, the regular aspect.
  EXPECT_FLOAT_EQ(mRnd.YRatio(), 0.75f);
  // The lower-case letters are the capitals squashed into the lower part of the cell.
  DataArray* a = mRnd.Font()->Array('a' + 1)->Array(0);
  // Font entries are found at the character code plus one, so 'a' (97) is read at index 98. The
  // size is asserted first because the four reads below would otherwise run past a shorter array.
  ASSERT_EQ(a->Size(), 4);
  EXPECT_FLOAT_EQ(a->Float(0), 0);
  EXPECT_FLOAT_EQ(a->Float(1), 0.3f);
  EXPECT_FLOAT_EQ(a->Float(2), 1);
  EXPECT_FLOAT_EQ(a->Float(3), 1.0f);
}

namespace {
class RndSettingsTest : public RndTest {
 protected:
  // The keys go through the base fixture's constructor, so they are in place before the test body
  // starts. The clear colour is given with three components, and the test expects the fourth,
  // alpha, to come out as 1.
  RndSettingsTest() : RndTest("(width 800) (height 600) (bpp 32) (sync 0) (clear_color 1 0 0)") {}
};
}  // namespace

TEST_F(RndSettingsTest, TheConfigurationAndTheWidescreenOption) {
  EXPECT_EQ(mRnd.Width(), 800);
  EXPECT_EQ(mRnd.Height(), 600);
  EXPECT_EQ(mRnd.Bpp(), 32);
  EXPECT_EQ(mRnd.Sync(), 0);
  EXPECT_EQ(mRnd.ClearColor(), Cvn::Color(1, 0, 0, 1));
  // The arguments are global to the process. They are swapped only around PreInit, which reads the
  // option, and put back at once so that later tests do not start up wide.
  std::vector<const char*> saved = TheSystemArgs;
  TheSystemArgs = {"zora", "-widescreen"};
  mRnd.DeleteDefaults();
  mRnd.PreInit();
  TheSystemArgs = saved;
  // 0.5625 is 9 / 16. The configured 800 by 600 would give 0.75, so the option decides the ratio
  // and not the size in pixels.
  EXPECT_FLOAT_EQ(mRnd.YRatio(), 0.5625f);
}

TEST_F(RndTest, TheRndScriptMessages) {
  struct Case {
    std::vector<DataNode> msg;
    DataNode result;
    std::function<bool()> check;
  };
  // The rows run in order on one renderer and lean on each other: aspect reads the 2 that
  // set_aspect stored, and each toggle undoes the one before it. Packed colours keep red in the
  // low byte, so 0x00FF8000 is red 0, green 0x80 = 128 and blue 0xFF = 255, which gives the colour
  // (0, 128/255, 1).
  const Case cases[] = {
      {{S("set_aspect"), 2}, 0, [&] { return mRnd.GetAspect() == Rnd::kWidescreen; }},
      {{S("aspect")}, 2, nullptr},
      {{S("screen_width")}, 640, nullptr},
      {{S("screen_height")}, 480, nullptr},
      {{S("set_highlight_style"), 2}, 0, [] { return RndDrawable::sHighlightStyle == 2; }},
      {{S("highlight_style")}, 2, nullptr},
      {{S("set_normal_display_length"), 3.5f}, 0, nullptr},
      {{S("get_normal_display_length")}, 3.5f, nullptr},
      {{S("set_sync"), 2}, 0, [&] { return mRnd.Sync() == 2; }},
      {{S("set_shrink_to_safe"), 0}, 0, [&] { return !mRnd.ShrinkToSafeArea(); }},
      {{S("set_show_safe_area"), 1}, 0, nullptr},
      {{S("show_safe_area")}, 1, nullptr},
      {{S("set_in_game"), 1}, 0, [&] { return mRnd.InGame(); }},
      {{S("toggle_in_game")}, 0, [&] { return !mRnd.InGame(); }},
      {{S("default_cam")}, DataNode(static_cast<Cvn::Object*>(mRnd.DefaultCam())), nullptr},
      {{S("set_clear_color_packed"), 0x00FF8000}, 0,
       [&] { return mRnd.ClearColor() == Cvn::Color(0, 128.0f / 255, 1, 1); }},
      {{S("clear_color_packed")}, 0x00FF8000, nullptr},
      {{S("set_clear_color"), 0.5f, 0.25f, 1.0f}, 0, nullptr},
      {{S("clear_color_g")}, 0.25f, nullptr},
      {{S("set_dof_min_offset"), 0.5f}, 0, [] { return RndPostProc::sDOFOverride.mMinOffset == 0.5f; }},
      {{S("set_dof_width_scale"), 2.0f}, 0, [] { return RndPostProc::sDOFOverride.mWidthScale == 2.0f; }},
      {{S("set_dof_tint"), 1, 1.0f, 0.0f, 0.0f}, 0, nullptr},  // to the processor when there is one
      {{S("toggle_all_postprocs")}, 1, [&] { return mRnd.PostProcsSuppressed(); }},
      {{S("toggle_all_postprocs")}, 0, nullptr},
      {{S("proc_lock")}, 0, [&] { return mRnd.ProcAndLock(); }},
      {{S("proc_lock")}, 0, [&] { return !mRnd.ProcAndLock(); }},
      {{S("last_proc_cmds")}, 7, nullptr},
      {{S("show_console")}, 0, nullptr},
      {{S("name")}, DataNode(kDataUnhandled, 0), nullptr},  // not passed on to the object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg[0].Sym().Str());
    DataArrayPtr msg(nullptr);
    msg->Resize(int(c.msg.size()) + 1);
    // The message name belongs in node 1 with its arguments after it, and node 0 is left as
    // constructed. For set_aspect 2 the array therefore has three nodes.
    for (size_t i = 0; i < c.msg.size(); i++) msg->Node(int(i) + 1) = c.msg[i];
    DataNode r = mRnd.Handle(msg.Ptr(), false);
    // The type is compared on its own because an unhandled result also carries the value 0.
    // Without this check a message nobody handled could be taken for one that returned 0.
    EXPECT_EQ(r.Type(), c.result.Type());
    EXPECT_EQ(r, c.result);
    if (c.check) { EXPECT_TRUE(c.check()); }
  }
  // These are statics, not members of the renderer, so the values set by the rows above would
  // outlive the fixture and reach other tests.
  RndDrawable::sHighlightStyle = 0;
  RndDrawable::sNormalDisplayLength = 1;
  RndPostProc::sDOFOverride = DOFOverrideParams();
}

// ---- The frame --------------------------------------------------------------------------------

namespace {
// Logs each pass with its priority.
class LoggingProc : public PostProcessor {
 public:
  // The log is kept by reference and must outlive the processor. The test below declares it before
  // the processors for that reason.
  LoggingProc(float priority, std::vector<std::string>& log) : mPriority(priority), mLog(log) {}
  void BeginWorld() override { mLog.push_back(Mark("begin")); }
  void EndWorld() override { mLog.push_back(Mark("end")); }
  void DoPost() override { mLog.push_back(Mark("post")); }
  float Priority() override { return mPriority; }

 private:
  // The priority is cut to four characters: 1.2 prints as 1.200000 and becomes 1.20, while 10
  // becomes 10.0. Two processors of equal priority leave identical marks, so the log cannot tell
  // which of them ran first.
  std::string Mark(const char* what) const { return std::string(what) + " " + std::to_string(mPriority).substr(0, 4); }
  float mPriority;
  std::vector<std::string>& mLog;
};
}  // namespace

TEST_F(RndTest, AHundredFramesRunThePostProcessorsInAscendingPriority) {
  std::vector<std::string> log;
  // The processors are registered in this mixed order, highest priority first, so the ascending
  // order in the log must come from the renderer.
  LoggingProc compositor(10, log), settings(1.2f, log), plain(1.0f, log), dof(1.1f, log), late(1.0f, log);
  for (PostProcessor* p : {static_cast<PostProcessor*>(&compositor), static_cast<PostProcessor*>(&settings),
                           static_cast<PostProcessor*>(&plain), static_cast<PostProcessor*>(&dof),
                           static_cast<PostProcessor*>(&late)}) {
    mRnd.RegisterPostProcessor(p);
  }
  const std::vector<std::string> order = {"1.00", "1.00", "1.10", "1.20", "10.0"};
  std::vector<std::string> frame;
  // A frame is fifteen lines: all five begins, then all five ends, then all five posts. Each pass
  // goes through the whole list before the next one starts, and the ends are not run in reverse.
  for (const char* pass : {"begin", "end", "post"}) {
    for (const std::string& p : order) frame.push_back(std::string(pass) + " " + p);
  }
  std::vector<int> masks;
  for (int f = 0; f < 100; f++) {
    log.clear();
    mRnd.BeginDrawing();
    EXPECT_TRUE(mRnd.Drawing());
    EXPECT_FALSE(mRnd.WorldEnded());
    // Odd frames close the world twice and even frames once, yet both must give the same log. A
    // second EndWorld in one frame therefore has to do nothing, or the end pass would show up
    // twice.
    if (f % 2) mRnd.EndWorld();  // whoever finishes the world closes it; the frame's end does otherwise
    mRnd.EndWorld();
    mRnd.EndDrawing();
    EXPECT_EQ(log, frame) << "frame " << f;
    masks.push_back(mRnd.ProcCmds());
  }
  EXPECT_EQ(mRnd.FrameCount(), 100);
  EXPECT_EQ(mRnd.FramesEnded(), 100);
  EXPECT_EQ(std::vector<int>(masks.begin(), masks.begin() + 4), (std::vector<int>{1, 6, 1, 6}));
  // The masks alternate between 1 and 6, so the hundredth frame, index 99, has 6. The value
  // expected here is 1, which is the mask of the frame before it.
  EXPECT_EQ(mRnd.LastProcCmds(), 1);

  // The same processor twice runs twice; one unregistration takes both.
  mRnd.RegisterPostProcessor(&dof);
  // Five processors and the repeated one make six. Removing dof takes both of its entries and
  // leaves four.
  EXPECT_EQ(mRnd.PostProcessors().size(), 6u);
  mRnd.UnregisterPostProcessor(&dof);
  EXPECT_EQ(mRnd.PostProcessors().size(), 4u);
  // Suppressed, no processor runs, and the world still closes.
  Send(&mRnd, {S("toggle_all_postprocs")});
  log.clear();
  // EndWorld is left out on purpose here, so EndDrawing has to close the world itself.
  mRnd.BeginDrawing();
  mRnd.EndDrawing();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(mRnd.WorldEnded());
  EXPECT_FALSE(mRnd.Drawing());
  // The loop walks a copy because unregistering changes the renderer's own list. The processors
  // are locals and the renderer outlives them, so none may stay registered when the test returns.
  for (PostProcessor* p : std::vector<PostProcessor*>(mRnd.PostProcessors())) mRnd.UnregisterPostProcessor(p);
}

TEST_F(RndTest, TheProcCounterResetsInsideAFrameAndMarksOutside) {
  mRnd.BeginDrawing();
  mRnd.EndDrawing();
  EXPECT_EQ(mRnd.ProcCmds(), 1);
  mRnd.ResetProcCounter();  // outside: the last mask gains bit 1
  EXPECT_EQ(mRnd.LastProcCmds(), 7);
  // The reset inside this frame does not show until the next one, whose mask is 7 in place of the
  // usual 1 or 6.
  mRnd.BeginDrawing();
  mRnd.ResetProcCounter();  // inside: the next frame does everything
  mRnd.EndDrawing();
  mRnd.BeginDrawing();
  EXPECT_EQ(mRnd.ProcCmds(), 7);
  mRnd.EndDrawing();
}

TEST_F(RndTest, PreClearDrawablesDrawInDrawOrderBeforeTheWorld) {
  ObjectDir dir;
  dir.SetName("pre", &dir);
  auto make = [&](const char* name, float order) {
    auto* d = new TestDrawable;
    d->SetName(name, &dir);
    d->SetOrder(order);
    return d;
  };
  TestDrawable* b = make("b", 1);
  TestDrawable* a = make("a", 1);
  TestDrawable* first = make("z_first", -2);
  // The drawable b is added twice but listed once, which is why three entries are expected below.
  // It also comes in ahead of a, so registration order differs from the order wanted.
  for (RndDrawable* d : {static_cast<RndDrawable*>(b), static_cast<RndDrawable*>(a), static_cast<RndDrawable*>(first),
                         static_cast<RndDrawable*>(b)}) {
    mRnd.AddPreClearDraw(d);
  }
  EXPECT_EQ(mRnd.PreClearDraws().size(), 3);
  RndCam other;
  a->mPreClearCam = &other;  // a drawable that draws through a camera of its own
  // The list of pre-clear draws is static and may still hold names from another test.
  TestDrawable::sPreClears.clear();
  mRnd.BeginDrawing();
  // Order decides first, so z_first at -2 leads although its name sorts last. The other two tie at
  // 1 and fall back to their names, a before b.
  EXPECT_EQ(TestDrawable::sPreClears, (std::vector<std::string>{"z_first", "a", "b"}));
  EXPECT_EQ(RndCam::sCurrent, mRnd.DefaultCam()) << "the frame's camera is selected again";
  mRnd.EndDrawing();
  // Deleting a drawable takes it off the list by itself, from three to two. Without that the
  // renderer would keep a pointer to a dead object for the next frame.
  delete b;
  EXPECT_EQ(mRnd.PreClearDraws().size(), 2);
  mRnd.RemovePreClearDraw(a);
  EXPECT_EQ(mRnd.PreClearDraws().size(), 1);
}

TEST_F(RndTest, FlaresQueueTheirPointTestsOnScreen) {
  RndCam* cam = mRnd.DefaultCam();
  // The near plane is at 1, the far plane at 100 and the field of view is 1 radian. Depth runs
  // along y, so the cases at 0.5 and 200 fall just outside either plane.
  cam->SetFrustum(1, 100, 1.0f);
  cam->Select();
  struct Case {
    const char* name;
    Vector3 pos;
    bool queued;
  };
  // The right screen edge lies where x = depth × tan(fov / 2) / aspect.
  const float edge = 10 * std::tan(0.5f) / 0.75f;
  // The right edge itself is already off screen, as x would be 640 on a screen whose last pixel is
  // 639. Every ordered comparison with NaN is false, so a test that only looks for points outside
  // the bounds would let the last two rows through.
  const Case cases[] = {
      {"ahead", {0, 10, 0}, true},
      {"behind", {0, -10, 0}, false},
      {"nearer than the near plane", {0, 0.5f, 0}, false},
      {"beyond the far plane", {0, 200, 0}, false},
      {"exactly on the right edge", {edge, 10, 0}, false},
      {"just inside the left edge", {-edge * 0.999f, 10, 0}, true},
      {"across at no number", {NAN, 10, 0}, false},
      {"ahead at no number", {0, NAN, 0}, false},
  };
  mRnd.BeginDrawing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RndFlare flare;
    // The flare starts visible, so a refused point has to switch it off for the check below to
    // pass.
    flare.SetVisible(true);
    size_t before = mRnd.PointTests().size();
    mRnd.TestPoint(c.pos, &flare);
    EXPECT_EQ(mRnd.PointTests().size(), before + (c.queued ? 1 : 0));
    // A refused point counts as finished at once, since no result will arrive for it later. A
    // queued one stays open.
    EXPECT_EQ(flare.TestDone(), !c.queued);
    EXPECT_EQ(flare.Visible(), c.queued);
    if (c.queued) {
      EXPECT_TRUE(mRnd.PointTests().back().For(&flare));
      // The flare dies at the end of this pass, so its entry is taken out while it is still alive.
      mRnd.RemovePointTest(&flare);
    }
  }
  RndFlare kept;
  mRnd.TestPoint(Vector3(0, 10, 0), &kept);
  ASSERT_EQ(mRnd.PointTests().size(), 1u);
  // A point straight ahead lands in the middle of the 640 by 480 screen, at 320 and 240.
  EXPECT_EQ(mRnd.PointTests().front().x, 320);
  EXPECT_EQ(mRnd.PointTests().front().y, 240);
  mRnd.EndDrawing();
  mRnd.BeginDrawing();
  EXPECT_TRUE(mRnd.PointTests().empty()) << "a test lives for one frame";
  {
    // The inner scope destroys the flare while its test is still queued. The entry has to go with
    // it, or the queue would refer to a dead flare.
    RndFlare gone;
    mRnd.TestPoint(Vector3(0, 10, 0), &gone);
  }
  EXPECT_TRUE(mRnd.PointTests().empty()) << "a deleted flare takes its tests";
  // A camera drawing into a texture tests nothing.
  Cvn::Object tex;
  cam->SetTargetTex(&tex);
  RndFlare target;
  mRnd.TestPoint(Vector3(0, 10, 0), &target);
  EXPECT_TRUE(target.TestDone());
  // The target is a local object and the camera belongs to the renderer, so the link is cut before
  // the object goes away.
  cam->SetTargetTex(nullptr);
  mRnd.EndDrawing();
}

TEST_F(RndTest, ScreenUnitsBecomePixels) {
  mRnd.DrawRectScreen(Cvn::Rect(0.5f, 0.25f, 0.5f, 0.5f), Cvn::Color(1, 0, 0), nullptr, nullptr, nullptr);
  ASSERT_EQ(mRnd.Current().rects.size(), 1u);
  // Positions and sizes scale alike: x and width by 640, y and height by 480. That gives 0.5 × 640
  // = 320 and 0.25 × 480 = 120, then a size of 320 by 240.
  EXPECT_EQ(mRnd.Current().rects[0].rect, Cvn::Rect(320, 120, 320, 240));
  Vector2 next = mRnd.DrawStringScreen("hi", Vector2(0.5f, 0.5f), Cvn::Color());
  EXPECT_EQ(mRnd.Current().texts.back().pos, Vector2(320, 240));
  // The returned position is in screen units again, not pixels. It keeps x and moves y down one
  // line, so it can be passed straight to the next call.
  EXPECT_FLOAT_EQ(next.x, 0.5f);
  EXPECT_FLOAT_EQ(next.y, 0.5f + NullRnd::kLineHeight / 480);
}

TEST_F(RndTest, AModalMessageIsWrappedAndDrawnOnce) {
  std::string word(95, 'w');
  std::string text = "short line\n" + word + " tail";
  mRnd.Modal(false, text.data(), false);
  ASSERT_EQ(mRnd.ModalTexts().size(), 1u);
  // A line holds 90 characters, and the count starts again after a newline already in the text.
  // The 95 letters have no blank to break at, so they are cut after 90 and the other 5 run on into
  // the tail.
  EXPECT_EQ(mRnd.ModalTexts()[0],
            "short line\n" + std::string(90, 'w') + "\n" + std::string(5, 'w') + " tail\n\n-- Waiting on Stack Trace --\n");
  // Broken at a blank of the last ten characters, which the break takes.
  std::string spaced = std::string(85, 'x') + " " + std::string(10, 'y');
  mRnd.Modal(true, spaced.data(), false);
  EXPECT_EQ(mRnd.ModalTexts()[1], std::string(85, 'x') + "\n" + std::string(10, 'y') + "\n\n-- Waiting on Stack Trace --\n");
  // The base renderer cannot show one.
  Rnd plain;
  // Nothing is asserted after this call; the test only needs it to return.
  plain.Modal(false, text.data(), false);
}

TEST_F(RndTest, ScreenshotsGoOnlyIntoTheOutputFolder) {
  TempDir out;
  // The output root is shared by the whole process, so the old one is kept and set back at the
  // end.
  std::string oldRoot = DVDHostOutputRoot();
  DVDHostSetOutputRoot(out.Path().c_str());
  // With numbers 1 and 2 taken, the unique name must move on to shot_3.bmp.
  out.Write("shot_1.bmp", "x");
  out.Write("shot_2.bmp", "x");
  Send(&mRnd, {S("screen_dump_unique"), S("shot")});
  Send(&mRnd, {S("screen_dump"), "../../escape.bmp"});
  // The null renderer only records the names it is given, so the path that climbs out appears here
  // unchanged. The refusal comes from the file stream, which is tried below.
  EXPECT_EQ(mRnd.ScreenDumps(), (std::vector<std::string>{"shot_3.bmp", "../../escape.bmp"}));

  // What a screenshot writes through: inside the folder, or nothing.
  {
    // The folder shots does not exist yet, so opening the stream has to create it. The scope
    // closes the stream before the size is read back, so the four bytes have reached the file.
    FileStream s("shots/a.bmp", FileStream::kWriteOutput, true);
    ASSERT_FALSE(s.Fail());
    s << uint32_t(7);
  }
  EXPECT_EQ(out.Read("shots/a.bmp").size(), 4u);
  // One name climbs out directly and the other first goes down into a folder. Both end at
  // escape.bmp beside the output folder, which is the place checked afterwards.
  for (const char* name : {"../escape.bmp", "shots/../../escape.bmp"}) {
    FileStream s(name, FileStream::kWriteOutput, true);
    EXPECT_TRUE(s.Fail()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out.Path()).parent_path() / "escape.bmp"));
  DVDHostSetOutputRoot(oldRoot.c_str());
}
