// The script console: line editing, history and completion, running typed lines, breakpoints, and
// the break loop driven by keys from the keyboard; a console that is not a development build's
// never shows, takes no keys and never stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "platform/Keyboard.h"
#include "render/Console.h"
#include "render/PostProc.h"
#include "render/RndOverlay.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "sdk/kbd/KBD.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
// USB usages of the keys the tests type.
constexpr int kUsageEnter = 0x28, kUsageEscape = 0x29, kUsageBackspace = 0x2A, kUsageTab = 0x2B, kUsageSpace = 0x2C,
              kUsageGrave = 0x35, kUsageDelete = 0x4C, kUsageHome = 0x4A, kUsageEnd = 0x4D, kUsageRight = 0x4F,
              kUsageLeft = 0x50, kUsageDown = 0x51, kUsageUp = 0x52;

// The usages that type the text (lower-case letters, digits, blanks, braces need shift: not used).
std::vector<int> Usages(const std::string& text) {
  // A character with no branch below adds nothing to the result, so text with capitals or other
  // punctuation would be typed with gaps and no warning.
  std::vector<int> u;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      // Letters are numbered on from a = 0x04, so 'c' gives 0x06.
      u.push_back(0x04 + (c - 'a'));
    } else if (c >= '1' && c <= '9') {
      // The digit keys run from 1 to 9 and end with 0, unlike the character codes: '1' is 0x1E,
      // '9' is 0x26, and '0' needs its own branch for 0x27.
      u.push_back(0x1E + (c - '1'));
    } else if (c == '0') {
      u.push_back(0x27);
    } else if (c == ' ') {
      u.push_back(kUsageSpace);
    } else if (c == '_') {
      // An underscore takes two keys, so -1 serves as a mark that Queue turns into minus with
      // shift held.
      u.push_back(-1);  // shift, minus
    } else if (c == '\n') {
      u.push_back(kUsageEnter);
    }
  }
  return u;
}

// Runs the first command of script text.
DataNode RunScript(const char* text) {
  // The array is the caller's to release. Its command runs first, since that command lives inside
  // the array, and the result is held in a node of its own.
  DataArray* a = DataReadString(text);
  DataNode r = a->Command(0)->Execute();
  a->Release();
  return r;
}

// Sets up a host keyboard, the renderer and its console, and gives the tests short ways to type
// keys and read the overlays as plain strings. Keys take the same path as real ones: they are
// queued at the host and delivered by a keyboard poll.
class ConsoleTest : public RndTest {
 protected:
  // The host is reset first so that no keys or keyboards of an earlier test are left, and the poll
  // after attaching takes place before any key is queued. The default configuration keeps three
  // lines of history, which the history test relies on.
  explicit ConsoleTest(const char* extra = "(console_buffer 3)") : RndTest(extra) {
    KBDHostReset();
    KeyboardInit();
    KBDHostAttach(0);
    KeyboardPoll();
  }
  void SetUp() override {
    // The renderer's own console, which its frames draw: a development build's.
    mConsole = mRnd.Console();
    // A skip in SetUp keeps the test body from running. It could not stand in the constructor,
    // because GTEST_SKIP returns a void expression.
    if (!mConsole->Enabled()) GTEST_SKIP() << "not a development build";
  }
  // mInert is null unless a test made a second console, and deleting null does nothing. That
  // console goes before the keyboard is shut down.
  ~ConsoleTest() override {
    delete mInert;
    KeyboardTerminate();
    KBDHostReset();
  }

