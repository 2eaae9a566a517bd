// RndConsole: line editing and history, running typed lines, breakpoints and the break loop.
#include "render/Console.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Keyboard.h"
#include "platform/System.h"
#include "render/Rnd.h"
#include "render/RndOverlay.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "util/KeyCheats.h"
#include "util/MakeString.h"

namespace {
// Lets a developer type script lines into an on-screen overlay and stop a running script to look
// at it. Key messages go through OnMsg to OnKey, which edits the input line, and Enter has
// ExecuteLine parse and run it. The debugger commands are plain script functions, so they reach
// the console through gConsole. Break holds the script inside its own loop, polling keys and
// drawing frames, until a typed command clears mBreakPosition through Continue or Step. A step
// also arms gPreExecuteFunc, which brings control back into Break at a later command.
RndConsole* gConsole = nullptr;

DataFunc* FuncOf(const DataArray* command);

// The keys as the keyboard layer sends them.
enum ConsoleKey {
  kBackspace = 8,
  kTab = 9,
  kEnter = 10,
  kEscape = 302,
  kDelete = 311,
  kHome = 312,
  kEnd = 313,
  kLeft = 320,
  kRight = 321,
  kUp = 322,
  kDown = 323,
};

// Serves both a break written in a script and those InsertBreak adds; the command array itself is
// passed on, as its file and line say where the script stopped.
DataNode OnBreak(DataArray* a) {
  if (gConsole) gConsole->Break(a);
  return DataNode(0);
}

// The stepping hook's: a break command stops by itself when it runs, and a cleared one is
// stepped over.
DataNode OnStepTo(DataArray* a) {
  DataFunc* f = FuncOf(a);
  if (f == DataNop) {
    // Arms the hook again, so that the step goes on to a following command instead of ending at a
    // cleared breakpoint.
    gPreExecuteFunc = OnStepTo;
  } else if (f != OnBreak && gConsole) {
    gConsole->Break(a);
  }
  return DataNode(0);
}

DataNode OnContinue(DataArray*) {
  if (gConsole) gConsole->Continue();
  return DataNode(0);
}

DataNode OnStep(DataArray*) {
  if (gConsole) gConsole->Step(0);
  return DataNode(0);
}

DataNode OnNext(DataArray*) {
  if (gConsole) gConsole->Step(-1);
  return DataNode(0);
}

DataNode OnFinish(DataArray*) {
  if (gConsole) gConsole->Step(-2);
  return DataNode(0);
}

DataNode OnList(DataArray*) {
  if (gConsole) gConsole->List();
  return DataNode(0);
}

DataNode OnWhere(DataArray*) {
  if (gConsole) gConsole->Where();
  return DataNode(0);
}

DataNode OnSetBreak(DataArray* a) {
  if (gConsole) gConsole->SetBreak(a);
  return DataNode(0);
}

DataNode OnClear(DataArray* a) {
  if (!gConsole) return DataNode(0);
  // No argument means the breakpoint at the current line, the symbol all means all of them, and a
  // number counts from 1 in the order they were set.
  if (a->Size() < 2) {
    gConsole->Clear(0);
  } else if (a->Evaluate(1).Type() == kDataSymbol && a->Sym(1) == Symbol("all")) {
    gConsole->Clear(-1);
  } else {
    gConsole->Clear(a->Int(1));
  }
  return DataNode(0);
}

DataNode OnBreakpoints(DataArray*) {
  if (gConsole) gConsole->Breakpoints();
  return DataNode(0);
}

DataNode OnUp(DataArray*) {
  if (gConsole) gConsole->MoveLevel(-1);
  return DataNode(0);
}

DataNode OnDown(DataArray*) {
  if (gConsole) gConsole->MoveLevel(1);
  return DataNode(0);
}

DataNode OnHelp(DataArray* a) {
  if (gConsole) gConsole->Help(a->Size() > 1 ? a->ForceSym(1) : Symbol(""));
  return DataNode(0);
}

const DataFuncEntry kConsoleFuncs[] = {
    {"break", OnBreak},         {"continue", OnContinue}, {"step", OnStep},
    {"next", OnNext},           {"finish", OnFinish},     {"list", OnList},
    {"where", OnWhere},         {"set_break", OnSetBreak}, {"clear", OnClear},
    {"breakpoints", OnBreakpoints}, {"up", OnUp},          {"down", OnDown},
    {"help", OnHelp},
};

// The function a command calls: its head once run, or the function its name registers.
DataFunc* FuncOf(const DataArray* command) {
  if (!command || command->Size() < 1) return nullptr;
  const DataNode& head = command->Node(0);
  if (head.Type() == kDataFunc) return head.Func();
  if (head.Type() == kDataSymbol) return DataFindFunc(head.LiteralSym());
  return nullptr;
}

// What a command runs, for the stack listing: its function's or handler's name.
const char* HeadName(const DataArray* command) {
  if (command->Size() < 1) return "";
  const DataNode& head = command->Node(0);
  if (head.Type() == kDataFunc) return DataFuncName(head.Func()).Str();
  if (head.Type() == kDataSymbol) return head.LiteralSym().Str();
  if (head.Type() == kDataObject && head.GetObj()) return head.GetObj()->Name();
  return "";
}

// A handler array of an object's type definition.
DataArray* HandlerOf(Cvn::Object* o, Symbol handler) {
  DataArray* def = o ? o->TypeDef() : nullptr;
  return def ? def->FindArray(handler, false) : nullptr;
}
}  // namespace

