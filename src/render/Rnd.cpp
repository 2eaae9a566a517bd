// Rnd: frames that draw nothing until the renderer is built; the screen size and the overlays
// come from the configuration.
#include "render/Rnd.h"

#include "platform/JoypadWii.h"
#include "platform/System.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "render/RndOverlay.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "util/ServiceLog.h"

// Set by the back-end when it is made; null where no renderer exists (the lower layers' tests).
Rnd* TheRnd = nullptr;

void Rnd::Init() {
  ServiceLog("Rnd::Init");
  if (DataArray* cfg = SystemConfig("rnd")) {
    cfg->FindData("width", mWidth, false);
    cfg->FindData("height", mHeight, false);
  }
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndPropAnim);
  EventTrigger::Init();
  RndOverlay::Init();
  // The on-screen keyboard's pointer reaches further across a wide screen.
  JoypadSetAspectFunc([] { return TheRnd ? int(TheRnd->GetAspect()) : 0; });
}

void Rnd::SetClearColor(const Cvn::Color& color) { ServiceLog("Rnd::SetClearColor"); }

void Rnd::BeginDrawing() { ServiceLog("Rnd::BeginDrawing"); }

void Rnd::EndDrawing() { ServiceLog("Rnd::EndDrawing"); }

void Rnd::DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                   const Cvn::Color* c3) {}

Vector2& Rnd::DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup) {
  static Vector2 sNext;
  sNext = pos;
  return sNext;
}

float Rnd::YRatio() {
  static const float kRatios[] = {1.0f, 0.75f, 0.5625f, 0.75f};
  return mAspect >= 0 && mAspect <= kLetterbox ? kRatios[mAspect] : 0.75f;
}