  // Queues the key presses; the next keyboard poll delivers them.
  void Queue(const std::vector<int>& usages) {
    for (int u : usages) {
      if (u == -1) {
        // Shift has to go down before minus and come up after it; otherwise the key would give a
        // plain minus.
        KBDHostKey(0, 0xE1, true, false);
        KBDHostKey(0, 0x2D, true, false);
        KBDHostKey(0, 0x2D, false, false);
        KBDHostKey(0, 0xE1, false, false);
        continue;
      }
      KBDHostKey(0, uint8_t(u), true, false);
      KBDHostKey(0, uint8_t(u), false, false);
    }
  }
  // All the keys arrive in one poll. Tests that type during a break call Queue alone, since the
  // poll inside the break loop delivers the keys there.
  void Press(const std::vector<int>& usages) {
    Queue(usages);
    KeyboardPoll();
  }
  void Type(const std::string& text) { Press(Usages(text)); }
  std::string Line() { return mConsole->Input()->CurrentLine().c_str(); }
  std::vector<std::string> History() {
    std::vector<std::string> h;
    for (const String& s : mConsole->History()) h.push_back(s.c_str());
    return h;
  }
  // Copies the lines, so a test can keep what an overlay held at one moment and compare it after
  // the overlay has changed.
  static std::vector<std::string> LinesOf(RndOverlay* o) {
    std::vector<std::string> lines;
    for (const String& l : o->Lines()) lines.push_back(l.c_str());
    return lines;
  }

  // The console the helpers look at. It belongs to the renderer unless a test points it at one of
  // its own.
  RndConsole* mConsole = nullptr;
  // Owned by the fixture and deleted in its destructor.
  RndConsole* mInert = nullptr;
};
}  // namespace

TEST_F(ConsoleTest, TheGraveKeyOpensItAndEscapeClosesIt) {
  EXPECT_FALSE(mConsole->Showing());
  Type("ab");
  EXPECT_FALSE(mConsole->Showing()) << "a hidden console takes only the key that opens it";
  EXPECT_EQ(Line(), "");
  Press({kUsageGrave});
  EXPECT_TRUE(mConsole->Showing());
  EXPECT_TRUE(mConsole->Input()->Showing());
  EXPECT_TRUE(mConsole->Output()->Showing());
  EXPECT_EQ(Line(), "") << "the opening key is not typed";
  Press({kUsageEscape});
  EXPECT_FALSE(mConsole->Showing());
  EXPECT_FALSE(mConsole->Input()->Showing());
}

TEST_F(ConsoleTest, KeysEditTheLineAtTheCursor) {
  struct Case {
    std::vector<int> keys;
    std::string line;
    int cursor;
  };
  auto type = [](const std::string& s) { return Usages(s); };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The cursor counts characters from the start of the line. In the third case two presses of Left
  // take it from 3 to 1, and Backspace then removes the 'a' before it, leaving "bc" with the
  // cursor at 0. At either end, keys with nothing to act on change nothing.
  const Case cases[] = {
      {type("abc"), "abc", 3},
      {join(type("abc"), {kUsageBackspace}), "ab", 2},
      {join(type("abc"), {kUsageLeft, kUsageLeft, kUsageBackspace}), "bc", 0},
      {join(type("abc"), {kUsageHome, kUsageDelete}), "bc", 0},
      {join(type("abc"), {kUsageEnd, kUsageDelete}), "abc", 3},
      {join(join(type("ac"), {kUsageLeft}), type("b")), "abc", 2},
      {join(type("ab"), {kUsageHome, kUsageLeft, kUsageBackspace}), "ab", 0},
      {join(type("ab"), {kUsageRight, kUsageRight}), "ab", 2},
      {join(join(type("ab"), {kUsageHome}), type("x_")), "x_ab", 2},
  };
  for (const Case& c : cases) {
    mConsole->SetShowing(true);
    // The cases share one console, so the line is emptied and Home sets the cursor to 0 whatever
    // the case before left behind.
    mConsole->Input()->Clear();
    Press({kUsageHome});
    Press(c.keys);
    EXPECT_EQ(Line(), c.line);
    EXPECT_EQ(mConsole->Cursor(), c.cursor) << c.line;
    EXPECT_EQ(mConsole->Input()->Cursor(), c.cursor) << "the overlay shows the cursor";
  }
}

