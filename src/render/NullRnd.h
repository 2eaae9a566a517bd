// NullRnd: the renderer with nothing behind it. Its frame runs in the back-end's order (the
// base's start, the drawables drawn before the clear, the world's start; the base's end), draws
// nothing and records what was asked of it, so that tests read what a frame drew and a headless
// run goes at full speed. Only the frame in progress and the last one ended are kept. Flare point
// tests are answered by what a test injects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "math/Geo.h"
#include "render/Rnd.h"

class NullRnd : public Rnd {
 public:
  struct Rect {
    Cvn::Rect rect;  // pixels
    Cvn::Color color;
    RndMat* mat;
    RndCam* cam;  // the current camera it was drawn through
  };
  struct Text {
    std::string text;
    Vector2 pos;  // pixels
    Cvn::Color color;
  };
  struct Line {
    Vector3 a, b;
    Cvn::Color color;
  };
  struct Frame {
    int number = 0;    // the renderer's frame count
    int procCmds = 0;  // its work mask
    std::vector<Rect> rects;
    std::vector<Text> texts;
    std::vector<Line> lines;
  };

  // The stroke font's cell in pixels: each line of text is this tall.
  static constexpr float kLineHeight = 16.0f;

  void BeginDrawing() override;
  void EndDrawing() override;
  void DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                const Cvn::Color* c3) override;
  // The next line starts one cell lower.
  Vector2& DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup) override;
  void DrawLine(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool flag) override;
  bool CanModal(bool fatal) override { return true; }
  // Records the text and draws the modal overlays.
  void ModalDraw(bool fatal, const char* text) override;
  // There is no picture: the names asked for are kept.
  void ScreenDump(const char* file) override { mScreenDumps.push_back(file ? file : ""); }
  // What the depth buffer would answer for a queued flare test (true: the point is visible). While
  // one is set, the frame's tests are resolved as the console's back-end resolves them, when the
  // frame ends and only on frames whose work mask has 4; without one no test is ever resolved.
  void SetPointTestAnswer(std::function<bool(const PointTest&)> answer) { mPointTestAnswer = std::move(answer); }

  // What is drawn now: the frame in progress, or what was drawn outside one.
  const Frame& Current() const { return mCurrent; }
  const Frame& Last() const { return mLast; }
  int FramesEnded() const { return mFramesEnded; }
  const std::vector<std::string>& ModalTexts() const { return mModalTexts; }
  const std::vector<std::string>& ScreenDumps() const { return mScreenDumps; }

 private:
  Frame mCurrent;
  Frame mLast;
  int mFramesEnded = 0;
  std::vector<std::string> mModalTexts;
  std::vector<std::string> mScreenDumps;
  std::function<bool(const PointTest&)> mPointTestAnswer;
};