// ---- Breakpoints --------------------------------------------------------------------------------

RndConsole::Breakpoint::Breakpoint(DataArray* array, int index) : mArray(array), mIndex(index) { mArray->AddRef(); }

RndConsole::Breakpoint::~Breakpoint() {
  // The command stays in the array with a head that does nothing, since taking it out would move
  // the elements after it, perhaps while a script is running them. This comes before Release,
  // while the array is still held.
  if (DataArray* c = Command()) c->Node(0) = DataNode(DataNop);
  mArray->Release();
}

DataArray* RndConsole::Breakpoint::Command() const {
  if (mIndex < 0 || mIndex >= mArray->Size() || mArray->Type(mIndex) != kDataCommand) return nullptr;
  return mArray->Node(mIndex).LiteralArray();
}

// ---- Life -----------------------------------------------------------------------------------------

RndConsole::RndConsole(bool enabled)
    : mEnabled(enabled),
      mShowing(false),
      mOutput(RndOverlay::Find("output", false)),
      mInput(RndOverlay::Find("input", false)),
      mHistoryPos(mHistory.end()),
      mHistoryLimit(20),
      mCompletionLength(-1),
      mCursor(0),
      mBreakPosition(nullptr),
      mBreakDepth(0),
      mBreakLevel(0) {
  gConsole = this;
  if (DataArray* cfg = SystemConfig("rnd")) cfg->FindData("console_buffer", mHistoryLimit, false);
  // ExecuteLine trims the history to this limit, so 0 or less would leave not even the line just
  // entered.
  if (mHistoryLimit < 1) mHistoryLimit = 1;
  DataRegisterFuncs(kConsoleFuncs);
  if (mEnabled) KeyboardSubscribe(this);
}

RndConsole::~RndConsole() {
  if (mEnabled) KeyboardUnsubscribe(this);
  TheDebug.SetReflect(nullptr);
  // Deleting a breakpoint also disables its command, so scripts that outlive the console run past
  // it.
  for (Breakpoint* b : mBreakpoints) delete b;
  mBreakpoints.clear();
  if (gConsole == this) gConsole = nullptr;
}

void RndConsole::SetShowing(bool show) {
  if (!mEnabled || show == mShowing) return;
  mShowing = show;
  if (mOutput) mOutput->SetShowing(show);
  if (mInput) mInput->SetShowing(show);
}

