// The debug overlays: scrolling text, drawing, timeouts, the renderer's rate, heap and timers
// overlays and the messages that show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "platform/AutoTimer.h"
#include "platform/Debug.h"
#include "render/RndOverlay.h"
#include "script/DataRead.h"
#include "sdk/os/OS.h"
#include "support/Messages.h"
#include "util/MemMgr.h"

namespace {
std::vector<std::string> LinesOf(RndOverlay* o) {
  std::vector<std::string> lines;
  for (const String& l : o->Lines()) lines.push_back(l.c_str());
  return lines;
}

// Everything the debug output prints while it lives.
class Captured : public TextStream {
 public:
  Captured() : mOld(TheDebug.Reflect()) { TheDebug.SetReflect(this); }
  // Puts back whatever stream was reflecting before, so the capture ends with its scope and does
  // not leave TheDebug pointing at a dead object.
  ~Captured() override { TheDebug.SetReflect(mOld); }
  void Print(const char* text) override { mText += text; }
  std::string mText;

 private:
  TextStream* mOld;
};

class OverlayTest : public RndTest {
 protected:
  explicit OverlayTest(const char* extra = "", const char* top = "") : RndTest(extra, top) {
    mExtra = RndOverlay::Find("extra", true);
    // From here time moves only through AdvanceMs, which makes timeouts and rates exact; the
    // switch is global, so the destructor undoes it.
    OSSetManualClock(true);
  }
  ~OverlayTest() override { OSSetManualClock(false); }

  // A frame that draws every overlay, as the modal path does with the modal ones.
  const NullRnd::Frame& DrawFrame(bool modalOnly = false) {
    // Last() is the frame EndDrawing finished. A test that calls Draw on an overlay outside a
    // frame reads Current() instead.
    mRnd.BeginDrawing();
    RndOverlay::DrawAll(modalOnly);
    mRnd.EndDrawing();
    return mRnd.Last();
  }
  void AdvanceMs(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }

  RndOverlay* mExtra;
};
}  // namespace

