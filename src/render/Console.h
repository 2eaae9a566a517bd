// RndConsole: the developers' script console and debugger. Typed lines go into the overlay
// "input" and run as script commands; a history with completion keeps what was run; a break
// stops the main loop inside the console, lists the script around it in the overlay "output"
// and draws empty frames until a command lets the script go on. The renderer makes the one
// console at its start-up.
//
// Only a development build shows the console and hands it the keyboard: there the grave key
// (`) opens it and Escape closes it. Elsewhere it never shows, no key reaches it, and a break
// does not stop (nothing could let it go on).
#pragma once

#include <list>
#include <vector>

#include "script/Object.h"
#include "util/String.h"

class DataArray;
class KeyboardKeyMsg;
class RndOverlay;

class RndConsole : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("RndConsole")

  // The key that opens the console of a development build.
  static constexpr int kOpenKey = '`';

  // A break command put into a script array by "set_break". Destroying one leaves the command in
  // place with its function taken out, so indexes into the array stay valid.
  class Breakpoint {
   public:
    Breakpoint(DataArray* array, int index);
    ~Breakpoint();
    Breakpoint(const Breakpoint&) = delete;
    Breakpoint& operator=(const Breakpoint&) = delete;
    DataArray* Array() const { return mArray; }
    int Index() const { return mIndex; }
    // The inserted command.
    DataArray* Command() const;

   private:
    DataArray* mArray;  // one reference held
    int mIndex;
  };

  // Registers the debugger's script functions. enabled: a development build's console, which
  // shows, takes the keyboard and stops at breaks.
  explicit RndConsole(bool enabled);
  // Lets go of the debug output's reflect target and of the keyboard; every breakpoint is
  // taken out.
  ~RndConsole() override;

  bool Enabled() const { return mEnabled; }
  bool Showing() const { return mShowing; }
  // Shows or hides the two overlays; nothing unless enabled.
  void SetShowing(bool show);
  // The output and then the input overlay, stacked from the top, while showing.
  void Draw();

  // Runs the input line: history, parse, run, "Evaluates to ...".
  void ExecuteLine();
  // Stops at the command: lists the script around it and draws empty frames until "continue",
  // "step", "next" or "finish" runs.
  void Break(DataArray* position);
  void Step(int delta);
  void Continue();
  void List();
  void Where();
  void SetBreak(DataArray* args);
  void InsertBreak(DataArray* array, int index);
  // -1 every breakpoint, 0 the one at the break, n the n-th (from 1).
  void Clear(int which);
  void Breakpoints();
  void MoveLevel(int delta);
  void Help(Symbol name);

  DataArray* BreakPosition() const { return mBreakPosition; }
  const std::list<String>& History() const { return mHistory; }
  const std::vector<Breakpoint*>& GetBreakpoints() const { return mBreakpoints; }
  int Cursor() const { return mCursor; }
  RndOverlay* Input() const { return mInput; }
  RndOverlay* Output() const { return mOutput; }

 private:
  DataNode OnMsg(const KeyboardKeyMsg& msg);
  // Keys while showing.
  void OnKey(int key);
  void Complete(String& line);
  // The history entry into the input line.
  void TakeEntry(String& line);
  void LimitCursor(const String& line);

  bool mEnabled;
  bool mShowing;
  RndOverlay* mOutput;
  RndOverlay* mInput;
  // Newest first.
  std::list<String> mHistory;
  std::list<String>::iterator mHistoryPos;
  int mHistoryLimit;
  // The typed prefix Tab completes; -1 while no completion is in progress (an empty prefix is
  // one, and matches every entry).
  int mCompletionLength;
  int mCursor;
  DataArray* mBreakPosition;
  // The frames of the stopped script, and the one selected: 0 its innermost, -1 its caller...
  int mBreakDepth;
  int mBreakLevel;
  std::vector<Breakpoint*> mBreakpoints;
};
