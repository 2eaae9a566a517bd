// RndGraph: the list of graphs for the run, the frame's graph and its items.
#include "render/Graph.h"

#include <list>

#include "platform/Debug.h"
#include "render/Rnd.h"
#include "render/Utl.h"

namespace {
std::list<RndGraph*>* gGraphs = nullptr;
RndGraph* gOneFrame = nullptr;
}  // namespace

void RndGraph::DrawSphere::DrawFixedZ(float z) {
  UtilDrawSphere(Vector3(mCenter.x, mCenter.z, z), mRadius, mColor, mSegments);
}

void RndGraph::DrawSphere::Draw() { UtilDrawSphere(mCenter, mRadius, mColor, mSegments); }

void RndGraph::DrawString::Draw() {
  if (TheRnd) TheRnd->DrawString(mText.c_str(), mPos, mColor, true);
}

RndGraph::~RndGraph() {
  for (Drawable* d : mStuff) delete d;
}

// Made again by a later start-up: the earlier list goes first.
void RndGraph::Init() {
  Terminate();
  gGraphs = new std::list<RndGraph*>;
  TheDebug.RemoveExitCallback(Terminate);
  TheDebug.AddExitCallback(Terminate);
}

void RndGraph::Terminate() {
  if (gGraphs) {
    for (RndGraph* g : *gGraphs) delete g;
    delete gGraphs;
  }
  gGraphs = nullptr;
  gOneFrame = nullptr;
}

// Kept in the list, so that it ends with the others; without a list it is made one.
RndGraph* RndGraph::GetOneFrame() {
  if (!gOneFrame) {
    if (!gGraphs) gGraphs = new std::list<RndGraph*>;
    gOneFrame = new RndGraph(nullptr);
    gGraphs->push_back(gOneFrame);
  }
  return gOneFrame;
}

void RndGraph::AddSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments) {
  if (mEnable) mStuff.push_back(new DrawSphere(center, radius, color, segments));
}

void RndGraph::AddString(const char* text, const Vector2& pos, const Cvn::Color& color) {
  if (mEnable) mStuff.push_back(new DrawString(pos, text ? text : "", color));
}