TEST_F(OverlayTest, TextScrollsLikeATerminal) {
  RndOverlay* one = RndOverlay::Find("stats", false);
  *one << "a\nb\n";
  // A newline scrolls only when more text follows it, so b, not an empty line, is what a one-line
  // overlay shows.
  EXPECT_EQ(LinesOf(one), (std::vector<std::string>{"b"}));
  *one << "c\n";
  EXPECT_EQ(LinesOf(one), (std::vector<std::string>{"c"})) << "the newline leaves it visible";
  *mExtra << "1\n2\n3";
  EXPECT_EQ(LinesOf(mExtra), (std::vector<std::string>{"2", "3"}));
  mExtra->CurrentLine() += "!";
  EXPECT_EQ(LinesOf(mExtra), (std::vector<std::string>{"2", "3!"}));
  mExtra->SetCursor(1);
  // Clearing empties the lines without removing them and turns the cursor off, here back to -1.
  mExtra->Clear();
  EXPECT_EQ(LinesOf(mExtra), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(mExtra->Cursor(), -1);
  EXPECT_EQ(mExtra->GetColor(), Cvn::Color(1, 0, 0, 0.5f));
  EXPECT_TRUE(mExtra->Modal());
}

TEST_F(OverlayTest, AnOverlayDrawsItsBoxAndLinesAndEchoesOnce) {
  *mExtra << "abc\nde";
  mExtra->SetShowing(true);
  mExtra->SetCursor(1);
  mExtra->SetEchoCount(1);
  // Overlay coordinates are fractions of a 640 by 480 screen, while the recorded rectangles are in
  // pixels: a top of 0.5 is recorded as 240.
  const float h = NullRnd::kLineHeight / 480;
  Captured debug;
  float below = mExtra->Draw(0.5f);
  // Draw returns the bottom of its box: the top it was given, two line heights and 0.0268 of
  // padding.
  EXPECT_FLOAT_EQ(below, 0.5f + 2 * h + 0.0268f);
  const NullRnd::Frame& f = mRnd.Current();
  ASSERT_EQ(f.rects.size(), 1u);
  EXPECT_FLOAT_EQ(f.rects[0].rect.y, 240);
  EXPECT_FLOAT_EQ(f.rects[0].rect.w, 640);
  EXPECT_FLOAT_EQ(f.rects[0].rect.h, (2 * h + 0.0268f) * 480);
  EXPECT_EQ(f.rects[0].color, Cvn::Color(1, 0, 0, 0.5f));
  // The cursor is the first line cut short and underlined, then the lines over it.
  ASSERT_EQ(f.texts.size(), 4u);  // the line height asked, the cursor, two lines
  EXPECT_EQ(f.texts[1].text, "a_");
  EXPECT_EQ(f.texts[2].text, "abc");
  EXPECT_EQ(f.texts[3].text, "de");
  EXPECT_FLOAT_EQ(f.texts[2].pos.x, 0.025f * 640);
  EXPECT_FLOAT_EQ(f.texts[3].pos.y, f.texts[2].pos.y + NullRnd::kLineHeight);
  EXPECT_EQ(debug.mText, "abc\nde\n");
  mExtra->Draw(0.5f);
  EXPECT_EQ(debug.mText, "abc\nde\n") << "echoed once";
}

TEST_F(OverlayTest, ATimeoutHidesTheOverlayOnceAndGoes) {
  Send(&mRnd, {S("show_overlay"), S("extra"), 1, 2.0f});
  EXPECT_GT(mExtra->Timeout(), 0);
  // The timeout is 2 seconds: after 1900 ms the overlay still draws, after 2100 ms the draw hides
  // it and resets the timeout to 0.
  AdvanceMs(1900);
  EXPECT_EQ(DrawFrame().rects.size(), 1u);
  AdvanceMs(200);
  EXPECT_TRUE(DrawFrame().rects.empty());
  EXPECT_FALSE(mExtra->Showing());
  EXPECT_EQ(mExtra->Timeout(), 0);
  Send(&mRnd, {S("show_overlay"), S("extra"), 1});
  AdvanceMs(5000);
  EXPECT_EQ(DrawFrame().rects.size(), 1u) << "shown again without a timeout, it stays";
  EXPECT_EQ(Send(&mRnd, {S("overlay_showing"), S("extra")}).Int(), 1);
  Send(&mRnd, {S("toggle_overlay"), S("extra")});
  EXPECT_EQ(Send(&mRnd, {S("overlay_showing"), S("extra")}).Int(), 0);
  EXPECT_EQ(Send(&mRnd, {S("overlay_showing"), S("nowhere")}).Int(), 0);
  EXPECT_EQ(Send(&mRnd, {S("toggle_overlay"), S("nowhere")}).Int(), 0);
}

TEST_F(OverlayTest, TheModalPathDrawsOnlyModalOverlays) {
  // stats is not modal and extra is. An empty overlay draws one rectangle, its box, so rectangles
  // count the overlays drawn.
  RndOverlay::Find("stats", false)->SetShowing(true);
  mExtra->SetShowing(true);
  EXPECT_EQ(DrawFrame(true).rects.size(), 1u);
  EXPECT_EQ(DrawFrame(false).rects.size(), 2u);
}

TEST_F(OverlayTest, TheRateIsPrintedEverySixthFrame) {
  RndOverlay* rate = RndOverlay::Find("rate", false);
  for (int i = 0; i < 6; i++) {
    AdvanceMs(16);
    DrawFrame();  // hidden: nothing counted
  }
  rate->SetShowing(true);
  for (int i = 0; i < 5; i++) {
    // The first interval differs so that the result tells whether it was counted: six intervals of
    // 20 ms would print 50, not 52.
    AdvanceMs(i == 0 ? 16 : 20);
    DrawFrame();
  }
  EXPECT_EQ(LinesOf(rate), (std::vector<std::string>{""}));
  AdvanceMs(20);
  DrawFrame();
  // Each draw adds the frame before it: 16 + 5 × 20 ms over six frames, 51.7 a second.
  EXPECT_EQ(LinesOf(rate), (std::vector<std::string>{"rate:52    "}));
}

TEST_F(OverlayTest, TheHeapToggleWalksTheHeapsThenHides) {
  RndOverlay* heap = RndOverlay::Find("heap", false);
  std::vector<std::string> seen;
  for (int i = 0; i < MemNumHeaps(); i++) {
    // The first toggle shows heap 0 and each further one moves to the next; the toggle after the
    // last heap hides the overlay.
    Send(&mRnd, {S("toggle_heap")});
    EXPECT_TRUE(heap->Showing());
    DrawFrame();
    seen.push_back(LinesOf(heap)[0]);
  }
  Send(&mRnd, {S("toggle_heap")});
  EXPECT_FALSE(heap->Showing());
  ASSERT_EQ(int(seen.size()), MemNumHeaps());
  for (int i = 0; i < MemNumHeaps(); i++) {
    EXPECT_EQ(seen[size_t(i)].find(std::string(" [") + MemHeapName(i) + "] free:"), 0u) << seen[size_t(i)];
  }
  Send(&mRnd, {S("toggle_heap")});
  DrawFrame();
  EXPECT_EQ(LinesOf(heap)[0].find(std::string(" [") + MemHeapName(0) + "]"), 0u) << "back at the first heap";
}

TEST_F(OverlayTest, ReflectPrintsWhatItsCommandsPrintIntoAShowingOverlay) {
  DataArray* cmd = DataReadString("{print \"hello\n\"}");
  // Node 0 is the command itself, unevaluated; the message runs it only if the overlay shows. cmd
  // is released after its last use below.
  Send(&mRnd, {S("reflect"), S("extra"), cmd->Node(0)});
  EXPECT_EQ(LinesOf(mExtra), (std::vector<std::string>{"", ""})) << "hidden: nothing runs";
  mExtra->SetShowing(true);
  Send(&mRnd, {S("reflect"), S("extra"), cmd->Node(0)});
  cmd->Release();
  EXPECT_EQ(LinesOf(mExtra)[0], "hello");
  EXPECT_EQ(TheDebug.Reflect(), nullptr);
}

namespace {
class TimersTest : public OverlayTest {
 protected:
  // Three timers are configured: cpu with a budget of 5, gs with none, and hidden, which is
  // enabled but not drawn. The script adds 1 to $timer_draws each time it runs, so a test can
  // count its runs.
  TimersTest()
      : OverlayTest("(timer_script {set $timer_draws {+ $timer_draws 1}})",
                    "(timer (cpu (enable 1) (budget 5) (draw 1)) (gs (enable 1) (draw 1)) (hidden (enable 1) (draw 0)))") {
    AutoTimer::Init();
    *DataVariable(Symbol("timer_draws")) = DataNode(0);
  }
  ~TimersTest() override {
    // Statistics and the timer list are static and would carry over into the next test.
    AutoTimer::SetCollectStats(false, false);
    AutoTimer::sTimers.clear();
  }
};
}  // namespace

TEST_F(TimersTest, TheTimersDrawAsBarsAgainstTheirBudgets) {
  // 8 ms against a budget of 5 gives two bars, 5 and 3 ms long; gs has no budget, so its bars are
  // its last time, 2, and the rise from there to its worst, 3.
  AutoTimer::GetTimer("cpu")->SetLastMs(8);
  AutoTimer::GetTimer("gs")->SetLastMs(3);
  AutoTimer::GetTimer("gs")->SetLastMs(2);  // its worst stays 3
  Send(&mRnd, {S("toggle_timers")});
  EXPECT_TRUE(mRnd.ShowTimers());
  EXPECT_TRUE(mRnd.GSTiming());
  const NullRnd::Frame& f = DrawFrame();
  EXPECT_EQ(DataVariable(Symbol("timer_draws"))->Int(), 1);
  // The box, the cpu's budget and its excess, the gs's time and its worst, ten ticks.
  ASSERT_EQ(f.rects.size(), 15u);
  // One millisecond is 12.16 pixels wide, so the budget bar is 60.8.
  const float ms = 0.019f * 640;
  // Two rows of 0.045 each: the hidden timer takes no room.
  EXPECT_FLOAT_EQ(f.rects[0].rect.h, 2 * 0.045f * 480);
  EXPECT_FLOAT_EQ(f.rects[1].rect.w, 5 * ms);
  EXPECT_EQ(f.rects[2].color, Cvn::Color(0.5f, 0, 0, 1));
  EXPECT_FLOAT_EQ(f.rects[2].rect.w, 3 * ms);
  EXPECT_FLOAT_EQ(f.rects[3].rect.w, 2 * ms);
  EXPECT_EQ(f.rects[4].color, Cvn::Color(0, 0.5f, 0.5f, 1));
  EXPECT_FLOAT_EQ(f.rects[4].rect.x, 0.025f * 640 + 2 * ms);
  ASSERT_EQ(f.texts.size(), 2u);
  EXPECT_EQ(f.texts[0].text, "cpu 8.0 (8.0)");
  EXPECT_EQ(f.texts[1].text, "gs 2.0 (3.0)");

  Send(&mRnd, {S("toggle_timers_verbose")});
  EXPECT_TRUE(mRnd.TimersVerbose());
  AutoTimer::SetCollectStats(true, false);
  EXPECT_EQ(DrawFrame().texts[0].text.substr(0, 8), "cpu 8.0 ");
  EXPECT_NE(mRnd.Last().texts[0].text.find(") "), std::string::npos) << mRnd.Last().texts[0].text;
  // Plain toggling from the verbose state only drops back to plain timers; a second toggle hides
  // them.
  Send(&mRnd, {S("toggle_timers")});
  EXPECT_TRUE(mRnd.ShowTimers()) << "verbose timers stay shown";
  EXPECT_FALSE(mRnd.TimersVerbose());
  Send(&mRnd, {S("toggle_timers")});
  EXPECT_FALSE(mRnd.ShowTimers());
}

TEST_F(TimersTest, ASlowGraphicsTimeMarksTheRate) {
  AutoTimer::GetTimer("cpu")->SetLastMs(10);
  AutoTimer::GetTimer("gs")->SetLastMs(20);
  RndOverlay* rate = RndOverlay::Find("rate", false);
  DrawFrame();
  rate->SetShowing(true);
  for (int i = 0; i < 6; i++) {
    // Frames 50 ms apart give 20 a second. The gs mark appears as gs took 20 ms against the cpu's
    // 10.
    AdvanceMs(50);
    DrawFrame();
  }
  EXPECT_EQ(LinesOf(rate), (std::vector<std::string>{"rate:20 gs "}));
}
