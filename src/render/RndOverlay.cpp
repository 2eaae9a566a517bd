// RndOverlay: the configured overlays, scrolling text, drawing and timeouts.
#include "render/RndOverlay.h"

#include "math/Geo.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Rnd.h"
#include "script/DataArray.h"

// Builds the debug overlays from configuration and draws them down the screen as boxes of
// scrolling text. Init fills one shared list, which Find searches and DrawAll walks in order.
// Print feeds characters through CurrentLine into a fixed set of lines, and Draw shows them unless
// the callback has drawn the overlay itself. Each Draw returns the y where the next overlay
// starts.
std::vector<RndOverlay*>& RndOverlay::sOverlays = *new std::vector<RndOverlay*>;

namespace {
constexpr int kMaxLines = 1024;
constexpr float kMargin = 0.0268f;
}  // namespace

RndOverlay::RndOverlay(Symbol name, int lines) : mName(name), mLines(size_t(lines)), mLine(mLines.begin()) {}

void RndOverlay::Init() {
  // Pointers obtained from Find before a second Init dangle afterwards, so holders must look their
  // overlay up again.
  Terminate();
  DataArray* defs = SystemConfig("rnd", "overlays");
  for (int i = 1; defs && i < defs->Size(); i++) {
    DataArray* def = defs->Type(i) == kDataArray ? defs->Array(i) : nullptr;
    if (!def || def->Size() < 1 || def->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeRnd, "overlays: each definition begins with its name");
      continue;
    }
    int lines = 1;
    def->FindData("lines", lines, false);
    if (lines < 1 || lines > kMaxLines) {
      TheDebug.Notify(kNoticeRnd, "overlay %s: %d lines; it keeps %d", def->LiteralSym(0), lines,
                      lines < 1 ? 1 : kMaxLines);
      lines = lines < 1 ? 1 : kMaxLines;
    }
    RndOverlay* o = new RndOverlay(def->LiteralSym(0), lines);
    def->FindData("showing", o->mShowing, false);
    def->FindData("color", o->mColor, false);
    def->FindData("modal", o->mModal, false);
    sOverlays.push_back(o);
  }
}

void RndOverlay::Terminate() {
  for (RndOverlay* o : sOverlays) delete o;
  sOverlays.clear();
}

RndOverlay* RndOverlay::Find(Symbol name, bool fail) {
  for (RndOverlay* o : sOverlays) {
    if (o->mName == name) return o;
  }
  if (fail) TheDebug.Notify(kNoticeRnd, "no overlay %s in the configuration", name);
  return nullptr;
}

void RndOverlay::DrawAll(bool modalOnly) {
  float y = 0.0212f;
  for (RndOverlay* o : sOverlays) {
    if (!modalOnly || o->mModal) y = o->Draw(y);
  }
}

// Scrolling is deferred: a newline on the last line leaves mLine at the end, and only the next
// character, even another newline, drops the oldest line and appends an empty one. The final text
// therefore stays visible, and the line count never changes.
String& RndOverlay::CurrentLine() {
  if (mLine == mLines.end()) {
    mLines.pop_front();
    mLines.emplace_back();
    mLine = std::prev(mLines.end());
    mLine->reserve(127);
  }
  return *mLine;
}

void RndOverlay::Print(const char* text) {
  for (const char* p = text; p && *p; p++) {
    String& line = CurrentLine();
    if (*p == '\n') {
      ++mLine;
    } else {
      line += *p;
    }
  }
}

void RndOverlay::Clear() {
  for (String& l : mLines) l.erase();
  mLine = mLines.begin();
  mCursor = -1;
}

void RndOverlay::SetTimeout(float seconds) { mTimeout = float(SystemMs()) + 1000.0f * seconds; }

float RndOverlay::Draw(float y) {
  if (mTimeout > 0 && mShowing && float(SystemMs()) > mTimeout) {
    mShowing = false;
    mTimeout = 0;
  }
  if (!mShowing || !TheRnd) return y;
  if (mCallback) {
    // Returning y unchanged falls through to the standard drawing; another value skips the box,
    // the text and the echo countdown.
    float y2 = mCallback->UpdateOverlay(this, y);
    if (y2 != y) return y2;
  }
  const Cvn::Color white(1, 1, 1, 1);
  const float n = float(mLines.size());
  // Drawing an empty string at the origin yields the height of one line.
  const float h = TheRnd->DrawStringScreen("", Vector2(0, 0), white).y;
  TheRnd->DrawRectScreen(Cvn::Rect(0, y, 1, n * h + kMargin), mColor, TheRnd->DefaultMat(1), nullptr, nullptr);
  Vector2 pos(0.025f, y + kMargin / 2);
  // The cursor is a second copy of the first line, cut and underscored: "print" with cursor 2
  // draws "pr_" beneath the full text.
  if (mCursor > -1 && !mLines.empty()) {
    String cut(mLines.front());
    if (mCursor < cut.length()) cut.erase(mCursor);
    cut += "_";
    TheRnd->DrawStringScreen(cut.c_str(), pos, white);
  }
  for (const String& l : mLines) pos.y = TheRnd->DrawStringScreen(l.c_str(), pos, white).y;
  if (mEchoCount > 0) {
    mEchoCount--;
    for (const String& l : mLines) TheDebug << l.c_str() << "\n";
  }
  return y + n * h + kMargin;
}