TEST_F(ConsoleTest, EnterRunsTheLineAndPrintsWhatItGave) {
  mConsole->SetShowing(true);
  // The line has no braces and still runs as a command. Its result takes the place of the typed
  // text in the input overlay.
  Type("int 12\n");
  EXPECT_EQ(LinesOf(mConsole->Input()), (std::vector<std::string>{"Evaluates to 12"}));
  EXPECT_EQ(mConsole->Input()->Cursor(), -1) << "Enter takes the cursor away";
  EXPECT_EQ(History(), (std::vector<std::string>{"int 12"}));
  Type("a");
  EXPECT_EQ(Line(), "a") << "the next line starts afresh";
  // Braces have no entry in Usages, so this line is put in place directly and run without the
  // Enter key.
  mConsole->Input()->CurrentLine() = "{+ 2 3}";
  mConsole->ExecuteLine();
  EXPECT_EQ(LinesOf(mConsole->Input()), (std::vector<std::string>{"Evaluates to 5"})) << "one command in braces runs";
  // The slash is a mark for the console and not part of the command: int still gets 7, but the
  // history keeps the line as it was entered.
  mConsole->Input()->CurrentLine() = "int 7/";
  mConsole->ExecuteLine();
  EXPECT_EQ(LinesOf(mConsole->Input()), (std::vector<std::string>{"Evaluates to 7"}));
  EXPECT_FALSE(mConsole->Showing()) << "a closing slash hides the console";
  EXPECT_EQ(History().front(), "int 7/");
}

TEST_F(ConsoleTest, HistoryKeepsTheNewestAndIsBrowsedAndCompleted) {
  mConsole->SetShowing(true);
  // Four lines go into a history of three, so the first, "int 1", drops out. "abs 3" stands
  // between the two that remain so that completion has something to skip.
  for (const char* line : {"int 1\n", "int 22\n", "abs 3\n", "int 4\n"}) Type(line);
  EXPECT_EQ(History(), (std::vector<std::string>{"int 4", "abs 3", "int 22"})) << "console_buffer 3";

  // Tab matches the typed prefix among older and older entries, wrapping.
  Type("in");
  Press({kUsageTab});
  EXPECT_EQ(Line(), "int 4") << "newest first";
  // The prefix is the text before the cursor. As the cursor stays at 2 after a completion, the
  // second Tab still looks for "in" and not for the whole of "int 4".
  Press({kUsageTab});
  EXPECT_EQ(Line(), "int 22") << "the same prefix, one older";
  Press({kUsageTab});
  EXPECT_EQ(Line(), "int 4") << "wraps, skipping what does not match";
  EXPECT_EQ(mConsole->Cursor(), 2) << "the cursor stays where it was within the line";

  // Up goes older from the newest, Down newer from the oldest, each wrapping round.
  Press({kUsageUp});
  EXPECT_EQ(Line(), "abs 3") << "on from the completed entry";
  EXPECT_EQ(mConsole->Cursor(), 5);
  Press({kUsageUp});
  EXPECT_EQ(Line(), "int 22");
  Press({kUsageUp});
  EXPECT_EQ(Line(), "int 4") << "past the oldest back to the newest";
  Press({kUsageDown});
  EXPECT_EQ(Line(), "int 22") << "from the newest to the oldest";
  Press({kUsageDown});
  EXPECT_EQ(Line(), "abs 3");

  // After a line runs the position is none: an empty line completes to the newest, then older.
  Type("\n");
  EXPECT_EQ(History(), (std::vector<std::string>{"abs 3", "int 4", "abs 3"}));
  // With an empty line the prefix is empty and every entry matches, so Tab walks the history one
  // entry at a time.
  Press({kUsageTab});
  EXPECT_EQ(Line(), "abs 3");
  Press({kUsageTab});
  EXPECT_EQ(Line(), "int 4");
}