void RndConsole::Draw() {
  if (!mShowing) return;
  float y = 0.0212f;
  if (mOutput) y = mOutput->Draw(y);
  if (mInput) mInput->Draw(y);
}

// ---- Keys -----------------------------------------------------------------------------------------

DataNode RndConsole::OnMsg(const KeyboardKeyMsg& msg) {
  if (!mEnabled) return DataNode(0);
  int key = msg.GetKey();
  if (!mShowing) {
    // The opening key is used up here and is not passed to OnKey, where it would be typed into the
    // line.
    if (key == kOpenKey) SetShowing(true);
    return DataNode(0);
  }
  OnKey(key);
  return DataNode(0);
}

void RndConsole::LimitCursor(const String& line) {
  if (mCursor > line.length()) mCursor = line.length();
  if (mCursor < 0) mCursor = 0;
}

void RndConsole::TakeEntry(String& line) {
  if (mHistoryPos != mHistory.end()) line = *mHistoryPos;
}

// From the entry after the position (the newest without one) towards the older ones, wrapping
// once round.
void RndConsole::Complete(String& line) {
  // The length typed before the first Tab is kept until another key is pressed, so repeated Tabs
  // search by the same prefix although the line already holds a whole entry. With "se" typed and a
  // history of "set x", "list", "set y", the Tabs give "set x", "set y", then "set x" again.
  if (mCompletionLength < 0) mCompletionLength = line.length();
  if (mHistory.empty()) return;
  auto it = mHistoryPos == mHistory.end() ? mHistory.begin() : std::next(mHistoryPos);
  for (size_t n = 0; n < mHistory.size(); n++, ++it) {
    if (it == mHistory.end()) it = mHistory.begin();
    if (std::strncmp(it->c_str(), line.c_str(), size_t(mCompletionLength)) == 0) {
      mHistoryPos = it;
      line = *it;
      return;
    }
  }
}

void RndConsole::OnKey(int key) {
  if (!mInput) return;
  String& line = mInput->CurrentLine();
  bool entered = false;
  switch (key) {
    case kEscape:
      SetShowing(false);
      break;
    case kTab:
      Complete(line);
      LimitCursor(line);
      break;
    case kUp:
      // The test for end comes first, so an unset position is not advanced but starts at the
      // newest entry; stepping past the oldest wraps to the newest too.
      if (mHistoryPos == mHistory.end() || ++mHistoryPos == mHistory.end()) mHistoryPos = mHistory.begin();
      TakeEntry(line);
      mCursor = line.length();
      break;
    case kDown:
      // Down from no position or from the newest entry goes to the oldest. An empty history has no
      // last entry for std::prev to reach, hence the guard.
      if (!mHistory.empty()) {
        if (mHistoryPos == mHistory.end() || mHistoryPos == mHistory.begin()) {
          mHistoryPos = std::prev(mHistory.end());
        } else {
          --mHistoryPos;
        }
      }
      TakeEntry(line);
      LimitCursor(line);
      break;
    case kBackspace:
      LimitCursor(line);
      if (mCursor > 0) line.erase(--mCursor, 1);
      break;
    case kDelete:
      LimitCursor(line);
      if (mCursor < line.length()) line.erase(mCursor, 1);
      break;
    case kLeft:
      if (mCursor > 0) mCursor--;
      break;
    case kRight:
      if (mCursor < line.length()) mCursor++;
      break;
    case kEnd:
      mCursor = line.length();
      break;
    case kHome:
      mCursor = 0;
      break;
    case kEnter:
      // Reset before the line runs, because a line that reaches a break polls the keyboard from
      // inside ExecuteLine, and the keys typed there edit this same line from its start.
      mCursor = 0;
      entered = true;
      ExecuteLine();
      break;
    default:
      LimitCursor(line);
      line.insert(mCursor++, 1, char(key & 0xFF));
      break;
  }
  if (mInput) mInput->SetCursor(entered ? -1 : mCursor);
  if (key != kTab) mCompletionLength = -1;
}

