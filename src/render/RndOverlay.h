// RndOverlay: a named block of debug text drawn over the frame: a fixed number of lines that
// scroll like a terminal, a translucent box behind them, an optional timeout, and an optional
// callback that refreshes or replaces the content each time it is drawn. The overlays come from
// the configuration and any subsystem finds one by name and prints into it.
#pragma once

#include <list>
#include <vector>

#include "math/Color.h"
#include "platform/Timer.h"
#include "util/String.h"
#include "util/Symbol.h"
#include "util/TextStream.h"

class RndOverlay : public TextStream {
 public:
  class Callback {
   public:
    virtual ~Callback() {}
    // Refreshes the overlay before it is drawn with its top at y (a fraction of the screen
    // height). A different result means it drew itself and is where the next overlay starts.
    virtual float UpdateOverlay(RndOverlay* overlay, float y) { return y; }
  };

  // One overlay per definition of "rnd" "overlays" (its name first; "lines", "showing",
  // "color", "modal" optional), in order; the earlier ones are deleted first.
  static void Init();
  static void Terminate();
  // The first overlay of that name; null when none (the notice only with fail).
  static RndOverlay* Find(Symbol name, bool fail);
  // Every overlay in order, or only the modal ones, stacked down the screen.
  static void DrawAll(bool modalOnly);
  static const std::vector<RndOverlay*>& Overlays() { return sOverlays; }

  // Appends text: a newline moves to the next line, and past the last one the text scrolls up.
  void Print(const char* text) override;
  // Draws it with its top at y; returns the y below it.
  float Draw(float y);
  // The line the next character goes to, scrolled as printing would.
  String& CurrentLine();
  // Empties every line (their number stays); the cursor goes.
  void Clear();
  // Hides itself on the first draw after so many seconds from now.
  void SetTimeout(float seconds);

  const char* Name() const { return mName.Str(); }
  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  Callback* GetCallback() const { return mCallback; }
  void SetCallback(Callback* callback) { mCallback = callback; }
  Timer& ShowTimer() { return mShowTimer; }
  // A character position on the first line marked as an input cursor; -1 for none.
  int Cursor() const { return mCursor; }
  void SetCursor(int cursor) { mCursor = cursor; }
  bool Modal() const { return mModal; }
  void SetModal(bool modal) { mModal = modal; }
  // The next draws that also copy the lines to the debug output.
  void SetEchoCount(int count) { mEchoCount = count; }
  const std::list<String>& Lines() const { return mLines; }
  const Cvn::Color& GetColor() const { return mColor; }
  // The time (SystemMs) it hides at; 0 for none.
  float Timeout() const { return mTimeout; }

 private:
  RndOverlay(Symbol name, int lines);

  Symbol mName;
  bool mShowing = false;
  std::list<String> mLines;
  std::list<String>::iterator mLine;
  Cvn::Color mColor{0, 0, 0, 0.2f};
  int mCursor = -1;
  Callback* mCallback = nullptr;
  Timer mShowTimer;
  float mTimeout = 0;
  bool mModal = false;
  int mEchoCount = 0;

  // Never destroyed: overlays are found until the very end of the run.
  static std::vector<RndOverlay*>& sOverlays;
};