TEST_F(ConsoleTest, AConsoleOutsideADevelopmentBuildIsInert) {
  mConsole->SetShowing(false);
  // Both members point at the new console: mConsole so that the helpers read it, mInert so that
  // the destructor deletes it.
  mInert = mConsole = new RndConsole(false);
  mConsole->SetShowing(true);
  EXPECT_FALSE(mConsole->Showing());
  Press({kUsageGrave});
  Type("int 1\n");
  EXPECT_FALSE(mConsole->Showing());
  EXPECT_TRUE(History().empty());
  mConsole->Input()->CurrentLine() = "int 1";
  // Called directly, ExecuteLine must refuse too; blocking the keys alone would leave this way in
  // open.
  mConsole->ExecuteLine();
  EXPECT_TRUE(History().empty()) << "no typed line runs";

  NoticeCatcher notices;
  int framesBefore = mRnd.FramesEnded();
  // No key is queued to end a break, so a console that did stop here would never return from this
  // call.
  RunScript("{break}");
  EXPECT_EQ(mRnd.FramesEnded(), framesBefore) << "the break does not stop the main loop";
  EXPECT_TRUE(notices.Saw("does not stop"));
}

TEST_F(ConsoleTest, TheRenderersConsoleFollowsItsShowingAndDrawsOverTheFrame) {
  RndConsole* own = mRnd.Console();
  ASSERT_NE(own, nullptr);
  mRnd.ShowConsole(true);
  EXPECT_EQ(mRnd.ConsoleShowing(), own->Enabled());
  if (!own->Enabled()) return;
  own->Input()->CurrentLine() = "print";
  // With the cursor at 2 the overlay draws the text up to it followed by an underscore, "pr_", as
  // a text separate from the line itself.
  own->Input()->SetCursor(2);
  mRnd.BeginDrawing();
  mRnd.EndDrawing();
  std::vector<std::string> texts;
  for (const NullRnd::Text& t : mRnd.Last().texts) texts.push_back(t.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "pr_"), texts.end()) << "the cursor";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "print"), texts.end());
  char text[] = "message";
  // The message needs the screen, and the console has to come back to the state it had before.
  mRnd.Modal(false, text, false);
  EXPECT_TRUE(mRnd.ConsoleShowing()) << "shown again after the message";
  mRnd.ShowConsole(false);
  EXPECT_FALSE(mRnd.ConsoleShowing());
}