// ---- Running lines --------------------------------------------------------------------------------

void RndConsole::ExecuteLine() {
  if (!mEnabled || !mInput) return;
  String& current = mInput->CurrentLine();
  String line(current);
  // Stored before the slash is cut, so a recalled line hides the console again: "list/" is kept
  // whole, then runs as "list" with the console hidden. An empty line is stored too.
  mHistory.push_front(line);
  if (line.length() > 0 && line.rindex(-1) == '/') {
    line.erase(line.length() - 1);
    SetShowing(false);
  }
  while (int(mHistory.size()) > mHistoryLimit) mHistory.pop_back();
  mHistoryPos = mHistory.end();
  DataArray* parsed = DataReadString(line.c_str());
  // The line is emptied before it runs, so the prompt of a break inside it starts blank; a line
  // that gives no array is dropped as well.
  mInput->CurrentLine().erase();
  if (!parsed) return;
  LogCheat(-1, false, parsed);
  DataNode result;
  // A line typed with its braces is an array holding one command, which is run itself; a line
  // without them is run as the command.
  if (parsed->Size() == 1 && parsed->Type(0) == kDataCommand) {
    result = parsed->Command(0)->Execute();
  } else {
    result = parsed->Execute();
  }
  *mInput << "Evaluates to ";
  result.Print(*mInput, false);
  *mInput << "\n";
  parsed->Release();
}

// ---- The debugger ---------------------------------------------------------------------------------

void RndConsole::Break(DataArray* position) {
  if (!position || FuncOf(position) == DataNop) return;
  if (!mEnabled) {
    TheDebug.Notify(kNoticeRnd, "a break at %s:%d does not stop: only a development build can go on from one",
                    position->File(), position->Line());
    return;
  }
  Rnd* rnd = TheRnd;
  // The state a break changes is noted here and put back at the end. A break in the middle of a
  // frame ends that frame first, since the loop below begins and ends frames of its own.
  const bool drawing = rnd && rnd->Drawing();
  const bool showing = mShowing;
  const Cvn::Color clear = rnd ? rnd->ClearColor() : Cvn::Color();
  if (drawing) rnd->EndDrawing();
  if (!showing) SetShowing(true);
  if (rnd) rnd->SetClearColor(Cvn::Color(0, 0, 0, 1));
  mBreakLevel = 0;
  mBreakPosition = position;
  // The stopped script's frames: the break's own command on top when it runs as one.
  mBreakDepth = DataCallStackDepth();
  // Keeps the command alive through the loop. The local pointer is the one released afterwards, as
  // MoveLevel may point mBreakPosition at another frame and Step or Continue set it to null.
  position->AddRef();
  // Without this, a step hook still armed could stop at the commands typed at this prompt.
  gPreExecuteFunc = nullptr;
  if (mInput) {
    mInput->Clear();
    *mInput << (FuncOf(position) == OnBreak ? "Break at " : "Step to ") << position->File() << ":"
            << int32_t(position->Line()) << "\n";
  }
  List();
  // KeyboardPoll delivers the keys, so typed lines run from within this loop, and one of them ends
  // it by clearing mBreakPosition.
  while (mBreakPosition) {
    KeyboardPoll();
    if (rnd) {
      rnd->BeginDrawing();
      rnd->EndDrawing();
    }
  }
  position->Release();
  mBreakDepth = 0;
  mBreakLevel = 0;
  if (mOutput) mOutput->Clear();
  if (rnd) rnd->SetClearColor(clear);
  if (!showing) SetShowing(false);
  if (drawing) rnd->BeginDrawing();
}

// From the depth of a command typed at the break (one above the stopped script's): step stops
// at the next command at most that deep, next at the next one no deeper than the break's own,
// finish at the next one of the frame below.
void RndConsole::Step(int delta) {
  if (!mBreakPosition) return;
  mBreakPosition = nullptr;
  gPreExecuteFunc = OnStepTo;
  // With three frames and level 0, step gives 4, next 3 and finish 2. After one up the level is -1
  // and next gives 2, the depth of the caller now shown.
  gPreExecuteLevel = mBreakDepth + 1 + mBreakLevel + delta;
}

