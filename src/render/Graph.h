// RndGraph: the debug graph, into which debugging code queues spheres and strings for a frame.
// Nothing here draws or empties a graph: its items stay until the run ends.
#pragma once

#include <vector>

#include "math/Color.h"
#include "math/Vec.h"
#include "util/String.h"

class RndGraph {
 public:
  // An item of a graph.
  class Drawable {
   public:
    virtual ~Drawable() {}
    // Drawn in plan view at the height z.
    virtual void DrawFixedZ(float z) = 0;
    virtual void Draw() = 0;
  };
  class DrawSphere : public Drawable {
   public:
    DrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments)
        : mCenter(center), mRadius(radius), mColor(color), mSegments(segments) {}
    // The centre's z becomes its y and z the given height.
    void DrawFixedZ(float z) override;
    void Draw() override;

    Vector3 mCenter;
    float mRadius;
    Cvn::Color mColor;
    int mSegments;
  };
  class DrawString : public Drawable {
   public:
    DrawString(const Vector2& pos, const char* text, const Cvn::Color& color)
        : mPos(pos), mText(text), mColor(color) {}
    void DrawFixedZ(float z) override { Draw(); }
    // Through the renderer's DrawString, in pixels.
    void Draw() override;

    Vector2 mPos;
    String mText;
    Cvn::Color mColor;
  };

  explicit RndGraph(const void* id) : mId(id) {}
  ~RndGraph();
  RndGraph(const RndGraph&) = delete;
  RndGraph& operator=(const RndGraph&) = delete;

  // The empty list of graphs, emptied again by Terminate at exit; the renderer's start-up.
  static void Init();
  static void Terminate();
  // The graph of the current frame, made on first use.
  static RndGraph* GetOneFrame();

  // Nothing while the graph is disabled.
  void AddSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments);
  void AddString(const char* text, const Vector2& pos, const Cvn::Color& color);

  bool Enabled() const { return mEnable; }
  void SetEnabled(bool on) { mEnable = on; }
  const void* Id() const { return mId; }
  const std::vector<Drawable*>& Items() const { return mStuff; }

 private:
  bool mEnable = true;
  const void* mId;
  std::vector<Drawable*> mStuff;
};