namespace {
// Runs a step in every frame the renderer closes, as a post-processor: the frames of the break
// loop among them.
class FrameHook : public PostProcessor {
 public:
  void DoPost() override {
    // Frames also close while no step is set, and calling an empty std::function would throw.
    if (mStep) mStep();
  }
  std::function<void()> mStep;
};

// A script file on the disc, read as the engine names it, with two handlers in an object's type.
class ConsoleBreakTest : public ConsoleTest {
 protected:
  ConsoleBreakTest() {
    const std::string text =
        "; a script to stop in\n"
        "(greet\n"
        "   {set $greeted 1}\n"
        "   {break}\n"
        "   {+ $greeted 1})\n"
        "(wave\n"
        "   {set $waved 1}\n"
        "   5)\n"
        "(nested\n"
        "   {break}\n"
        "   {set $a {+ 1 {* 2 3}}}\n"
        "   {obj wave}\n"
        "   {set $b 2}\n"
        "   $a)\n"
        "(outer\n"
        "   {obj nested}\n"
        "   {set $c 3}\n"
        "   $c)\n";
    // The text goes to the disc as well as to the parser, because a break lists the source lines
    // as they are written in the file. The stream is a temporary, so the file is closed and
    // complete at the end of this statement.
    std::ofstream(mDisc.Path() + "/debug.dta") << text;
    mScript = DataReadBuffer(text.data(), int(text.size()), "debug.dta");
    mObj = new TestDrawable;
    // The script calls the object as {obj wave}, so the name must be registered in the main
    // directory for that to resolve.
    mObj->SetName("obj", ObjectDir::sMainDir);
    mObj->SetTypeDef(mScript);
    mRnd.RegisterPostProcessor(&mHook);
  }
  ~ConsoleBreakTest() override {
    // The renderer holds a pointer to mHook, which is a member, so it is unregistered before the
    // members go. The script is released last because the object's type definition points into it.
    mRnd.UnregisterPostProcessor(&mHook);
    delete mObj;
    mScript->Release();
  }
  DataNode Send(const char* handler) {
    // A message starts with its receiver and then names the handler; the handler's value is what
    // the tests check to see that it ran to its end.
    DataArrayPtr msg{DataNode(mObj), DataNode(Symbol(handler))};
    return mObj->Handle(msg.Ptr(), false);
  }
  // In the first frame of a break: what the overlays hold, then the keys typed.
  void AtTheBreak(const std::string& typed) {
    // This runs in every closed frame but acts once, in the first one that finds the console
    // stopped. mStopped is not set back, so later breaks in the same test are not answered. The
    // typed text is captured by value because the hook outlives this call.
    mHook.mStep = [this, typed] {
      if (!mConsole->BreakPosition() || mStopped) return;
      mStopped = true;
      mInputAtBreak = LinesOf(mConsole->Input());
      mOutputAtBreak = LinesOf(mConsole->Output());
      Queue(Usages(typed));
    };
  }
  std::vector<std::string> DrawnTexts() {
    std::vector<std::string> texts;
    for (const NullRnd::Text& t : mRnd.Last().texts) texts.push_back(t.text);
    return texts;
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  TempDisc mDisc;
  DataArray* mScript;
  TestDrawable* mObj;
  FrameHook mHook;
  bool mStopped = false;
  std::vector<std::string> mInputAtBreak, mOutputAtBreak;
};
}  // namespace

TEST_F(ConsoleBreakTest, ABreakDrawsEmptyFramesUntilATypedContinue) {
  mRnd.SetClearColor(Cvn::Color(0.5f, 0.5f, 0.5f, 1));
  // A frame is left open so that the break comes in the middle of it. The loop draws whole frames
  // of its own, so the open one has to be ended first and begun again afterwards.
  mRnd.BeginDrawing();
  // Both lines are queued in the same frame: the help is printed and the break then ends, which
  // leaves one last frame to draw the help text.
  AtTheBreak("help clear\ncontinue\n");
  int frames = mRnd.FramesEnded();
  EXPECT_EQ(Send("greet").Int(), 2) << "the handler runs on after the break";
  EXPECT_EQ(mRnd.FramesEnded(), frames + 3) << "the open frame ended, then the loop's two";
  EXPECT_TRUE(mRnd.Drawing()) << "the interrupted frame begins again";
  EXPECT_EQ(mRnd.ClearColor(), Cvn::Color(0.5f, 0.5f, 0.5f, 1)) << "the clear colour comes back";
  EXPECT_FALSE(mConsole->Showing()) << "hidden again, as it was";
  EXPECT_EQ(mConsole->BreakPosition(), nullptr);
  // The output overlay has six lines, so a cleared one compares equal to six empty strings.
  EXPECT_EQ(LinesOf(mConsole->Output()), std::vector<std::string>(6)) << "the listing goes at the end";

  // Stopped: the console shows where, and lists the script around it (three lines each side
  // of line 4, in six lines of output).
  EXPECT_EQ(mInputAtBreak, (std::vector<std::string>{"Break at debug.dta:4"}));
  EXPECT_EQ(mOutputAtBreak, (std::vector<std::string>{"  2:(greet", "  3:   {set $greeted 1}", "  4>   {break}",
                                                      "  5:   {+ $greeted 1})", "  6:(wave", ""}));
  // The loop's last frame drew what the typed help left.
  std::vector<std::string> texts = DrawnTexts();
  EXPECT_TRUE(Has(texts, "Clear dynamic breakpoint"));
  EXPECT_TRUE(Has(texts, "clear all - all breakpoints"));
  EXPECT_TRUE(Has(texts, "Evaluates to 0"));
  mRnd.EndDrawing();
}

TEST_F(ConsoleBreakTest, SetBreakStopsInAHandlerAndAClearedBreakpointIsANoOp) {
  RunScript("{set_break obj wave}");
  ASSERT_EQ(mConsole->GetBreakpoints().size(), 1u);
  DataArray* wave = mScript->FindArray(Symbol("wave"));
  // The handler's array is its name, {set $waved 1} and 5, three nodes; the inserted break goes in
  // at index 1 and makes four.
  ASSERT_EQ(wave->Size(), 4) << "a break command before the handler's first";
  DataArray* inserted = wave->Node(1).LiteralArray();
  EXPECT_EQ(inserted->Line(), 7) << "it takes the line of the command it stands before";

  AtTheBreak("continue\n");
  EXPECT_EQ(Send("wave").Int(), 5);
  EXPECT_TRUE(mStopped);
  EXPECT_EQ(mInputAtBreak, (std::vector<std::string>{"Break at debug.dta:7"}));
  EXPECT_EQ(mConsole->BreakPosition(), nullptr);

  RunScript("{set_break obj greet}");
  ASSERT_EQ(mConsole->GetBreakpoints().size(), 2u);
  // Breakpoints are numbered from 1 here, and a number past the end of the list is ignored.
  mConsole->Clear(5);
  EXPECT_EQ(mConsole->GetBreakpoints().size(), 2u) << "no fifth breakpoint: nothing changes";

  mConsole->Clear(1);
  ASSERT_EQ(mConsole->GetBreakpoints().size(), 1u);
  ASSERT_EQ(wave->Size(), 4) << "the command stays in the array";
  // The inserted command is turned into one that does nothing instead of being taken out, so the
  // nodes behind it keep their indices.
  ASSERT_EQ(wave->Node(1).LiteralArray()->Node(0).Func(), &DataNop);
  int frames = mRnd.FramesEnded();
  EXPECT_EQ(Send("wave").Int(), 5) << "runs through without stopping";
  EXPECT_EQ(mRnd.FramesEnded(), frames);

  // Removes the breakpoint in greet that Clear(1) left in the list.
  RunScript("{clear all}");
  EXPECT_TRUE(mConsole->GetBreakpoints().empty());
}

namespace {
// A stop's place: "line:function" of the command stopped before (as the script names it).
std::string PlaceOf(const DataArray* a) {
  // The head of a command is either a function already bound by the parser, whose name is looked
  // up again, or a symbol such as obj. Both come out alike: "10:break", "12:obj".
  const DataNode& head = a->Node(0);
  std::string name = head.Type() == kDataFunc ? DataFuncName(head.Func()).Str() : head.LiteralSym().Str();
  return std::to_string(a->Line()) + ":" + name;
}
}  // namespace

TEST_F(ConsoleBreakTest, StepNextAndFinishWalkTheScriptAndWhereUpAndDownItsStack) {
  // Typed one line a frame while stopped; each line's stop, and what the output shows after it.
  const std::vector<std::string> typed = {"where\n", "step\n", "step\n", "step\n", "finish\n", "next\n",
                                          "up\n",    "where\n", "down\n", "up\n",   "next\n",   "continue\n"};
  std::vector<std::string> places, inputs;
  std::vector<std::vector<std::string>> outputs;
  size_t next = 0;
  bool inFlight = false;
  mHook.mStep = [&] {
    // A line typed in one frame takes effect before the next, so its output is read one frame
    // later and outputs[i] belongs to typed[i]. This stands before the return below, so the output
    // after the final continue is recorded although the break is over.
    if (inFlight) outputs.push_back(LinesOf(mConsole->Output()));
    inFlight = false;
    if (!mConsole->BreakPosition() || next >= typed.size()) return;
    // The place is noted before the line is queued, so places[i] is where typed[i] was entered,
    // not where it led.
    places.push_back(PlaceOf(mConsole->BreakPosition()));
    inputs.push_back(LinesOf(mConsole->Input()).front());
    Queue(Usages(typed[next++]));
    inFlight = true;
  };
  EXPECT_EQ(Send("outer").Int(), 3);
  ASSERT_EQ(next, typed.size());
  EXPECT_EQ(places, (std::vector<std::string>{"10:break", "10:break", "11:set", "11:+", "11:*", "12:obj", "13:set",
                                              "16:obj", "16:obj", "13:set", "16:obj", "17:set"}));
  EXPECT_EQ(inputs[2], "Step to debug.dta:11");
  EXPECT_EQ(inputs[11], "Step to debug.dta:17") << "next from the caller's frame stops in the caller";
  // Innermost first, the selected frame outdented.
  ASSERT_EQ(outputs.size(), typed.size());
  EXPECT_EQ(outputs[0][0], "debug.dta:10 break");
  EXPECT_EQ(outputs[0][1], "  debug.dta:16 obj");
  EXPECT_EQ(outputs[0][2], "");
  EXPECT_EQ(outputs[7][0], "  debug.dta:13 set");
  EXPECT_EQ(outputs[7][1], "debug.dta:16 obj");
  // Up lists the caller's line.
  EXPECT_TRUE(std::find(outputs[6].begin(), outputs[6].end(), " 16>   {obj nested}") != outputs[6].end());
  // Stepping into the parts of {set $a {+ 1 {* 2 3}}} must not run them a second time; 1 + 2 * 3
  // gives 7.
  EXPECT_EQ(DataVariable(Symbol("a"))->Int(), 7) << "every command ran once";
  EXPECT_EQ(DataVariable(Symbol("b"))->Int(), 2);
  // The pre-execute hook serves stepping and must be gone once the script runs freely, and the
  // call stack must be back at the depth where it began.
  EXPECT_EQ(gPreExecuteFunc, nullptr);
  EXPECT_EQ(DataCallStackDepth(), 0);
}

TEST_F(ConsoleBreakTest, SetBreakWithNoArgumentsMarksTheStatementStoppedAt) {
  // Typed at a break: a break goes in before the statement, which still runs only once.
  std::vector<std::string> stops;
  bool typed = false;
  mHook.mStep = [&] {
    // The flag makes the line be typed once, although this step runs in each frame of the loop.
    if (!mConsole->BreakPosition() || typed) return;
    typed = true;
    Queue(Usages("set_break\ncontinue\n"));
  };
  EXPECT_EQ(Send("greet").Int(), 2);
  ASSERT_EQ(mConsole->GetBreakpoints().size(), 1u);
  DataArray* greet = mScript->FindArray(Symbol("greet"));
  EXPECT_EQ(mConsole->GetBreakpoints()[0]->Array(), greet);
  // The array is greet, {set $greeted 1}, {break}, {+ $greeted 1}, so the statement stopped at has
  // index 2. The insertion moves it to 3 and makes the array five long.
  EXPECT_EQ(mConsole->GetBreakpoints()[0]->Index(), 2) << "before the break command itself";
  ASSERT_EQ(greet->Size(), 5);
  // The next run stops at the new break, then at the old one.
  mHook.mStep = [&] {
    // The frame drawn after continue has no break position any more, so each stop is noted once.
    if (!mConsole->BreakPosition()) return;
    stops.push_back(LinesOf(mConsole->Input()).front());
    Queue(Usages("continue\n"));
  };
  EXPECT_EQ(Send("greet").Int(), 2);
  EXPECT_EQ(stops, (std::vector<std::string>{"Break at debug.dta:4", "Break at debug.dta:4"}));
  RunScript("{clear all}");
}

TEST_F(ConsoleBreakTest, HelpAndTheStackCommandsOnlyActWhileStopped) {
  mConsole->Help(Symbol("step"));
  EXPECT_EQ(LinesOf(mConsole->Output()), std::vector<std::string>(6)) << "no help outside a break";
  // With no break there is no stack to move in and nothing to step from. A step taken here would
  // install the pre-execute hook and stop the next script that ran.
  mConsole->MoveLevel(1);
  mConsole->Step(0);
  EXPECT_EQ(gPreExecuteFunc, nullptr);

  // While stopped: the full help ends with the command forms; up lists the script again.
  AtTheBreak("help\nup\ncontinue\n");
  Send("greet");
  std::vector<std::string> texts = DrawnTexts();
  EXPECT_TRUE(Has(texts, "  4>   {break}"));
  EXPECT_FALSE(Has(texts, "<obj> <handler> <args> - call object handler"));
  mConsole->Help(Symbol(""));
  EXPECT_EQ(LinesOf(mConsole->Output()), std::vector<std::string>(6)) << "no longer stopped";
}