void RndConsole::Continue() { mBreakPosition = nullptr; }

void RndConsole::List() {
  if (!mBreakPosition || !mOutput) return;
  mOutput->Clear();
  const char* name = mBreakPosition->File().Str();
  File* f = name && *name ? NewFile(name, kFileRead) : nullptr;
  if (!f) return;
  const int half = int(mOutput->Lines().size()) / 2;
  const int at = mBreakPosition->Line();
  const int first = at - half + 1, last = at + half - 1;
  String text;
  int lineNo = 1;
  char buf[4096];
  bool done = false;
  // The text is kept from one read to the next, so a line split over two 4096-byte blocks is
  // joined.
  for (int n; !done && (n = f->Read(buf, sizeof(buf))) > 0;) {
    for (int i = 0; i < n && !done; i++) {
      if (buf[i] != '\n') {
        if (lineNo >= first && buf[i] != '\r') text += buf[i];
        continue;
      }
      if (lineNo >= first) *mOutput << MakeString("%3d%c", lineNo, lineNo == at ? '>' : ':') << text.c_str() << "\n";
      text.erase();
      done = ++lineNo > last;
    }
  }
  // The last line of a file may have no newline to trigger the printing above, so it is printed
  // here.
  if (!done && lineNo >= first && lineNo <= last && text.length() > 0) {
    *mOutput << MakeString("%3d%c", lineNo, lineNo == at ? '>' : ':') << text.c_str() << "\n";
  }
  delete f;
}

// The stopped script's commands, innermost first; the one at the break level is outdented.
void RndConsole::Where() {
  if (!mOutput) return;
  mOutput->Clear();
  if (!mBreakPosition) return;
  for (int i = mBreakDepth - 1; i >= 0; i--) {
    const DataArray* frame = DataCallFrame(i);
    if (!frame) continue;
    // The level is 0 or negative, counted from the innermost frame: with three frames, level -1
    // marks frame 1.
    const bool current = i == mBreakDepth - 1 + mBreakLevel;
    *mOutput << (current ? "" : "  ") << frame->File() << ":" << int32_t(frame->Line()) << " " << HeadName(frame)
             << "\n";
  }
}

void RndConsole::Breakpoints() {
  if (mOutput) mOutput->Clear();
}

void RndConsole::SetBreak(DataArray* args) {
  DataArray* array = nullptr;
  const int n = args ? args->Size() - 1 : 0;
  if (n == 0) {
    // The current line: before the statement that holds the command calling this one.
    for (int frame = DataCallStackDepth() - 2; frame >= 0; frame--) {
      int index = -1;
      if (DataArray* body = DataCallFrameBody(frame, index)) {
        InsertBreak(body, index);
        return;
      }
    }
    return;
  } else if (n == 1) {
    array = HandlerOf(DataThis(), args->ForceSym(1));
  } else if (n == 2) {
    array = HandlerOf(args->GetObj(1), args->ForceSym(2));
  } else {
    array = SystemConfig("objects", args->ForceSym(1), "types", args->ForceSym(2), args->ForceSym(3));
  }
  if (!array) return;
  // Element 0 is passed over; the break goes before the first command, and a handler without one
  // gets no breakpoint.
  for (int i = 1; i < array->Size(); i++) {
    if (array->Type(i) == kDataCommand) {
      InsertBreak(array, i);
      return;
    }
  }
}

