// NullRnd: the frame in the back-end's order, and the record of what it asked for.
#include "render/NullRnd.h"

#include "render/Cam.h"
#include "render/Flare.h"

void NullRnd::BeginDrawing() {
  Rnd::BeginDrawing();
  // The record is emptied before DrawPreClear, so what is drawn before the clear counts for this
  // frame, while anything recorded since the last EndDrawing is dropped.
  mCurrent = Frame();
  mCurrent.number = FrameCount();
  mCurrent.procCmds = ProcCmds();
  DrawPreClear();
  DoWorldBegin();
}

void NullRnd::EndDrawing() {
  Rnd::EndDrawing();
  if (mPointTestAnswer && (ProcCmds() & 4)) {
    for (const PointTest& t : PointTests()) {
      // A flare whose own PointTest() is false resolves to false without mPointTestAnswer being
      // asked.
      if (t.flare) t.flare->Resolve(t.flare->PointTest() && mPointTestAnswer(t));
    }
  }
  mLast = std::move(mCurrent);
  // A moved-from Frame keeps its number and work mask, so a fresh one replaces it.
  mCurrent = Frame();
  mFramesEnded++;
}

void NullRnd::DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                       const Cvn::Color* c3) {
  mCurrent.rects.push_back({rect, color, mat, RndCam::sCurrent});
}

Vector2& NullRnd::DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup) {
  mCurrent.texts.push_back({text ? text : "", pos, color});
  // One static shared by all calls: the next DrawString overwrites the position returned here.
  static Vector2 sNext;
  sNext.Set(pos.x, pos.y + kLineHeight);
  return sNext;
}

void NullRnd::DrawLine(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool flag) {
  mCurrent.lines.push_back({a, b, color});
}

void NullRnd::ModalDraw(bool fatal, const char* text) {
  mModalTexts.push_back(text ? text : "");
  RndOverlay::DrawAll(true);
}