void RndConsole::InsertBreak(DataArray* array, int index) {
  if (!array || index < 0 || index > array->Size()) return;
  DataArray* command = new DataArray(1);
  command->Node(0) = DataNode(OnBreak);
  if (index < array->Size() && array->Type(index) == kDataCommand) {
    const DataArray* at = array->Node(index).LiteralArray();
    // Takes the file and line of the command it precedes, so that Break reports and lists that
    // place.
    command->SetFileLine(at->File(), at->Line());
  } else {
    command->SetFileLine(array->File(), array->Line());
  }
  array->Insert(index, DataNode(command, kDataCommand));
  command->Release();
  mBreakpoints.push_back(new Breakpoint(array, index));
}

void RndConsole::Clear(int which) {
  if (which < 0) {
    for (Breakpoint* b : mBreakpoints) delete b;
    mBreakpoints.clear();
    return;
  }
  auto it = mBreakpoints.end();
  if (which == 0) {
    if (!mBreakPosition) return;
    for (it = mBreakpoints.begin(); it != mBreakpoints.end(); ++it) {
      // A stop at a breakpoint has the inserted command as its position; after a step or a move
      // the position may instead be the array that holds it.
      if ((*it)->Array() == mBreakPosition || (*it)->Command() == mBreakPosition) break;
    }
  } else if (which <= int(mBreakpoints.size())) {
    it = mBreakpoints.begin() + (which - 1);
  }
  if (it == mBreakpoints.end()) return;
  delete *it;
  mBreakpoints.erase(it);
}

// Up (-1) goes to the caller, down (1) back towards the break, never past either end.
void RndConsole::MoveLevel(int delta) {
  if (!mBreakPosition) return;
  // With three frames the level runs from -2 to 0, which gives frame indices 0 to 2 on the next
  // line.
  mBreakLevel = std::clamp(mBreakLevel + delta, mBreakDepth > 0 ? 1 - mBreakDepth : 0, 0);
  if (DataArray* frame = DataCallFrame(mBreakDepth - 1 + mBreakLevel)) mBreakPosition = frame;
  List();
}

void RndConsole::Help(Symbol name) {
  if (!mBreakPosition || !mOutput) return;
  mOutput->Clear();
  struct Entry {
    const char* name;
    const char* text;
  };
  static const Entry kHelp[] = {
      {"step", "Step into command\n"},
      {"next", "Step over command\n"},
      {"finish", "Finish executing current scope\n"},
      {"continue", "Continue program execution\n"},
      {"list", "List file around current line\n"},
      {"where", "List script stack\n\nThe current line is outdented\n"},
      {"up", "Move up script stack\n"},
      {"down", "Move down script stack\n"},
      {"set_break",
       "Set dynamic breakpoint\n\nset_break - current line\nset_break <handler> - in current object\n"
       "set_break <obj> <handler> - in given object\n"
       "set_break <class> <type> <handler> - in given class and type\n"},
      {"breakpoints", "List dynamic breakpoints\n"},
      {"clear", "Clear dynamic breakpoint\n\nclear - current line\nclear <n> - numbered breakpoint\n"
                "clear all - all breakpoints\n"},
  };
  for (const Entry& e : kHelp) {
    if (name == Symbol(e.name)) {
      *mOutput << e.text;
      return;
    }
  }
  *mOutput << "Help on debug commands:\n";
  // The clear entry is the last of the table, so its line carries the gap before the expressions;
  // an entry added after it would land below that gap.
  for (const Entry& e : kHelp) *mOutput << "help " << e.name << (std::strcmp(e.name, "clear") == 0 ? "\n\n" : "\n");
  *mOutput << "eval <$var> - return variable value\n"
           << "eval [<prop>] - return property value\n"
           << "set <$var> <value> - set variable value\n"
           << "set [<prop>] <value> - set property value\n"
           << "<func> <args> - call script function\n"
           << "<obj> <handler> <args> - call object handler\n";
}

// Keys only; everything else is unhandled, without a word.
DataNode RndConsole::Handle(DataArray* msg, bool) {
  if (Cvn::MsgSelector(msg) == KeyboardKeyMsg::Type()) return OnMsg(KeyboardKeyMsg(msg));
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(RndConsole)
END_PROPSYNCS
